// The table of the standard library: one row per function or field, its
// parameters as the reference documents them, the version that introduced
// it, how it shows in traces, and its native code (in the file of its topic).
#include "evaluator/stdlib/library.hpp"

#include <string>
#include <unordered_map>

#include "evaluator/stdlib/natives.hpp"

namespace quorvex::evaluator::stdlib {

namespace {

constexpr Style B = Style::kBuiltin;
constexpr Style F = Style::kFunction;

// A row as it is written by hand, made only of views, an enum and a function pointer so that the
// whole table can be constexpr. Library() turns each row into an Entry, which holds a vector of
// parameters and so is built at run time. The fields are filled by position, so changing their
// order here means changing every row.
struct Row {
  std::string_view name;
  // ParseParams reads this text, so its punctuation matters: parameters are separated by exactly a
  // comma and one space, and a default follows its name after '=' with no spaces around it. An
  // empty text means no parameters.
  std::string_view params;  // "arr, keyF=id"
  std::string_view since;
  Style style;
  // A null pointer, as in the row of thisFile, is carried unchanged into the Entry, so code that
  // calls through Entry::native has to rule that case out first.
  Native native;
};

// In the order of the reference's pages: types and reflection, maths,
// assertions, strings, parsing, manifestation, arrays, sets, objects,
// encodings and hashes, booleans, merge patch, debugging; then the
// functions the reference has without a page of their own.
constexpr Row kRows[] = {
    {"extVar", "x", "0.10.0", B, ExtVar},
    {"thisFile", "", "0.10.0", Style::kField, nullptr},
    {"type", "x", "0.10.0", B, Type},
    {"isArray", "v", "0.10.0", F, IsArray},
    {"isBoolean", "v", "0.10.0", F, IsBoolean},
    {"isFunction", "v", "0.10.0", F, IsFunction},
    {"isNumber", "v", "0.10.0", F, IsNumber},
    {"isObject", "v", "0.10.0", F, IsObject},
    {"isString", "v", "0.10.0", F, IsString},
    {"length", "x", "0.10.0", B, Length},
    {"prune", "a", "0.10.0", F, Prune},
    {"isNull", "x", "0.22.0", B, IsNull},

    {"abs", "n", "0.10.0", F, Abs},
    {"sign", "n", "0.10.0", F, Sign},
    {"max", "a, b", "0.10.0", F, Max},
    {"min", "a, b", "0.10.0", F, Min},
    {"pow", "x, n", "0.10.0", B, Pow},
    {"exp", "n", "0.10.0", B, Exp},
    {"log", "n", "0.10.0", B, Log},
    {"log2", "x", "0.21.0", B, Log2},
    {"log10", "x", "0.21.0", B, Log10},
    {"exponent", "n", "0.10.0", B, Exponent},
    {"mantissa", "n", "0.10.0", B, Mantissa},
    {"floor", "x", "0.10.0", B, Floor},
    {"ceil", "x", "0.10.0", B, Ceil},
    {"sqrt", "x", "0.10.0", B, Sqrt},
    {"sin", "x", "0.10.0", B, Sin},
    {"cos", "x", "0.10.0", B, Cos},
    {"tan", "x", "0.10.0", B, Tan},
    {"asin", "x", "0.10.0", B, Asin},
    {"acos", "x", "0.10.0", B, Acos},
    {"atan", "x", "0.10.0", B, Atan},
    {"atan2", "y, x", "0.21.0", B, Atan2},
    {"deg2rad", "x", "0.21.0", B, Deg2Rad},
    {"rad2deg", "x", "0.21.0", B, Rad2Deg},
    {"hypot", "a, b", "0.21.0", B, Hypot},
    {"round", "x", "0.20.0", B, Round},
    {"isEven", "x", "0.21.0", B, IsEven},
    {"isOdd", "x", "0.21.0", B, IsOdd},
    {"isInteger", "x", "0.21.0", B, IsInteger},
    {"isDecimal", "x", "0.21.0", B, IsDecimal},
    {"pi", "", "0.21.0", Style::kField, Pi},
    {"mod", "a, b", "0.10.0", F, Mod},
    {"modulo", "a, b", "", B, Modulo},
    {"clamp", "x, minVal, maxVal", "0.15.0", F, Clamp},

    {"assertEqual", "a, b", "0.10.0", F, AssertEqual},

    {"toString", "a", "0.10.0", F, ToString},
    {"codepoint", "str", "0.10.0", B, Codepoint},
    {"char", "n", "0.10.0", B, Char},
    {"substr", "str, from, len", "0.10.0", B, Substr},
    {"findSubstr", "pat, str", "0.10.0", F, FindSubstr},
    {"startsWith", "a, b", "0.10.0", F, StartsWith},
    {"endsWith", "a, b", "0.10.0", F, EndsWith},
    {"stripChars", "str, chars", "0.15.0", F, StripChars},
    {"lstripChars", "str, chars", "0.15.0", F, LstripChars},
    {"rstripChars", "str, chars", "0.15.0", F, RstripChars},
    {"split", "str, c", "0.10.0", F, Split},
    {"splitLimit", "str, c, maxsplits", "0.10.0", B, SplitLimit},
    {"splitLimitR", "str, c, maxsplits", "0.19.0", B, SplitLimitR},
    {"strReplace", "str, from, to", "0.10.0", B, StrReplace},
    {"isEmpty", "str", "0.20.0", B, IsEmpty},
    {"trim", "str", "0.21.0", B, Trim},
    {"equalsIgnoreCase", "str1, str2", "0.21.0", B, EqualsIgnoreCase},
    {"asciiUpper", "str", "0.10.0", B, AsciiUpper},
    {"asciiLower", "str", "0.10.0", B, AsciiLower},
    {"stringChars", "str", "0.10.0", F, StringChars},
    {"format", "str, vals", "0.10.0", F, Format},
    {"escapeStringBash", "str_", "0.10.0", F, EscapeStringBash},
    {"escapeStringDollars", "str_", "0.10.0", F, EscapeStringDollars},
    {"escapeStringJson", "str_", "0.10.0", F, EscapeStringJson},
    {"escapeStringPython", "str", "0.10.0", F, EscapeStringPython},
    {"escapeStringXml", "str", "0.10.0", B, EscapeStringXml},

    {"parseInt", "str", "0.10.0", F, ParseInt},
    {"parseOctal", "str", "0.10.0", F, ParseOctal},
    {"parseHex", "str", "0.10.0", F, ParseHex},
    {"parseJson", "str", "0.13.0", B, ParseJson},
    {"parseYaml", "str", "0.18.0", B, ParseYaml},
    {"encodeUTF8", "str", "0.13.0", B, EncodeUTF8},
    {"decodeUTF8", "arr", "0.13.0", B, DecodeUTF8},

    {"manifestIni", "ini", "0.10.0", F, ManifestIni},
    {"manifestPython", "v", "0.10.0", F, ManifestPython},
    {"manifestPythonVars", "conf", "0.10.0", F, ManifestPythonVars},
    {"manifestJsonEx", "value, indent, newline='\\n', key_val_sep=': '", "0.10.0", F, ManifestJsonEx},
    {"manifestJson", "value", "0.10.0", F, ManifestJson},
    {"manifestJsonMinified", "value", "0.18.0", F, ManifestJsonMinified},
    {"manifestYamlDoc", "value, indent_array_in_object=false, quote_keys=true", "0.10.0", F, ManifestYamlDoc},
    {"manifestYamlStream", "value, indent_array_in_object=false, c_document_end=true, quote_keys=true", "0.10.0", F,
     ManifestYamlStream},
    {"manifestXmlJsonml", "value", "0.10.0", F, ManifestXmlJsonml},
    {"manifestTomlEx", "value, indent", "0.18.0", F, ManifestTomlEx},
    {"manifestToml", "value", "0.18.0", F, ManifestToml},

    {"makeArray", "sz, func", "0.10.0", B, MakeArray},
    {"member", "arr, x", "0.15.0", F, Member},
    {"count", "arr, x", "0.10.0", F, Count},
    {"find", "value, arr", "0.10.0", F, Find},
    {"map", "func, arr", "0.10.0", F, Map},
    {"mapWithIndex", "func, arr", "0.10.0", F, MapWithIndex},
    {"filterMap", "filter_func, map_func, arr", "0.10.0", F, FilterMap},
    {"flatMap", "func, arr", "0.10.0", F, FlatMap},
    {"filter", "func, arr", "0.10.0", B, Filter},
    {"foldl", "func, arr, init", "0.10.0", F, Foldl},
    {"foldr", "func, arr, init", "0.10.0", F, Foldr},
    {"range", "from, to", "0.10.0", B, Range},
    {"repeat", "what, count", "0.15.0", F, Repeat},
    {"slice", "indexable, index, end, step", "0.10.0", F, Slice},
    {"join", "sep, arr", "0.10.0", B, Join},
    {"deepJoin", "arr", "0.10.0", F, DeepJoin},
    {"lines", "arr", "0.10.0", F, Lines},
    {"flattenArrays", "arrs", "0.10.0", F, FlattenArrays},
    {"flattenDeepArray", "value", "0.21.0", B, FlattenDeepArray},
    {"reverse", "arr", "0.13.0", F, Reverse},
    {"sort", "arr, keyF=id", "0.10.0", F, Sort},
    {"uniq", "arr, keyF=id", "0.10.0", F, Uniq},
    {"all", "arr", "0.19.0", B, All},
    {"any", "arr", "0.19.0", B, Any},
    {"sum", "arr", "0.20.0", B, Sum},
    {"minArray", "arr, keyF=id, onEmpty=error", "0.21.0", B, MinArray},
    {"maxArray", "arr, keyF=id, onEmpty=error", "0.21.0", B, MaxArray},
    {"contains", "arr, elem", "0.21.0", B, Contains},
    {"avg", "arr", "0.21.0", B, Avg},
    {"remove", "arr, elem", "0.21.0", B, Remove},
    {"removeAt", "arr, idx", "0.21.0", B, RemoveAt},

    {"set", "arr, keyF=id", "0.10.0", F, Set},
    {"setInter", "a, b, keyF=id", "0.10.0", F, SetInter},
    {"setUnion", "a, b, keyF=id", "0.10.0", F, SetUnion},
    {"setDiff", "a, b, keyF=id", "0.10.0", F, SetDiff},
    {"setMember", "x, arr, keyF=id", "0.10.0", F, SetMember},

    {"get", "o, f, default=null, inc_hidden=true", "0.18.0", F, Get},
    {"objectHas", "o, f", "0.10.0", F, ObjectHas},
    {"objectFields", "o", "0.10.0", F, ObjectFields},
    {"objectValues", "o", "0.17.0", F, ObjectValues},
    {"objectKeysValues", "o", "0.20.0", B, ObjectKeysValues},
    {"objectHasAll", "o, f", "0.10.0", F, ObjectHasAll},
    {"objectFieldsAll", "o", "0.10.0", F, ObjectFieldsAll},
    {"objectValuesAll", "o", "0.17.0", F, ObjectValuesAll},
    {"objectKeysValuesAll", "o", "0.20.0", B, ObjectKeysValuesAll},
    {"objectRemoveKey", "obj, key", "0.21.0", B, ObjectRemoveKey},
    {"mapWithKey", "func, obj", "0.10.0", F, MapWithKey},
    {"objectHasEx", "obj, f, inc_hidden", "", B, ObjectHasEx},
    {"objectFieldsEx", "obj, inc_hidden", "", B, ObjectFieldsEx},

    {"base64", "input", "0.10.0", F, Base64},
    {"base64DecodeBytes", "str", "0.10.0", F, Base64DecodeBytes},
    {"base64Decode", "str", "0.10.0", F, Base64Decode},
    {"md5", "str", "0.10.0", B, Md5},
    {"sha1", "str", "0.21.0", B, Sha1},
    {"sha256", "str", "0.21.0", B, Sha256},
    {"sha512", "str", "0.21.0", B, Sha512},
    {"sha3", "str", "0.21.0", B, Sha3},

    {"xor", "x, y", "0.20.0", B, Xor},
    {"xnor", "x, y", "0.20.0", B, Xnor},

    {"mergePatch", "target, patch", "0.10.0", F, MergePatch},

    {"trace", "str, rest", "0.11.0", B, Trace},

    {"equals", "a, b", "", F, Equals},
    {"primitiveEquals", "a, b", "", B, PrimitiveEquals},
    {"__compare", "v1, v2", "", F, Compare},
    {"__compare_array", "arr1, arr2", "", F, CompareArray},
    {"__array_less", "arr1, arr2", "", F, ArrayLess},
    {"__array_greater", "arr1, arr2", "", F, ArrayGreater},
    {"__array_less_or_equal", "arr1, arr2", "", F, ArrayLessOrEqual},
    {"__array_greater_or_equal", "arr1, arr2", "", F, ArrayGreaterOrEqual},
    {"resolvePath", "f, r", "", F, ResolvePath},
    {"native", "name", "", B, NativeFunction},
};

// Splits a parameter list into names and defaults without copying any text: each Param views into
// spec. The characters must therefore outlive the result, which holds for the string literals
// passed by Library(). For "arr, keyF=id" the first pass finds the comma at 3, stores "arr" with
// no default and drops 5 characters; the second finds no comma, splits "keyF=id" at 4 into "keyF"
// and "id", and stops.
std::vector<Param> ParseParams(std::string_view spec) {
  std::vector<Param> out;
  while (!spec.empty()) {
    // The search knows nothing of quotes, so a default must not itself contain a comma followed by
    // a space. A default such as ': ' in manifestJsonEx passes through whole, because only that
    // exact pair of characters separates.
    std::size_t comma = spec.find(", ");
    // On the last parameter comma is npos, and substr cuts that count down to what remains, so one
    // becomes the rest of the text.
    std::string_view one = spec.substr(0, comma);
    // Only the first '=' divides name from default, so a default may contain further ones.
    std::size_t eq = one.find('=');
    // A parameter without '=' gets an empty default, which is what Param::Optional() tests.
    // Writing "x=" would give the same empty default and so would also count as required.
    out.push_back(eq == std::string_view::npos ? Param{one, {}} : Param{one.substr(0, eq), one.substr(eq + 1)});
    // Has to come before the removal below: npos + 2 wraps round to 1, so without this exit the
    // loop would drop one character and parse the remainder of the last name as another parameter.
    if (comma == std::string_view::npos) break;
    spec.remove_prefix(comma + 2);
  }
  return out;
}

}  // namespace

// Builds the list on the first call and returns the same one ever after. The language runs the
// initialiser of a local static once even when threads race to it, and the vector is const from
// then on, so references and pointers to its entries stay valid while the program runs. Find()
// relies on this by keeping such pointers.
const std::vector<Entry>& Library() {
  static const std::vector<Entry> entries = [] {
    std::vector<Entry> out;
    for (const Row& r : kRows) {
      // Taken before the push, the size is the slot the new entry will fill: extVar gets 0,
      // thisFile 1, type 2. Inserting or moving a row renumbers those after it, so an index is not
      // a lasting identifier across changes to the table.
      std::uint32_t index = static_cast<std::uint32_t>(out.size());
      out.push_back(Entry{r.name, ParseParams(r.params), r.since, r.style, r.native, index});
    }
    // What the desugarer calls and the language has no name for.
    out.push_back(Entry{"$objectFlatMerge", ParseParams("arr"), "", B, ObjectFlatMerge,
                        static_cast<std::uint32_t>(out.size()), true});
    return out;
  }();
  return entries;
}

// Looks a name up in a hash table built on the first call. The result points into Library() and is
// not owned by the caller; it is null for an unknown name. BadCharacter in the hashes code
// dereferences the result for "base64DecodeBytes" directly, so that row must keep its name.
const Entry* Find(std::string_view name) {
  // Calling Library() inside this initialiser completes the list before the map exists, so the
  // list is also destroyed after it. The keys view the names in the table's literals, and nothing
  // is copied.
  static const std::unordered_map<std::string_view, const Entry*> byName = [] {
    std::unordered_map<std::string_view, const Entry*> m;
    // Names need to be unique, as a repeated one would silently leave the later entry in the map.
    // Binding e by reference matters too: the address stored must be that of the vector's element,
    // not of a loop copy. Internal entries are included, so Find("$objectFlatMerge") succeeds and
    // a caller that wants only fields of std must check Entry::internal.
    for (const Entry& e : Library()) m[e.name] = &e;
    return m;
  }();
  auto it = byName.find(name);
  return it == byName.end() ? nullptr : it->second;
}

}  // namespace quorvex::evaluator::stdlib
