/*
 * Turns a node into a short text chosen by its kind: variables and literals show their name or
 * value, and other kinds fall back to the kind's name and source range, without visiting child
 * nodes.
 */
#include "syntax/fmt_node.hpp"

#include <fmt/format.h>

#include "support/go_text.hpp"
#include "syntax/range_text.hpp"

namespace quorvex::syntax {

std::string FmtNode(const Node* node) {
  // The switch reads the kind through the pointer, so null is answered first.
  if (node == nullptr) return "<nil node>";
  switch (node->kind) {
    case NodeKind::kVar:
      return fmt::format("(var={})[{}]", static_cast<const Var*>(node)->name(), RangeText(node->Loc()));
    case NodeKind::kLiteralString:
      return "string:" + support::Quote(static_cast<const LiteralString*>(node)->value());
    case NodeKind::kLiteralNumber:
      return fmt::format("number:{}", static_cast<const LiteralNumber*>(node)->text());
    case NodeKind::kLiteralBoolean:
      return static_cast<const LiteralBoolean*>(node)->value() ? "boolean:true" : "boolean:false";
    case NodeKind::kLiteralNull:
      return "null";
    default:
      return fmt::format("({})[{}]", NodeKindName(node->kind), RangeText(node->Loc()));
  }
}

}  // namespace quorvex::syntax
