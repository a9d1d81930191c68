// textDocument/definition: the request's position against the parsed text,
// the definition feature, and each target's range in UTF-16 units of the
// file it points into (this document or one it imports).
#include "features/definition.hpp"
#include "server/position_conversion.hpp"
#include "server/server.hpp"

namespace quorvex::server {

Result<std::vector<Location>> Server::Definition(const Context&, const DefinitionParams& params) {
  const std::string& uri = params.textDocument.uri;
  const ParseResultPtr parsed = getCurrentParse(uri);
  if (!parsed) return std::vector<Location>{};
  const syntax::ReadingTree reading(*parsed->Root);
  auto resolver = NewResolver(uri, *parsed->Root);
  const support::TextLines& lines = *parsed->Lines;
  std::vector<Location> targets = features::Definition(*resolver, LocationOf(params.position, lines));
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
}

}  // namespace quorvex::server
