/*
 * Converts value types to their names and back through one array indexed by the enum's number, so
 * the names must stay in enumerator order.
 */
#include "analysis/value_type.hpp"

#include <array>

namespace quorvex::analysis {
namespace {

constexpr std::array<std::string_view, 8> kNames = {"any",     "function", "object", "array",
                                                    "boolean", "number",   "string", "null"};

}  // namespace

std::string_view String(ValueType t) {
  const auto i = static_cast<std::size_t>(t);
  // A cast number such as 8 misses the array and gets the placeholder.
  return i < kNames.size() ? kNames[i] : std::string_view("<invalid value type>");
}

std::pair<ValueType, bool> NewValueType(std::string_view word) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == word) return {static_cast<ValueType>(i), true};
  }
  return {ValueType::kAny, false};
}

}  // namespace quorvex::analysis
