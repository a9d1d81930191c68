// textDocument/definition: the request's position against the text it
// followed, the definition feature, and each target's range in UTF-16 units
// of the file it points into (this document or one it imports).
#include "features/definition.hpp"
#include "server/position_conversion.hpp"
#include "server/server.hpp"

namespace quorvex::server {

Deferred<std::vector<Location>> Server::Definition(const Context&, const DefinitionParams& params) {
  using Answer = std::vector<Location>;
  return answerAfterParse<Answer>(params.textDocument.uri, [this, params](const RequestSnapshot& at) -> Result<Answer> {
    if (!at.parse) return Answer{};
    const std::string& uri = params.textDocument.uri;
    const syntax::ReadingTree reading(*at.parse->Root);
    auto resolver = NewResolver(uri, *at.parse->Root);
    const support::TextLines& lines = *at.parse->Lines;
    Answer targets = features::Definition(*resolver, LocationOf(params.position, lines));
    for (Location& target : targets) {
      const std::string* text = resolver->SourceOf(target.uri);
      if (text == &resolver->RootTree().Source()) {
        target.range = Utf16Range(target.range, lines);
        // The document as the client names it: its URI need not be a file's
        // (an unsaved buffer) nor spelled as the server would spell it.
        target.uri = uri;
      } else if (text != nullptr) {
        target.range = Utf16Range(target.range, support::TextLines(*text));
      }
    }
    return targets;
  });
}

}  // namespace quorvex::server
