// textDocument/hover: the request's position against the parsed text, the
// hover feature, and its range back in UTF-16 units of the same text.
#include "features/hover.hpp"
#include "server/position_conversion.hpp"
#include "server/server.hpp"

namespace quorvex::server {

Result<std::optional<protocol::Hover>> Server::Hover(const Context&, const HoverParams& params) {
  const std::string& uri = params.textDocument.uri;
  const ParseResultPtr parsed = getCurrentParse(uri);
  if (!parsed) return std::optional<protocol::Hover>();
  const syntax::ReadingTree reading(*parsed->Root);
  auto resolver = NewResolver(uri, *parsed->Root);
  const support::TextLines& lines = *parsed->Lines;
  const auto format = hoverMarkdown ? features::DocFormat::kMarkdown : features::DocFormat::kPlainText;
  auto hover = features::Hover(*resolver, LocationOf(params.position, lines), format);
  // The range is that of a node under the cursor: in the document itself.
  if (hover && hover->range) hover->range = Utf16Range(*hover->range, lines);
  return hover;
}

}  // namespace quorvex::server
