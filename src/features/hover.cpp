/*
 * Finds the node at the cursor, infers its value and renders it as plain text or markdown, both
 * built on the same type line; an exception on the way is logged by Guarded and answered with no
 * hover.
 */
#include "features/hover.hpp"

#include "analysis/inference.hpp"
#include "features/byte_range.hpp"
#include "features/documentation.hpp"
#include "features/guarded.hpp"

namespace quorvex::features {

namespace {

std::string TypeText(const analysis::Value& v) {
  std::string text(analysis::String(v.Type));
  // No separator is added, so the signature's text follows the type name directly.
  if (v.Function != nullptr) text += analysis::String(v.Function.get());
  return text;
}

}  // namespace

std::string HoverText(const analysis::Value& v) {
  std::string text = TypeText(v);
  const std::string doc = PlainDoc(DocOf(v));
  if (!doc.empty()) {
    text += '\n';
    text += doc;
  }
  return text;
}

std::string HoverMarkdown(const analysis::Value& v) {
  std::string text = MarkdownCode(TypeText(v));
  const std::string doc = MarkdownDoc(DocOf(v));
  if (!doc.empty()) {
    // Without a line feed the prose could land on the closing fence's line and keep the block from
    // closing.
    text += "\n\n";
    text += doc;
  }
  return text;
}

std::optional<protocol::Hover> Hover(analysis::Resolver& resolver, syntax::Location cursor, DocFormat format) {
  return Guarded("hover", std::optional<protocol::Hover>(), [&]() -> std::optional<protocol::Hover> {
    const analysis::NodeAtResult found = resolver.NodeAt(cursor);
    // Where the text did not parse nothing is known; what was read there
    // (an Unparsed node's parts) has its own hover.
    if (found.node == nullptr || found.node->kind == syntax::NodeKind::kUnparsed) return std::nullopt;
    const analysis::Value v = analysis::NodeToValue(found.node, resolver);
    protocol::Hover hover;
    hover.contents = format == DocFormat::kMarkdown ? protocol::MarkupContent{protocol::kMarkupMarkdown, HoverMarkdown(v)}
                                                    : protocol::MarkupContent{protocol::kMarkupPlainText, HoverText(v)};
    // A node without a range still answers with its text; the hover's range then stays unset.
    if (found.node->HasRange()) hover.range = ByteRange(found.node->range());
    return hover;
  });
}

}  // namespace quorvex::features
