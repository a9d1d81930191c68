// The eight value types of the static analysis, their names and the lookup of
// a type by its name (used by type annotations). Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

namespace quorvex::analysis {

// The numeric values are part of the model: 0 (any) is the zero value.
enum class ValueType : std::uint8_t {
  kAny = 0,
  kFunction = 1,
  kObject = 2,
  kArray = 3,
  kBoolean = 4,
  kNumber = 5,
  kString = 6,
  kNull = 7,
};

// "any", "function", ..., "null"; "<invalid value type>" outside 0 to 7.
std::string_view String(ValueType t);

// The type named exactly `word` (same case, no surrounding blanks) and true;
// any and false for every other word.
std::pair<ValueType, bool> NewValueType(std::string_view word);

}  // namespace quorvex::analysis
