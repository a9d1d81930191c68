#include "features/hover.hpp"

#include "analysis/inference.hpp"
#include "features/byte_range.hpp"
#include "features/documentation.hpp"
#include "features/guarded.hpp"

namespace quorvex::features {

std::string HoverText(const analysis::Value& v) {
  std::string text(analysis::String(v.Type));
  if (v.Function != nullptr) text += analysis::String(v.Function.get());
  if (!v.Comment.empty()) {
    text += '\n';
    text += JoinLines(v.Comment);
  }
  return text;
}

std::optional<protocol::Hover> Hover(analysis::Resolver& resolver, syntax::Location cursor) {
  return Guarded("hover", std::optional<protocol::Hover>(), [&]() -> std::optional<protocol::Hover> {
    const analysis::NodeAtResult found = resolver.NodeAt(cursor);
    if (found.node == nullptr) return std::nullopt;
    const analysis::Value v = analysis::NodeToValue(found.node, resolver);
    protocol::Hover hover;
    hover.contents = protocol::MarkupContent{protocol::kMarkupPlainText, HoverText(v)};
    if (found.node->range.IsSet()) hover.range = ByteRange(found.node->range);
    return hover;
  });
}

}  // namespace quorvex::features
