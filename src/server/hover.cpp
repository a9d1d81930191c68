// textDocument/hover: the request's position against the text it followed,
// the hover feature, and its range back in UTF-16 units of the same text.
#include "features/hover.hpp"
#include "server/position_conversion.hpp"
#include "server/server.hpp"

namespace quorvex::server {

Deferred<std::optional<protocol::Hover>> Server::Hover(const Context&, const HoverParams& params) {
  using Answer = std::optional<protocol::Hover>;
  return answerAfterParse<Answer>(params.textDocument.uri, [this, params](const RequestSnapshot& at) -> Result<Answer> {
    if (!at.parse) return Answer();
    const syntax::ReadingTree reading(*at.parse->Root);
    auto resolver = NewResolver(params.textDocument.uri, *at.parse->Root);
    const support::TextLines& lines = *at.parse->Lines;
    const auto format = hoverMarkdown ? features::DocFormat::kMarkdown : features::DocFormat::kPlainText;
    auto hover = features::Hover(*resolver, LocationOf(params.position, lines), format);
    // The range is that of a node under the cursor: in the tree's own text.
    if (hover && hover->range) hover->range = Utf16Range(*hover->range, lines);
    return hover;
  });
}

}  // namespace quorvex::server
