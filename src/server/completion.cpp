// textDocument/completion: the request's position against the parsed text,
// then the completion feature with the server's import bases (the document's
// jsonnet-bundler or Tanka project included).
#include "evaluation/overlay_importer.hpp"
#include "features/completion.hpp"
#include "server/position_conversion.hpp"
#include "server/server.hpp"
#include "server/typed_text.hpp"
#include "support/uri.hpp"

namespace quorvex::server {

Result<CompletionList> Server::Completion(const Context&, const CompletionParams& params) {
  const std::string& uri = params.textDocument.uri;
  const ParseResultPtr parsed = getCurrentParse(uri);
  if (!parsed) return CompletionList{};
  const syntax::ReadingTree reading(*parsed->Root);
  auto resolver = NewResolver(uri, *parsed->Root);
  const syntax::Location cursor = LocationOf(params.position, *parsed->Lines);
  const std::string trigger = params.context ? params.context->triggerCharacter : std::string();
  const auto config = Config();
  features::ImportBases bases;
  bases.root = rootFS.get();
  bases.searchPaths = searchPaths;
  bases.jpaths = config->JPaths;
  bases.bundlerPaths = [this, &uri]() -> std::vector<std::string> {
    const auto importer = Importer();
    const std::optional<std::string> path = support::URIToPath(uri);
    if (!importer || !path || !rootFS) return {};
    return importer->ProjectPathsOf(*path);
  };
  // The text as typed, for "super." (never in a parsed tree).
  const std::optional<TypedText> typed = typedText(*overlay, uri, parsed);
  std::string_view before;
  if (typed) before = std::string_view(*typed->entry->Contents).substr(0, typed->Offset(params.position));
  const auto format = completionMarkdown ? features::DocFormat::kMarkdown : features::DocFormat::kPlainText;
  return features::Completion(*resolver, cursor, {trigger, lastCharIsDot, before}, bases, format);
}

}  // namespace quorvex::server
