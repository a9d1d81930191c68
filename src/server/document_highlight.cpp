// textDocument/documentHighlight: the variable under the cursor where it is
// bound and where it is used, in UTF-16 units of the document's text.
#include "features/document_highlight.hpp"
#include "overlay/overlay.hpp"
#include "server/position_conversion.hpp"
#include "server/server.hpp"

namespace quorvex::server {

Deferred<std::vector<protocol::DocumentHighlight>> Server::DocumentHighlight(const Context&,
                                                                          const DocumentHighlightParams& params) {
  using Highlights = std::vector<protocol::DocumentHighlight>;
  const auto mark = overlay->MarkQueued(params.textDocument.uri);
  return answerInBackground<Highlights>([this, params, mark]() -> Result<Highlights> {
    const ParseResultPtr parsed = exactParseOf(overlay->WaitFor(mark));
    if (!parsed) return Highlights{};
    const syntax::ReadingTree reading(*parsed->Root);
    const support::TextLines& lines = *parsed->Lines;
    auto highlights = features::DocumentHighlight(parsed->Root->Root(), lines, LocationOf(params.position, lines));
    for (auto& h : highlights) h.range = Utf16Range(h.range, lines);
    return highlights;
  });
}

}  // namespace quorvex::server
