// textDocument/references: the uses (and the binding) of the variable under
// the cursor, as locations in the document under the URI the client gave.
#include "features/references.hpp"
#include "overlay/overlay.hpp"
#include "server/position_conversion.hpp"
#include "server/server.hpp"

namespace quorvex::server {

Deferred<std::vector<Location>> Server::References(const Context&, const ReferenceParams& params) {
  const auto mark = overlay->MarkQueued(params.textDocument.uri);
  return answerInBackground<std::vector<Location>>([this, params, mark]() -> Result<std::vector<Location>> {
    const std::string& uri = params.textDocument.uri;
    const ParseResultPtr parsed = exactParseOf(overlay->WaitFor(mark));
    if (!parsed) return std::vector<Location>{};
    const syntax::ReadingTree reading(*parsed->Root);
    const support::TextLines& lines = *parsed->Lines;
    std::vector<Location> out;
    for (const Range& r : features::References(parsed->Root->Root(), lines, LocationOf(params.position, lines),
                                               params.context.includeDeclaration)) {
      out.push_back(Location{uri, Utf16Range(r, lines)});
    }
    return out;
  });
}

}  // namespace quorvex::server
