// The standard library as data: every function the analysis knows by name,
// with its parameters, result type and documentation, and the names of the
// fields of the `std` object of the Jsonnet library we link. Plain constant
// data built into the program; the analysis turns it into its value records
// once at start-up. Read-only; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace quorvex::analysis {

enum class StdDefault : std::uint8_t { kNone, kNull, kTrue, kFalse, kString };

struct StdParamEntry {
  std::string_view name;
  std::string_view type;  // a type name ("string", "number", ...); "" = any
  StdDefault defaultKind = StdDefault::kNone;
  std::string_view defaultString;  // the string's value when defaultKind is kString
  std::string_view comment;        // one documentation line, or ""
};

struct StdFunctionEntry {
  std::string_view name;
  std::span<const StdParamEntry> params;
  std::string_view result;  // a type name; "" = any
  std::string_view doc;     // Markdown, "" when the function has none
};

// The original catalogue entries first, in their documented order, then the
// functions of the current standard library that the original lacks.
std::span<const StdFunctionEntry> StdLibTable();

// How many of StdLibTable()'s entries are the original catalogue.
inline constexpr std::size_t kOriginalStdLibEntries = 112;

// The fields of the library's own `std` object (std.objectFieldsAll(std)),
// without the internal ones whose names begin with "__", in byte order.
std::span<const std::string_view> StdLibraryFieldNames();

}  // namespace quorvex::analysis
