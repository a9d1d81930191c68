/*
 * Checks the catalogue of standard-library entries against three yardsticks: literal expectations,
 * rules of form, and the field names reported by the Jsonnet library that is linked in. Rows below
 * kOriginalStdLibEntries are matched by position, later ones by name or by form. ParamsText and
 * ResultText flatten an entry so that it can be compared with one string literal. The library side
 * works as a chain: a snippet run in the linked library yields the names, StdLibraryFieldNames()
 * must equal them, and each of those must then be found in the table. The tests keep no state
 * between them.
 */
#include <algorithm>
#include <cctype>
#include <iterator>
#include <regex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libjsonnet.h>
}

#include "analysis/stdlib_table.hpp"

namespace quorvex::analysis {
namespace {

// A parameter list in the notation of the catalogue table: "name: type = default",
// string defaults quoted with \n escaped.
std::string ParamsText(std::span<const StdParamEntry> params) {
  // An untyped parameter prints as its bare name, a required one without any " = " part. The entry
  // for get becomes "o: object, f: string, default = null, inc_hidden = true". Parameter comments
  // are left out and are compared in a test of their own.
  std::string out;
  for (const StdParamEntry& p : params) {
    // Text already in out means that a parameter came before, so the separator precedes each one
    // but the first. This relies on the first parameter having a non-empty name.
    if (!out.empty()) out += ", ";
    out += p.name;
    if (!p.type.empty()) out += ": " + std::string(p.type);
    // There is no default label, so a kind missing from this list would print exactly like a
    // required parameter.
    switch (p.defaultKind) {
      case StdDefault::kNone: break;
      case StdDefault::kNull: out += " = null"; break;
      case StdDefault::kTrue: out += " = true"; break;
      case StdDefault::kFalse: out += " = false"; break;
      case StdDefault::kString: {
        out += " = \"";
        // Only the line feed is escaped; quotes and backslashes would come out raw. The newline
        // parameter of manifestJsonEx holds a single line feed character and prints as a backslash
        // followed by n.
        for (char c : p.defaultString) out += c == '\n' ? std::string("\\n") : std::string(1, c);
        out += '"';
        break;
      }
    }
  }
  return out;
}

// An empty result type places no restriction on the value. It is spelled "any" here so that the
// expected rows show it, whereas ParamsText simply omits an empty parameter type.
std::string ResultText(std::string_view result) { return result.empty() ? "any" : std::string(result); }

// Linear search that returns the first match, or null for an unknown name. The loop variable is a
// reference, so the result points at the table's own element and is usable only as long as that
// storage lives.
const StdFunctionEntry* Find(std::string_view name) {
  for (const StdFunctionEntry& e : StdLibTable())
    if (e.name == name) return &e;
  return nullptr;
}

// One expected entry, with params written as ParamsText prints them and result as ResultText does.
// The views point at string literals, so they stay valid for the whole program.
struct TableRow {
  std::string_view name;
  std::string_view params;
  std::string_view result;
};

// The original catalogue: names, parameters and result types, in order.
TEST(StdLibTableTest, OriginalEntriesInOrder) {
  // Row i is compared with table entry i, so inserting or moving a row here or in the table shifts
  // every comparison after it. An empty params text, as for thisFile, means that the entry has no
  // parameters.
  const TableRow want[] = {
      {"extVar", "x: string", "any"},
      {"thisFile", "", "string"},
      {"type", "x", "string"},
      {"isObject", "x", "boolean"},
      {"isNumber", "x", "boolean"},
      {"isString", "x", "boolean"},
      {"isBoolean", "x", "boolean"},
      {"isArray", "x", "boolean"},
      {"isFunction", "x", "boolean"},
      {"length", "x", "number"},
      {"get", "o: object, f: string, default = null, inc_hidden = true", "any"},
      {"objectHas", "o: object, f: string", "boolean"},
      {"objectFields", "o: object", "array"},
      {"objectValues", "o: object", "array"},
      {"objectHasAll", "o: object, f: string", "boolean"},
      {"objectFieldsAll", "o: object", "array"},
      {"objectValuesAll", "o: object", "array"},
      {"prune", "a", "any"},
      {"mapWithKey", "func: function, obj: object", "object"},
      {"clamp", "x, minVal, maxVal", "any"},
      {"assertEqual", "a, b", "boolean"},
      {"toString", "a", "string"},
      {"codepoint", "str: string", "number"},
      {"char", "n: number", "string"},
      {"substr", "str: string, from: number, len: number", "string"},
      {"findSubstr", "pat: string, str: string", "array"},
      {"startsWith", "a: string, b: string", "boolean"},
      {"endsWith", "a: string, b: string", "boolean"},
      {"stripChars", "str: string, chars: string", "string"},
      {"lstripChars", "str: string, chars: string", "string"},
      {"rstripChars", "str: string, chars: string", "string"},
      {"split", "str: string, c: string", "array"},
      {"splitLimit", "str: string, c: string, maxsplits: number", "array"},
      {"splitLimitR", "str: string, c: string, maxsplits: number", "array"},
      {"strReplace", "str: string, from: string, to: string", "string"},
      {"asciiUpper", "str: string", "string"},
      {"asciiLower", "str: string", "string"},
      {"stringChars", "str: string", "array"},
      {"format", "str: string, vals", "string"},
      {"escapeStringBash", "str: string", "string"},
      {"escapeStringDollars", "str: string", "string"},
      {"escapeStringJson", "str: string", "string"},
      {"escapeStringPython", "str: string", "string"},
      {"parseInt", "str: string", "number"},
      {"parseOctal", "str: string", "number"},
      {"parseHex", "str: string", "number"},
      {"parseJson", "str: string", "any"},
      {"parseYaml", "str: string", "any"},
      {"encodeUTF8", "str: string", "array"},
      {"decodeUTF8", "arr: array", "string"},
      {"manifestIni", "ini", "string"},
      {"manifestPython", "v", "string"},
      {"manifestPythonVars", "conf", "string"},
      {"manifestJsonEx", "value, indent: string, newline: string = \"\\n\", key_val_sep: string = \":\"", "string"},
      {"manifestJsonMinified", "value", "string"},
      {"manifestYamlDoc", "value, indent_array_in_object = false, quote_keys = true", "string"},
      {"manifestYamlStream", "value, indent_array_in_object = false, c_document_end = false, quote_keys = true", "string"},
      {"manifestXmlJsonml", "value", "string"},
      {"manifestTomlEx", "toml, indent: string", "string"},
      {"makeArray", "sz: number, func: function", "array"},
      {"member", "arr: array, x", "boolean"},
      {"count", "arr: array, x", "number"},
      {"find", "value, arr: array", "array"},
      {"map", "func: function, arr: array", "array"},
      {"mapWithIndex", "func: function, arr: array", "array"},
      {"filterMap", "filter_func: function, map_func: function, arr: array", "array"},
      {"flatMap", "func: function, arr: array", "array"},
      {"filter", "func: function, arr: array", "array"},
      {"foldl", "func: function, arr: array, init", "any"},
      {"foldr", "func: function, arr: array, init", "any"},
      {"range", "from: number, to: number", "array"},
      {"repeat", "what, count: number", "any"},
      {"slice", "indexable, index: number, end: number, step: number", "any"},
      {"join", "sep: string, arr: array", "string"},
      {"lines", "arr: array", "string"},
      {"flattenArrays", "arr: array", "array"},
      {"reverse", "arrs: array", "array"},
      {"sort", "arr: array, keyF: function = null", "array"},
      {"uniq", "arr: array, keyF: function = null", "array"},
      {"all", "arr: array", "boolean"},
      {"any", "arr: array", "boolean"},
      {"set", "arr: array, keyF: function = null", "array"},
      {"setInter", "a: array, b: array, keyF: function = null", "array"},
      {"setUnion", "a: array, b: array, keyF: function = null", "array"},
      {"setDiff", "a: array, b: array, keyF: function = null", "array"},
      {"setMember", "x, arr: array, keyF: function = null", "boolean"},
      {"base64", "input", "string"},
      {"base64DecodeBytes", "str: string", "any"},
      {"base64Decode", "str: string", "any"},
      {"md5", "s", "string"},
      {"mergePatch", "target, patch", "any"},
      {"trace", "str: string, rest", "any"},
      {"abs", "n: number", "number"},
      {"sign", "n: number", "number"},
      {"max", "a: number, b: number", "number"},
      {"min", "a: number, b: number", "number"},
      {"mod", "a: number, b: number", "number"},
      {"pow", "x: number, n: number", "number"},
      {"exp", "x: number", "number"},
      {"log", "x: number", "number"},
      {"exponent", "x: number", "number"},
      {"mantissa", "x: number", "number"},
      {"floor", "x: number", "number"},
      {"ceil", "x: number", "number"},
      {"sqrt", "x: number", "number"},
      {"sin", "x: number", "number"},
      {"cos", "x: number", "number"},
      {"tan", "x: number", "number"},
      {"asin", "x: number", "number"},
      {"acos", "x: number", "number"},
      {"atan", "x: number", "number"},
      {"round", "x: number", "number"},
  };
  // Ties the list to the constant at compile time. With fewer rows than the constant the loop
  // below would read past the end of want, and with more the surplus would go untested.
  static_assert(std::size(want) == kOriginalStdLibEntries);
  const auto table = StdLibTable();
  // Stops the test before the loop can index past a short table. The comparison is strict, so at
  // least one added entry has to follow the original ones.
  ASSERT_GT(table.size(), kOriginalStdLibEntries);
  for (std::size_t i = 0; i < kOriginalStdLibEntries; ++i) {
    SCOPED_TRACE(want[i].name);
    // The message counts from one: trace, at index 91, is reported as entry 92.
    EXPECT_EQ(table[i].name, want[i].name) << "entry " << i + 1;
    EXPECT_EQ(ParamsText(table[i].params), want[i].params);
    EXPECT_EQ(ResultText(table[i].result), want[i].result);
  }
}

TEST(StdLibTableTest, NamesAreUniqueIdentifiers) {
  // regex_match must consume the whole name, so an empty name, a leading digit or a dot fails.
  const std::regex ident("[A-Za-z_][A-Za-z0-9_]*");
  std::set<std::string_view> seen;
  for (const StdFunctionEntry& e : StdLibTable()) {
    EXPECT_TRUE(std::regex_match(std::string(e.name), ident)) << e.name;
    // insert reports false in second when the name was already present. A duplicate would
    // otherwise stay hidden, because Find stops at the first match.
    EXPECT_TRUE(seen.insert(e.name).second) << "duplicate " << e.name;
  }
}

// Type names feed the value model, which reads an unknown name as any without
// a word; every optional parameter comes after the required ones, so that a
// call may leave out exactly the trailing ones.
TEST(StdLibTableTest, SignaturesAreWellFormed) {
  // The empty name stands for an unspecified type. The word "any" is absent on purpose of the
  // notation: it is what ResultText prints, so a table entry that stores it literally fails here.
  const std::set<std::string_view> types = {"", "string", "number", "boolean", "array", "object", "function", "null"};
  for (const StdFunctionEntry& e : StdLibTable()) {
    SCOPED_TRACE(e.name);
    EXPECT_TRUE(types.contains(e.result)) << e.result;
    // Both the name set and the flag start afresh for each function, since parameter names need to
    // be unique only within one signature.
    std::set<std::string_view> names;
    bool optional = false;
    for (const StdParamEntry& p : e.params) {
      EXPECT_TRUE(types.contains(p.type)) << p.name << ": " << p.type;
      EXPECT_TRUE(names.insert(p.name).second) << "duplicate parameter " << p.name;
      if (p.defaultKind == StdDefault::kNone) {
        // Once a default has been seen, a required parameter fails. For get, the defaults on
        // default and inc_hidden follow o and f, which passes; a required parameter after
        // inc_hidden would not.
        EXPECT_FALSE(optional) << p.name << " is required after an optional parameter";
      } else {
        optional = true;
      }
      // ParamsText ignores defaultString for the other kinds, so stray text there would go
      // unnoticed by the signature comparisons. An empty string remains valid for kString itself.
      if (p.defaultKind != StdDefault::kString) {
        EXPECT_TRUE(p.defaultString.empty()) << p.name;
      }
    }
  }
}

// foldl's function parameter is the only one with a comment line.
TEST(StdLibTableTest, OnlyFoldlCarriesAParameterComment) {
  for (const StdFunctionEntry& e : StdLibTable()) {
    for (std::size_t i = 0; i < e.params.size(); ++i) {
      // Index 0 is the function parameter. The remaining parameters of foldl, and those of every
      // other entry including foldr, must have an empty comment.
      const bool foldlFunc = e.name == "foldl" && i == 0;
      EXPECT_EQ(e.params[i].comment, foldlFunc ? "function(agg, x) -> agg" : "") << e.name << " " << e.params[i].name;
    }
  }
}

// The first 92 original entries carry the reference's text without its
// version markers; the numeric ones from abs on carry none.
TEST(StdLibTableTest, OriginalDocumentation) {
  const auto table = StdLibTable();
  // A count, not an index: entry 91 is the last with text and entry 92 the first without. The two
  // assertions pin that boundary by name, so a shifted table stops here instead of producing a run
  // of misleading mismatches.
  constexpr std::size_t kDocumented = 92;
  ASSERT_EQ(table[kDocumented - 1].name, "trace");
  ASSERT_EQ(table[kDocumented].name, "abs");
  for (std::size_t i = 0; i < kOriginalStdLibEntries; ++i) {
    SCOPED_TRACE(table[i].name);
    // The equality works in both directions: text must be present below the boundary and absent
    // from it onwards.
    EXPECT_EQ(table[i].doc.empty(), i >= kDocumented);
    EXPECT_EQ(table[i].doc.find("Available since"), std::string_view::npos);
  }

  // Rows are looked up by name, so their order is free. The line feeds inside some prefixes are
  // part of the check and pin where the text breaks its lines.
  const struct {
    std::string_view name;
    std::string_view begins;
  } starts[] = {
      {"thisFile", "Note that this is a field."},
      {"extVar", "If an external variable with the given name was defined, return its string value."},
      {"get", "Returns the object's field if it exists or default value otherwise."},
      {"isObject", "Returns a boolean: `true` if `x` is an object"},
      {"sort", "Sorts the array using the <= operator.\n"},
      {"manifestJsonMinified", "Convert the given object to a minified JSON form. Under the covers,\n"
                               "it calls `std.manifestJsonEx(value, '', '', ':')`:"},
  };
  for (const auto& s : starts) {
    const StdFunctionEntry* e = Find(s.name);
    // An assertion, because the next line dereferences the pointer.
    ASSERT_NE(e, nullptr) << s.name;
    EXPECT_TRUE(e->doc.starts_with(s.begins)) << s.name << ":\n" << e->doc;
  }
  // Compared as a whole, which also catches surplus text at the end that the prefix checks above
  // would let through.
  EXPECT_EQ(Find("reverse")->doc, "Reverses an array.");
}

// Markdown that an editor renders: fenced blocks closed, no stray blank edges,
// nothing left of the web page the texts come from.
TEST(StdLibTableTest, DocumentationIsCleanMarkdown) {
  for (const StdFunctionEntry& e : StdLibTable()) {
    // The numeric entries have no text, and front() and back() need a non-empty view.
    if (e.doc.empty()) continue;
    SCOPED_TRACE(e.name);
    std::size_t fences = 0;
    // Each hit moves the search on by three characters, so fences never overlap. One complete
    // block gives two hits; an odd total means that a block was left open and would swallow the
    // text after it.
    for (std::size_t at = 0; (at = e.doc.find("```", at)) != std::string_view::npos; at += 3) ++fences;
    EXPECT_EQ(fences % 2, 0u);
    // The cast is needed because isspace is undefined for negative values, which bytes outside
    // ASCII have where char is signed.
    EXPECT_FALSE(std::isspace(static_cast<unsigned char>(e.doc.front())));
    EXPECT_FALSE(std::isspace(static_cast<unsigned char>(e.doc.back())));
    EXPECT_EQ(e.doc.find('\r'), std::string_view::npos);
    // Two line feeds make one blank line, which is allowed; three would make two blank lines in a
    // row.
    EXPECT_EQ(e.doc.find("\n\n\n"), std::string_view::npos);
    EXPECT_EQ(e.doc.find("your browser"), std::string_view::npos);
  }
}

// Compared byte for byte, including the blank line at its end, by both tests of the added entries.
// The wording here and in the table therefore has to change together.
constexpr std::string_view kLibraryOnly =
    "Part of the standard library of Jsonnet 0.18.0, but not described in its reference.\n\n";

// Every entry after the original ones says first since when the library has it:
// the version of the reference, or, for what no reference describes, the
// library version it was taken from (which must then really have it).
TEST(StdLibTableTest, AddedEntriesBeginWithTheirVersion) {
  const auto table = StdLibTable();
  const auto library = StdLibraryFieldNames();
  // The pattern has to match the entire first paragraph: "Available since version 0.20.0." passes,
  // while a version of only two numbers or further words on that line fail.
  const std::regex versionLine("Available since version [0-9]+\\.[0-9]+\\.[0-9]+\\.");
  for (std::size_t i = kOriginalStdLibEntries; i < table.size(); ++i) {
    SCOPED_TRACE(table[i].name);
    const std::string doc(table[i].doc);
    if (table[i].doc.starts_with(kLibraryOnly)) {
      // Strictly longer than the notice, so that some description follows it.
      EXPECT_GT(doc.size(), kLibraryOnly.size());
      // binary_search needs ascending byte order, which LibraryFieldNamesMatchTheLinkedLibrary
      // verifies for this list.
      EXPECT_TRUE(std::ranges::binary_search(library, table[i].name));
    } else {
      // The version line ends at the first blank line. For "Available since version 0.21.0." end
      // is 31, so the text has to be longer than 33 characters to hold a description after the two
      // line feeds.
      const std::size_t end = doc.find("\n\n");
      ASSERT_NE(end, std::string::npos) << doc;
      EXPECT_TRUE(std::regex_match(doc.substr(0, end), versionLine)) << doc;
      EXPECT_GT(doc.size(), end + 2);
    }
  }
}

// The added entries are searched by name, as their order among themselves is not fixed here. Only
// their place behind the original block is checked.
TEST(StdLibTableTest, AddedEntries) {
  const struct {
    std::string_view name;
    std::string_view params;
    std::string_view result;
    std::string_view version;  // "" when no reference describes it
  } cases[] = {
      {"objectKeysValues", "o: object", "array", "0.20.0"},
      {"objectRemoveKey", "obj: object, key: string", "object", "0.21.0"},
      {"trim", "str: string", "string", "0.21.0"},
      {"sum", "arr: array", "number", "0.20.0"},
      {"contains", "arr: array, elem", "boolean", "0.21.0"},
      {"isEmpty", "str: string", "boolean", "0.20.0"},
      {"sha256", "s", "string", "0.21.0"},
      {"xor", "x: boolean, y: boolean", "boolean", "0.20.0"},
      {"atan2", "y: number, x: number", "number", "0.21.0"},
      {"pi", "", "number", "0.21.0"},
      {"manifestJson", "value", "string", "0.10.0"},
      {"minArray", "arr: array, keyF: function = null, onEmpty = null", "any", "0.21.0"},
      {"isNull", "x", "boolean", "0.22.0"},
      {"objectHasEx", "obj: object, f: string, inc_hidden: boolean", "boolean", ""},
      {"native", "name: string", "any", ""},
      {"manifestToml", "value", "string", ""},
  };
  const auto table = StdLibTable();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The search runs over the named local table, so the iterator can be compared with its end and
    // subtracted from its begin below.
    const auto it = std::ranges::find(table, c.name, &StdFunctionEntry::name);
    ASSERT_NE(it, table.end());
    // The difference is the entry's index and is signed, hence the cast of the constant.
    EXPECT_GE(it - table.begin(), static_cast<std::ptrdiff_t>(kOriginalStdLibEntries));
    EXPECT_EQ(ParamsText(it->params), c.params);
    EXPECT_EQ(ResultText(it->result), c.result);
    // For trim this gives the version sentence with 0.21.0 and a blank line; an empty version
    // selects the notice for undescribed fields instead.
    const std::string first = c.version.empty() ? std::string(kLibraryOnly)
                                                : "Available since version " + std::string(c.version) + ".\n\n";
    EXPECT_TRUE(it->doc.starts_with(first)) << it->doc;
  }
  // The escapes of escapeStringXml are shown as written, not as a web page shows them.
  EXPECT_NE(Find("escapeStringXml")->doc.find(R"("<": "&lt;")"), std::string_view::npos);
}

// The fields of `std` in the Jsonnet library this program links.
std::vector<std::string> LinkedLibraryFields() {
  // The output buffer belongs to this VM: it is copied into text, released through jsonnet_realloc
  // with size zero, and only then is the VM destroyed.
  JsonnetVm* vm = jsonnet_make();
  // Without string output the result would be a quoted JSON string with escaped line feeds, and
  // the splitting below would find no separate names.
  jsonnet_string_output(vm, 1);
  int failed = 0;
  // objectFieldsAll includes hidden fields, which objectFields would leave out. When evaluation
  // fails, the returned text is the error message, which the expectation below prints.
  char* out = jsonnet_evaluate_snippet(vm, "fields", "std.lines(std.objectFieldsAll(std))", &failed);
  std::string text = out ? out : "";
  jsonnet_realloc(vm, out, 0);
  jsonnet_destroy(vm);
  // An ASSERT macro returns without a value and so cannot be used in this function; after a
  // failure it carries on and returns what it could split.
  EXPECT_EQ(failed, 0) << text;
  // One name per line, then the line feed that string output adds.
  std::vector<std::string> names;
  // Text after the last line feed is not collected. For "a\nb\n\n" the loop yields "a", "b" and an
  // empty string, and that last one is removed below.
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    names.push_back(text.substr(at, end - at));
  }
  if (names.empty() || !names.back().empty()) {
    ADD_FAILURE() << "no final line feed: " << text;
  } else {
    names.pop_back();
  }
  return names;
}

TEST(StdLibTableTest, LibraryFieldNamesMatchTheLinkedLibrary) {
  std::vector<std::string> want;
  // Names starting with two underscores are left out of the expected list. Moving is fine because
  // the temporary vector lives until the loop ends and is not used again.
  for (std::string& name : LinkedLibraryFields())
    if (!name.starts_with("__")) want.push_back(std::move(name));
  std::ranges::sort(want);  // byte order
  // Keeps an empty result from the library from matching an equally empty list.
  ASSERT_FALSE(want.empty());
  // The iterators come from two separate calls, so both must refer to the same storage.
  const std::vector<std::string> got(StdLibraryFieldNames().begin(), StdLibraryFieldNames().end());
  EXPECT_EQ(got, want);
}

// Whatever the library has, the catalogue describes: no field of `std` is left
// without a signature.
TEST(StdLibTableTest, CatalogueCoversTheLibrary) {
  // Checked in one direction only: the catalogue may also describe functions that the linked
  // library does not have.
  for (std::string_view name : StdLibraryFieldNames()) EXPECT_NE(Find(name), nullptr) << name;
}

}  // namespace
}  // namespace quorvex::analysis
