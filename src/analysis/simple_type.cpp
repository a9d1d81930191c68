/*
 * Gives a node a type from its kind alone, paired with a flag that says whether the type is final.
 * simpleToValueType switches on the kind and hands calls to knownApply and binary operators to
 * OperatorResultType, both of which read the one immutable Tables object. That object is built on
 * the first call of TheTables from the two constant lists above it, and InitSimpleTypeTables only
 * forces this build early.
 */
#include "analysis/simple_type.hpp"

#include <array>
#include <string>
#include <iterator>
#include <vector>

namespace quorvex::analysis {
namespace {

using syntax::BinaryOp;
using syntax::NodeKind;

// One listed call, matched on both names, so a user's own variable with a flatMap field does not
// match the entry for $std.
struct KnownCall {
  std::string_view variable;
  std::string_view name;
  ValueType type;
};

// `%` is not listed: it is the modulo of numbers as well as string
// formatting, so its result type is not known from the call alone.
constexpr KnownCall kKnownCalls[] = {
    {"$std", "$objectFlatMerge", ValueType::kObject},
    {"$std", "flatMap", ValueType::kArray},
};

// Keyed by the operator's spelling; TheTables turns it into a slot numbered by the enum value.
struct OperatorEntry {
  std::string_view op;
  ValueType type;
};

// `%` is not listed, for the same reason as the known calls.
constexpr OperatorEntry kOperators[] = {
    {"&&", ValueType::kBoolean}, {">", ValueType::kBoolean},  {">=", ValueType::kBoolean},
    {"<", ValueType::kBoolean},  {"<=", ValueType::kBoolean}, {"==", ValueType::kBoolean},
    {"!=", ValueType::kBoolean}, {"in", ValueType::kBoolean},
};

// Taken from the last enumerator, so kOr must stay last in BinaryOp or later operators fall
// outside the table.
constexpr std::size_t kOperatorCount = static_cast<std::size_t>(BinaryOp::kOr) + 1;

struct Tables {
  std::vector<KnownCall> calls;  // few entries: a scan beats hashing
  std::array<std::optional<ValueType>, kOperatorCount> operators;
};

// C++ runs the initialiser of a local static once even when threads race, so no lock is needed
// here.
const Tables& TheTables() {
  // Never freed: read by every thread until the process ends.
  static const Tables* tables = [] {
    auto* t = new Tables();
    t->calls.assign(std::begin(kKnownCalls), std::end(kKnownCalls));
    // Operators whose text matches no entry, such as +, keep an empty slot, which means the type
    // is unknown.
    for (std::size_t i = 0; i < kOperatorCount; ++i) {
      const std::string_view text = syntax::BinaryOpText(static_cast<BinaryOp>(i));
      for (const OperatorEntry& e : kOperators) {
        if (e.op == text) t->operators[i] = e.type;
      }
    }
    return t;
  }();
  return *tables;
}

}  // namespace

void InitSimpleTypeTables() { TheTables(); }

std::optional<ValueType> KnownCallType(std::string_view variable, std::string_view name) {
  for (const KnownCall& c : TheTables().calls) {
    if (c.name == name && c.variable == variable) return c.type;
  }
  return std::nullopt;
}

std::optional<ValueType> OperatorResultType(BinaryOp op) {
  const auto i = static_cast<std::size_t>(op);
  // The bound check keeps a value outside the enum from indexing past the array.
  return i < kOperatorCount ? TheTables().operators[i] : std::nullopt;
}

std::pair<ValueType, bool> knownApply(const syntax::Apply& apply) {
  // Only the shape variable["name"](...) with a literal name can match; a computed name or a plain
  // function call ends as (any, false).
  const auto* index = apply.target != nullptr ? apply.target->As<syntax::Index>() : nullptr;
  if (index == nullptr || index->target == nullptr || index->index == nullptr) return {ValueType::kAny, false};
  const auto* var = index->target->As<syntax::Var>();
  const auto* name = index->index->As<syntax::LiteralString>();
  if (var == nullptr || name == nullptr) return {ValueType::kAny, false};
  if (auto t = KnownCallType(var->name(), name->value())) return {*t, true};
  return {ValueType::kAny, false};
}

std::pair<ValueType, bool> simpleToValueType(const syntax::Node* node) {
  if (node == nullptr) return {ValueType::kAny, false};
  switch (node->kind) {
    case NodeKind::kLiteralNull: return {ValueType::kNull, true};
    case NodeKind::kImportStr:
    case NodeKind::kImportBin: return {ValueType::kString, true};
    case NodeKind::kApply: return knownApply(static_cast<const syntax::Apply&>(*node));
    case NodeKind::kBinary: {
      // So a < b gives (boolean, true), while a + b gives (any, false).
      if (auto t = OperatorResultType(static_cast<const syntax::Binary&>(*node).op())) return {*t, true};
      return {ValueType::kAny, false};
    }
    // From here on the type is known but the flag is false, unlike the null literal above.
    case NodeKind::kLiteralBoolean: return {ValueType::kBoolean, false};
    case NodeKind::kLiteralNumber: return {ValueType::kNumber, false};
    case NodeKind::kLiteralString: return {ValueType::kString, false};
    case NodeKind::kArray: return {ValueType::kArray, false};
    case NodeKind::kObject: return {ValueType::kObject, false};
    case NodeKind::kFunction: return {ValueType::kFunction, false};
    default: return {ValueType::kAny, false};
  }
}

}  // namespace quorvex::analysis
