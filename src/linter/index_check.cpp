/*
 * Holds the inferred type of an index against what the target's type accepts, and builds a
 * diagnostic for each rule that is broken. The caller infers both values beforehand; nothing is
 * inferred here. A wrong index type or a missing field is reported over the whole index node,
 * while a target that cannot be indexed is reported where its value is written.
 */
#include "linter/index_check.hpp"

#include <fmt/format.h>

#include "linter/diagnostic.hpp"

namespace quorvex::linter {

using analysis::ValueType;

std::vector<protocol::Diagnostic> checkIndex(const analysis::Value& target, const analysis::Value& index,
                                             const syntax::Index& node) {
  std::vector<protocol::Diagnostic> out;
  // Only the target may be null without a finding. An index of type null goes on, so indexing an
  // array with null gives the "expected number" error.
  if (target.Type == ValueType::kAny || target.Type == ValueType::kNull || index.Type == ValueType::kAny) return out;
  const NodeRange range(node);
  const std::string_view it = analysis::String(index.Type);
  switch (target.Type) {
    case ValueType::kObject: {
      if (index.Type != ValueType::kString) {
        out.push_back(newDiag(range, kSeverityError, DiagCode::TypeMismatch,
                              fmt::format("cannot index object with type '{}' (expected string)", it)));
      }
      // Only a name written as a literal (here or where a variable binds it)
      // is compared with a shape whose every field is known.
      const auto* literal = index.Node != nullptr ? index.Node->As<syntax::LiteralString>() : nullptr;
      // Without AllFieldsKnown, a null from Get would not prove that the field is missing. For a
      // fully known `{a: 1}`, the literal 'b' warns and 'a' does not.
      if (literal != nullptr && target.Object && target.Object->AllFieldsKnown &&
          target.Object->Get(literal->value()) == nullptr) {
        out.push_back(newDiag(range, kSeverityWarning, DiagCode::UnknownField,
                              fmt::format("object has no field '{}'", literal->value())));
      }
      break;
    }
    case ValueType::kArray:
      if (index.Type != ValueType::kNumber) {
        out.push_back(newDiag(range, kSeverityError, DiagCode::TypeMismatch,
                              fmt::format("cannot index array with type '{}' (expected number)", it)));
      }
      break;
    case ValueType::kString:
      if (index.Type != ValueType::kNumber) {
        out.push_back(newDiag(range, kSeverityError, DiagCode::TypeMismatch,
                              fmt::format("cannot index string with type '{}' (expected number)", it)));
      }
      break;
    case ValueType::kFunction:
    case ValueType::kBoolean:
    case ValueType::kNumber:
      out.push_back(newDiag(valueRange(target, node.target), kSeverityError, DiagCode::TypeMismatch,
                            fmt::format("cannot index type '{}'", analysis::String(target.Type))));
      break;
    // The early return has already dealt with both; the labels keep the switch complete without a
    // default.
    case ValueType::kAny:
    case ValueType::kNull:
      break;
  }
  return out;
}

}  // namespace quorvex::linter
