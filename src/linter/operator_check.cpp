/*
 * Compares the inferred types of operands with what each operator accepts and reports mismatches
 * as warnings, never as errors. A rule about one operand places its finding at that operand's
 * value; a rule about the pair covers the whole expression. The rules within a case are tested
 * independently, so one expression can give several findings. Operand values are never looked at,
 * only their types.
 */
#include "linter/operator_check.hpp"

#include <fmt/format.h>

#include "linter/diagnostic.hpp"

namespace quorvex::linter {
namespace {

using analysis::ValueType;
using syntax::BinaryOp;

// The types that `<`, `<=`, `>` and `>=` accept on either side; null, booleans, objects and
// functions are left out.
bool Sortable(ValueType t) { return t == ValueType::kNumber || t == ValueType::kArray || t == ValueType::kString; }

}  // namespace

std::vector<protocol::Diagnostic> checkUnaryOp(const analysis::Value& operand, const syntax::Unary& unary) {
  std::vector<protocol::Diagnostic> out;
  // Null is not exempt as any is: `-null` is reported as expecting a number.
  if (operand.Type == ValueType::kAny) return out;
  // Only `!` asks for a boolean; any other unary operator falls to number. So `!5` expects boolean
  // and got number, and `-true` expects number and got boolean.
  const ValueType want = unary.op() == syntax::UnaryOp::kNot ? ValueType::kBoolean : ValueType::kNumber;
  if (operand.Type != want) {
    out.push_back(newDiag(rangeToProto(unary.range()), kSeverityWarning, std::nullopt,
                          fmt::format("expected {} for operand of binary operator '{}' but got type '{}'",
                                      analysis::String(want), syntax::UnaryOpText(unary.op()),
                                      analysis::String(operand.Type))));
  }
  return out;
}

std::vector<protocol::Diagnostic> checkBinaryOp(const analysis::Value& left, const analysis::Value& right,
                                                const syntax::Binary& binary) {
  std::vector<protocol::Diagnostic> out;
  // One unknown side is enough to stop, since the pair rules need both types. Null counts as a
  // known type, so `null + 1` goes on and is reported.
  if (left.Type == ValueType::kAny || right.Type == ValueType::kAny) return out;
  const std::string_view op = syntax::BinaryOpText(binary.op());
  const std::string_view lt = analysis::String(left.Type);
  const std::string_view rt = analysis::String(right.Type);
  const NodeRange whole(binary);
  auto warn = [&](const protocol::Range& range, std::string message) {
    out.push_back(newDiag(range, kSeverityWarning, DiagCode::TypeMismatch, std::move(message)));
  };
  switch (binary.op()) {
    case BinaryOp::kMult:
    case BinaryOp::kDiv:
    case BinaryOp::kMinus:
    case BinaryOp::kShiftL:
    case BinaryOp::kShiftR:
    case BinaryOp::kBitAnd:
    case BinaryOp::kBitXor:
    case BinaryOp::kBitOr:
      // Each side has its own test, so `true * "a"` gives two warnings, one per operand.
      if (left.Type != ValueType::kNumber) {
        warn(valueRange(left, binary.left), fmt::format("expected number for lhs of operator '{}' but got type '{}'", op, lt));
      }
      if (right.Type != ValueType::kNumber) {
        warn(valueRange(right, binary.right), fmt::format("expected number for rhs of operator '{}' but got type '{}'", op, rt));
      }
      break;
    case BinaryOp::kPlus:
      // A string on either side makes `+` a concatenation of texts.
      if (left.Type != right.Type && left.Type != ValueType::kString && right.Type != ValueType::kString) {
        warn(whole, fmt::format("+ operator cannot add different types '{}' and '{}'", lt, rt));
      }
      break;
    case BinaryOp::kGreater:
    case BinaryOp::kGreaterEq:
    case BinaryOp::kLess:
    case BinaryOp::kLessEq:
      // An operand that cannot be ordered often breaks the pair rule as well: `{} < 1` warns about
      // the lhs and again about the differing types. `1 < "a"` gives only the second warning, as
      // both sides can be ordered by themselves.
      if (!Sortable(left.Type)) {
        warn(valueRange(left, binary.left),
             fmt::format("expected number, array, or string for lhs of operator '{}' but got type '{}'", op, lt));
      }
      if (!Sortable(right.Type)) {
        warn(valueRange(right, binary.right),
             fmt::format("expected number, array, or string for rhs of operator '{}' but got type '{}'", op, rt));
      }
      if (left.Type != right.Type) {
        warn(whole, fmt::format("{} operator cannot compare different types '{}' and '{}'", op, lt, rt));
      }
      break;
    case BinaryOp::kEqual:
      // `1 == "1"` warns, but `1 == 2` does not, since both are numbers.
      if (left.Type != right.Type) {
        warn(whole, fmt::format("equal comparison is never true for different types '{}' and '{}'", lt, rt));
      }
      break;
    case BinaryOp::kNotEqual:
      if (left.Type != right.Type) {
        warn(whole, fmt::format("not equal comparison is always true for different types '{}' and '{}'", lt, rt));
      }
      break;
    // No type rule applies to these, so their operands pass whatever their types.
    case BinaryOp::kAnd:
    case BinaryOp::kOr:
    case BinaryOp::kPercent:
    case BinaryOp::kIn:
      break;
  }
  return out;
}

}  // namespace quorvex::linter
