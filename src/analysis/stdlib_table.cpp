// Placeholder entries until the full table is written.
#include "analysis/stdlib_table.hpp"

namespace quorvex::analysis {
namespace {

constexpr StdParamEntry kGetParams[] = {
    {"o", "object"},
    {"f", "string"},
    {"default", "", StdDefault::kNull},
    {"inc_hidden", "", StdDefault::kTrue},
};
constexpr StdParamEntry kLengthParams[] = {{"x", ""}};
constexpr StdParamEntry kSubstrParams[] = {{"str", "string"}, {"from", "number"}, {"len", "number"}};
constexpr StdParamEntry kFoldlParams[] = {
    {"func", "function", StdDefault::kNone, "", "function(agg, x) -> agg"},
    {"arr", "array"},
    {"init", ""},
};
constexpr StdParamEntry kManifestJsonExParams[] = {
    {"value", ""},
    {"indent", "string"},
    {"newline", "string", StdDefault::kString, "\n"},
    {"key_val_sep", "string", StdDefault::kString, ":"},
};
constexpr StdParamEntry kAbsParams[] = {{"n", "number"}};

constexpr StdFunctionEntry kTable[] = {
    {"thisFile", {}, "string", "Note that this is a field. It contains the current Jsonnet filename as a string."},
    {"length", kLengthParams, "number", "Depending on the type of the value given, ..."},
    {"get", kGetParams, "", "Returns the object's field if it exists or default value otherwise."},
    {"substr", kSubstrParams, "string", "Returns a string that is the part of `s` that starts at offset `from` and is `len` codepoints long."},
    {"manifestJsonEx", kManifestJsonExParams, "string", "Convert the given object to a JSON form."},
    {"foldl", kFoldlParams, "", "Classic foldl function."},
    {"abs", kAbsParams, "number", ""},
};

constexpr std::string_view kLibraryFields[] = {"abs", "foldl", "get", "length", "manifestJsonEx", "substr", "thisFile"};

}  // namespace

std::span<const StdFunctionEntry> StdLibTable() { return kTable; }
std::span<const std::string_view> StdLibraryFieldNames() { return kLibraryFields; }

}  // namespace quorvex::analysis
