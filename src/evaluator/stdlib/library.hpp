// The standard library as data: every function and field of `std`, with
// its parameters (the optional ones with their defaults, written as the
// reference writes them), the reference version that introduced it, and the
// native code that runs it. A plain table, read by the interpreter when it
// makes `std` and binds `std.f(...)` calls, and readable by any other layer
// that needs the names and parameters alone.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quorvex::evaluator {

struct Value;

namespace stdlib {

class Call;
using Native = Value (*)(Call&);

struct Param {
  std::string_view name;
  // The default as source text (`id`, `null`, `'\n'`); empty when the
  // parameter must be given.
  std::string_view defaultValue;
  bool Optional() const { return !defaultValue.empty(); }
};

// How a function shows in traces, as the reference shows it: its native
// functions fail at their call; its functions written in Jsonnet run in a
// frame of their own ("function <anonymous>") at a place inside std.jsonnet,
// where they also force their arguments (frames "thunk <param>").
enum class Style : std::uint8_t {
  kBuiltin,
  kFunction,
  kField,  // a value, not a function (std.pi; std.thisFile is per file)
};

struct Entry {
  std::string_view name;
  std::vector<Param> params;
  std::string_view since;  // "0.10.0"; empty where the reference gives none
  Style style;
  Native native;  // none for std.thisFile
  std::uint32_t index;  // in Library()
  // The desugarer's own entries (`$objectFlatMerge`) are no fields of std.
  bool internal = false;
};

// Every entry, in a fixed order.
const std::vector<Entry>& Library();
// The entry of that name, or none.
const Entry* Find(std::string_view name);

}  // namespace stdlib
}  // namespace quorvex::evaluator
