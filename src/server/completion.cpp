// textDocument/completion: the request's position against the text it
// followed, then the completion feature with the server's import bases (the
// document's jsonnet-bundler or Tanka project included), and the items'
// edits back in UTF-16 units of that text.
#include "evaluation/overlay_importer.hpp"
#include "features/completion.hpp"
#include "server/position_conversion.hpp"
#include "server/server.hpp"
#include "support/uri.hpp"

namespace quorvex::server {

Deferred<CompletionList> Server::Completion(const Context&, const CompletionParams& params) {
  // The workspace as `initialize` left it, read here on the reader thread,
  // which alone changes it.
  return answerAfterParse<CompletionList>(params.textDocument.uri, [this, params, root = rootFS, paths = searchPaths](
                                                                       const RequestSnapshot& at) -> Result<CompletionList> {
    if (!at.parse) return CompletionList{};
    const std::string& uri = params.textDocument.uri;
    // The word at the cursor is read from the text itself, which the tree is
    // not of while that text does not parse.
    const std::shared_ptr<const support::TextLines> text = TextLinesOf(at);
    if (!text) return CompletionList{};
    const syntax::ReadingTree reading(*at.parse->Root);
    auto resolver = NewResolver(uri, *at.parse->Root);
    const syntax::Location cursor = LocationOf(params.position, *text);
    const auto config = Config();
    features::ImportBases bases;
    bases.root = root.get();
    bases.searchPaths = paths;
    bases.jpaths = config->JPaths;
    bases.bundlerPaths = [this, &uri, &root]() -> std::vector<std::string> {
      const auto importer = Importer();
      const std::optional<std::string> path = support::URIToPath(uri);
      if (!importer || !path || !root) return {};
      return importer->ProjectPathsOf(*path);
    };
    features::CompletionRequest request;
    if (params.context) request.character = params.context->triggerCharacter;
    request.line = text->Line(params.position.line);
    request.insertReplace = completionInsertReplace;
    const auto format = completionMarkdown ? features::DocFormat::kMarkdown : features::DocFormat::kPlainText;
    CompletionList list = features::Completion(*resolver, cursor, request, bases, format);
    for (CompletionItem& item : list.items) {
      if (!item.textEdit) continue;
      if (auto* edit = std::get_if<TextEdit>(&*item.textEdit)) {
        edit->range = Utf16Range(edit->range, *text);
      } else {
        auto& both = std::get<InsertReplaceEdit>(*item.textEdit);
        both.insert = Utf16Range(both.insert, *text);
        both.replace = Utf16Range(both.replace, *text);
      }
    }
    return list;
  });
}

}  // namespace quorvex::server
