// Completion over parsed texts: the four contexts, the word typed before the
// cursor and the edits that replace it, the detail and kind of items, and
// the snippet rule. Import paths read a scratch directory.
#include "features/completion.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "analysis/inference.hpp"
#include "analysis/stdlib.hpp"
#include "common/temp_dir.hpp"
#include "evaluation/root_fs.hpp"
#include "features/stdlib_completion.hpp"
#include "fixture.hpp"

namespace quorvex::features {
namespace {

using analysis::ValueType;
using nlohmann::json;
using testing::Mark;
using testing::ResolverOf;

// The items as JSON, as the client receives them.
json Items(const protocol::CompletionList& list) {
  // Comparing JSON instead of the structs makes an absent key count: the entry of a parameter, for
  // one, has to come without `detail` and `insertText`, not with empty ones.
  json j = list;
  EXPECT_EQ(j["isIncomplete"], false);
  return j["items"];
}

// The 1-based line `line` of `text`.
std::string LineOf(std::string_view text, int line) {
  std::size_t begin = 0;
  for (int i = 1; i < line && begin != std::string_view::npos; ++i) {
    begin = text.find('\n', begin);
    if (begin != std::string_view::npos) ++begin;
  }
  if (begin == std::string_view::npos) return {};
  return std::string(text.substr(begin, text.find('\n', begin) - begin));
}

// Completion in `marked`, whose "<|>" stands where the cursor is, over the
// tree of that text. A "." trigger (or `dotTyped` without one) is a dot the
// user has just typed at the cursor: the text has it and the cursor stands
// after it; the text then does not parse, and its tree has the member after
// the dot missing.
json Complete(std::string_view marked, std::string_view trigger = "", bool dotTyped = false,
              const ImportBases& bases = {}, bool insertReplace = false) {
  auto doc = Mark(marked);
  if (trigger == "." || dotTyped) {
    std::size_t at = 0;
    for (int line = 1; line < doc.cursor.line; ++line) at = doc.text.find('\n', at) + 1;
    doc.text.insert(at + static_cast<std::size_t>(doc.cursor.column - 1), ".");
    doc.cursor.column += 1;
  }
  auto resolver = testing::ResolverOfTree(syntax::Parse("main.jsonnet", doc.text));
  const std::string line = LineOf(doc.text, doc.cursor.line);
  return Items(Completion(*resolver, doc.cursor, {trigger, line, insertReplace}, bases));
}

TEST(CompletionTest, FieldsAfterADot) {
  const char* text = "local o = { a: 1, b:: 'x', 'c-d': true, local l = 2, f(p, q=1):: p, o: {},\n"
                     "  // Documented.\n  s: \"it's \\\"q\\\"\", n: 1 + 1 };\no<|>";
  const json expected = json::parse(R"J([
    {"label": "a", "insertText": "a", "detail": "number(1)", "kind": 6},
    {"label": "b", "insertText": "b", "detail": "string(\"x\")", "kind": 6},
    {"label": "c-d", "insertText": "[\"c-d\"]", "detail": "boolean", "kind": 6, "filterText": ".c-d",
     "textEdit": {"range": {"start": {"line": 3, "character": 1}, "end": {"line": 3, "character": 2}},
                  "newText": "[\"c-d\"]"}},
    {"label": "f", "insertText": "f", "detail": "function(p, q=null)", "kind": 3},
    {"label": "o", "insertText": "o", "detail": "object", "kind": 22},
    {"label": "s", "insertText": "s", "detail": "string(\"it's \\\"q\\\"\")", "kind": 6,
     "documentation": "// Documented."},
    {"label": "n", "insertText": "n", "detail": "any", "kind": 6}
  ])J");
  // The dot typed makes a dot request, whether it triggered the request or
  // the client asked later.
  EXPECT_EQ(Complete(text, "."), expected);
  EXPECT_EQ(Complete(text, "", true), expected);
}

TEST(CompletionTest, AfterStdTheStandardLibrary) {
  // Complete has to run before StdLibCompletionItems is read below, because the ResolverOf call
  // inside it is what runs InitCompletionItems.
  const json items = Complete("std<|>", ".");
  ASSERT_EQ(items.size(), analysis::StdLibFunctions().size());
  ASSERT_EQ(items, json(StdLibCompletionItems()));
  // The checks on `length` sit behind an `if`; without this flag they would be skipped silently
  // should the item be gone.
  bool sawLength = false;
  for (const json& item : items) {
    EXPECT_EQ(item["kind"], 3);
    EXPECT_EQ(item["documentation"]["kind"], "markdown");
    if (item["label"] == "length") {
      sawLength = true;
      EXPECT_EQ(item["detail"], "length(x) -> number");
      EXPECT_FALSE(item["documentation"]["value"].get<std::string>().empty());
    }
  }
  EXPECT_TRUE(sawLength);
  // A local that holds `std` is the standard library too.
  EXPECT_EQ(Complete("local s = std; s<|>", ".").size(), items.size());
}

// A protocol range on one line, 0-based, as JSON.
json Span(int line, int begin, int end) {
  return {{"start", {{"line", line}, {"character", begin}}}, {"end", {{"line", line}, {"character", end}}}};
}

// The labels of a list, in order.
json Labels(const json& items) {
  json out = json::array();
  for (const json& item : items) out.push_back(item["label"]);
  return out;
}

// A word typed before the cursor: the items are those the word's start
// gives, all of them (the client filters), each with an edit that replaces
// the word up to the cursor; for a client that takes both, the replacement
// goes on to the word's end.
TEST(CompletionTest, AWordTypedIsReplacedByTheItem) {
  struct Case {
    const char* name;
    const char* text;
    std::size_t typed;  // bytes of the word before the cursor
    const char* label;  // an item the list must have, with this edit
    json edit;
    bool insertReplace = false;
  } cases[] = {
      {"a function of std", "{a: std.fo<|>}", 2, "format", {{"range", Span(0, 8, 10)}, {"newText", "format"}}},
      {"a field of a local", "local o = {alpha: 1, beta: 2}; o.al<|>", 2, "alpha",
       {{"range", Span(0, 33, 35)}, {"newText", "alpha"}}},
      {"a variable in an array", "local one = 1, two = 2; [one<|>, two]", 3, "two",
       {{"range", Span(0, 25, 28)}, {"newText", "two"}}},
      {"a field of self", "{ foo: 1, bar: self.fo<|> }", 2, "foo", {{"range", Span(0, 20, 22)}, {"newText", "foo"}}},
      {"a field of super", "{ foo: 1 } + { bar: super.fo<|> }", 2, "foo",
       {{"range", Span(0, 26, 28)}, {"newText", "foo"}}},
      {"a dot after a line break", "local o = { a: { bc: 1 } };\no.a\n  .b<|>", 1, "bc",
       {{"range", Span(2, 3, 4)}, {"newText", "bc"}}},
      {"inside the word", "local o = {alpha: 1}; o.al<|>pha", 2, "alpha",
       {{"range", Span(0, 24, 26)}, {"newText", "alpha"}}},
      {"inside the word, for a client that replaces it", "local o = {alpha: 1}; o.al<|>pha", 2, "alpha",
       {{"newText", "alpha"}, {"insert", Span(0, 24, 26)}, {"replace", Span(0, 24, 29)}}, true},
      // Inserted as an index, it takes the dot's place.
      {"a field named with a dash", "local o = {'b-c': 1}; o.b<|>", 1, "b-c",
       {{"range", Span(0, 23, 25)}, {"newText", "[\"b-c\"]"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json items = Complete(c.text, "", false, {}, c.insertReplace);
    ASSERT_TRUE(items.is_array()) << items.dump();
    std::string atStart = c.text;
    const std::size_t cursor = atStart.find("<|>");
    atStart.erase(cursor, 3);
    atStart.insert(cursor - c.typed, "<|>");
    EXPECT_EQ(Labels(items), Labels(Complete(atStart)));
    bool found = false;
    for (const json& item : items) {
      EXPECT_TRUE(item.contains("textEdit")) << item.dump();
      if (item["label"] != c.label) continue;
      found = true;
      EXPECT_EQ(item["textEdit"], c.edit);
    }
    EXPECT_TRUE(found) << "no item " << c.label << " in " << Labels(items).dump();
  }
  // The whole standard library after "std.fo": the client filters.
  EXPECT_EQ(Complete("{a: std.fo<|>}").size(), analysis::StdLibFunctions().size());
  // Nothing typed yet: no edit, the insert text as it is.
  for (const json& item : Complete("local one = 1, two = 2; [<|>one, two]")) EXPECT_FALSE(item.contains("textEdit"));
  // A number is no word: the variables, without edits.
  for (const json& item : Complete("local one = 1; [12<|>]")) EXPECT_FALSE(item.contains("textEdit"));
}

// A dot or slash request that finds nothing must not fall back to the variables in scope: `n` and
// `a` are both visible in their texts, and the answer is still an empty array.
TEST(CompletionTest, EmptyAnswers) {
  struct Case {
    const char* name;
    const char* text;
    const char* trigger;
  } cases[] = {
      {"dot after a number", "local n = 5; n<|>", "."},
      {"dot after an unknown value", "function(x) x<|>", "."},
      {"dot where no node is", "{}\n\n<|>", "."},
      {"slash outside an import", "local a = 1; a<|>", "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Complete(c.text, c.trigger), json::array());
  }
}

// Texts that do not parse, completed from their own tree: a member missing
// after a dot, the arguments of a call left open, an operator without its
// right operand, the pieces of text that did not parse.
TEST(CompletionTest, InTextsThatDoNotParse) {
  const std::string lib = "local lib = { greet(name):: 'hi ' + name, size: 3, sub: { deep: 1 } };\n"
                          "local f(a, b) = a;\n";
  const json fields = json::parse(R"(["greet", "size", "sub"])");
  const json variables = json::parse(R"(["f", "lib", "std"])");
  struct Case {
    const char* name;
    std::string text;
    json labels;       // every label, in order
    bool some = false;  // only some of them, in order
  } cases[] = {
      {"a field missing after the dot, the next field broken",
       lib + "{\n  a: lib.<|>\n  b: lib.size +,\n}", fields},
      {"at the end of the text", lib + "lib.<|>", fields},
      {"self in a broken object", "{ x: self.<|>, y: 1 }", json::parse(R"(["x", "y"])")},
      {"super in a broken object", "local base = { p: 1 };\nbase + { x: super.<|>, y: 1 }", json::parse(R"(["p"])")},
      {"super at the end of the text", "local base = { p: 1 };\nbase + { x: super.<|>", json::parse(R"(["p"])")},
      {"in an argument of a call left open", lib + "f(lib.<|>", fields},
      {"in a later argument of a call left open", lib + "f(1, lib.<|>", fields},
      {"a member chain ending in a dot, in a call", lib + "f(1, lib.sub.<|>", json::parse(R"(["deep"])")},
      {"a member chain ending in a dot, the call closed", lib + "f(lib.sub.<|>, 2)", json::parse(R"(["deep"])")},
      {"in a call left open before the next field", lib + "{\n  a: std.join(',', lib.<|>\n  b: 1,\n}", fields},
      {"inside what did not parse", lib + "[1 lib.<|>]", fields},
      {"after an unfinished operator", lib + "lib.size + <|>", variables, true},
      {"after an unfinished operator before the next field", lib + "{\n  a: lib.size + <|>,\n  b: 1,\n}", variables,
       true},
      {"after a comma of a call left open", lib + "f(1, <|>", variables, true},
      {"a word typed after a dot", lib + "f(lib.gr<|>", fields},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto doc = Mark(c.text);
    auto resolver = testing::BrokenResolverOf(doc.text);
    ASSERT_NE(resolver, nullptr);
    const std::string line = LineOf(doc.text, doc.cursor.line);
    const json labels = Labels(Items(Completion(*resolver, doc.cursor, {"", line, false}, {})));
    if (!c.some) {
      EXPECT_EQ(labels, c.labels);
      continue;
    }
    json kept = json::array();
    for (const json& l : labels) {
      if (std::find(c.labels.begin(), c.labels.end(), l) != c.labels.end()) kept.push_back(l);
    }
    EXPECT_EQ(kept, c.labels) << labels.dump();
  }
}

// Fields of the left side of `+` that the right side has not written yet are offered: with `{ a:
// 1, b: 2 }` and `a: 3` written, only `b` remains. `$1` is where the value is typed and `$0` where
// the cursor ends, and `insertTextFormat` 2 marks the text as a snippet. `base { }` is Jsonnet's
// short form of `base + { }` and behaves alike. Hidden fields are not offered here, unlike after a
// dot, and a computed name such as `[k]` does not count as written even when its value is known.
TEST(CompletionTest, SnippetsForTheMissingFieldsOfAnExtendedObject) {
  struct Case {
    const char* name;
    const char* text;
    json items;  // null: the variables are offered instead
  } cases[] = {
      {"one missing", "local base = { a: 1, b: 2 }; base + { a: 3, <|> }",
       json::parse(R"([{"label": "b", "insertText": "b: $1,$0", "insertTextFormat": 2, "kind": 5,
                        "detail": "number"}])")},
      {"all written", "local base = { a: 1, b: 2 }; base + { a: 3, b: 4, <|> }", json::array()},
      {"hidden and quoted names", "local base = { h:: 1, 'x-y': 'v',\n // doc\n z: {} }; base { <|> }",
       json::parse(R"([{"label": "x-y", "insertText": "[\"x-y\"]: $1,$0", "insertTextFormat": 2, "kind": 5,
                        "detail": "string"},
                       {"label": "z", "insertText": "z: $1,$0", "insertTextFormat": 2, "kind": 5,
                        "detail": "object", "documentation": "// doc"}])")},
      {"computed names are not written ones", "local base = { a: 1 }; local k = 'a'; base + { [k]: 2, <|> }",
       json::parse(R"([{"label": "a", "insertText": "a: $1,$0", "insertTextFormat": 2, "kind": 5,
                        "detail": "number"}])")},
      {"unknown base", "function(base) base + { <|> }", nullptr},
      {"base without fields", "local base = {}; base + { <|> }", nullptr},
      {"inside the left operand", "local x = 1; { a: 1, <|> } + { b: 2 }", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json items = Complete(c.text);
    // Only variable items carry `sortText`, which tells them from snippets. The list must be
    // non-empty first, since the loop would accept an empty one.
    if (c.items.is_null()) {
      ASSERT_FALSE(items.empty());
      for (const json& item : items) EXPECT_TRUE(item.contains("sortText")) << item.dump();
    } else {
      EXPECT_EQ(items, c.items);
    }
  }
}

// The sort text is two spaces, a group digit, `_` and the label, so group 0 is listed before group
// 1. The cursor is in the body of `f`: `x`, `p`, `std` and `self` fall in group 0, while `$` and
// `o`, the variable whose own value is being written, fall in group 1.
TEST(CompletionTest, VariablesInScopeWithSortText) {
  const json items = Complete("// Counts.\nlocal x = 1;\nlocal o = { f(p):: <|>p };\no");
  json byLabel;
  // Indexing by label would merge two items of the same name, which is why the count at the end is
  // taken from `items` and not from this object.
  for (const json& item : items) byLabel[item["label"].get<std::string>()] = item;
  EXPECT_EQ(byLabel["x"], json::parse(R"({"label": "x", "insertText": "x", "detail": "number", "kind": 6,
                                          "documentation": "// Counts.\n1", "sortText": "  0_x"})"));
  EXPECT_EQ(byLabel["p"], json::parse(R"({"label": "p", "kind": 6, "sortText": "  0_p"})"));
  EXPECT_EQ(byLabel["std"], json::parse(R"({"label": "std", "kind": 6, "sortText": "  0_std"})"));
  EXPECT_EQ(byLabel["self"]["kind"], 22);
  EXPECT_EQ(byLabel["self"]["sortText"], "  0_self");
  EXPECT_EQ(byLabel["$"]["sortText"], "  1_$");
  EXPECT_EQ(byLabel["o"]["sortText"], "  1_o");
  EXPECT_EQ(items.size(), 6u);
}

// The root of each text is turned into a value, so the `local` cases show what the whole
// expression yields. A number keeps its spelling (`1e3`, not 1000), a string is shown in double
// quotes with its tab as `\t`, and a documented local gives the bare type without the value.
TEST(CompletionTest, DetailOfAValue) {
  struct Case {
    const char* name;
    const char* expr;
    const char* detail;
  } cases[] = {
      {"function", "function(a, b /*: string */=1) a", "function(a, b: string=null)"},
      {"string literal quoted", "'tab\\there'", "string(\"tab\\there\")"},
      {"number as written", "1e3", "number(1e3)"},
      {"documented string", "// doc\nlocal s = 'x'; s", "string"},
      {"documented number", "local /* doc */ n = 5; n", "number"},
      {"boolean", "true", "boolean"},
      {"unknown", "std.length([])", "any"},
      {"object", "{}", "object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto resolver = ResolverOf(c.expr);
    ASSERT_NE(resolver, nullptr);
    const auto* root = resolver->Document().Root();
    EXPECT_EQ(valueToDetail(analysis::NodeToValue(root, *resolver)), c.detail);
  }
}

TEST(CompletionTest, KindOfAType) {
  EXPECT_EQ(typeToCompletionKind(ValueType::kFunction), 3);
  EXPECT_EQ(typeToCompletionKind(ValueType::kObject), 22);
  for (ValueType t : {ValueType::kAny, ValueType::kArray, ValueType::kBoolean, ValueType::kNumber, ValueType::kString,
                      ValueType::kNull}) {
    EXPECT_EQ(typeToCompletionKind(t), 6);
  }
  // The cast gives a number that has no kind; the answer is 0, which LSP does not use, as its item
  // kinds start at 1.
  EXPECT_EQ(typeToCompletionKind(static_cast<ValueType>(8)), 0);
}

// Lays out a workspace `ws` with a directory `abs` beside it. A `lib` directory exists under the
// workspace, `bazel-bin`, `vendor` and `abs`, with some names repeated, so that merging and the
// order of the bases show in the result.
class ImportPathCompletionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("ws/lib/a.libsonnet", "{}");
    dir_.Mkdir("ws/lib/sub");
    // Expected in none of the lists below: names starting with a dot are not offered.
    dir_.Write("ws/lib/.hidden", "");
    dir_.Write("ws/top.jsonnet", "{}");
    dir_.Write("ws/bazel-bin/lib/a.libsonnet", "{}");
    dir_.Write("ws/bazel-bin/lib/b.jsonnet", "{}");
    dir_.Write("ws/vendor/lib/v.libsonnet", "{}");
    dir_.Write("abs/lib/c.libsonnet", "{}");
    dir_.Mkdir("abs/lib/sub");
  }
  json Labels(std::string_view marked, std::string_view trigger = "/") {
    // `bases` keeps only a pointer to this object, so it has to live until Complete returns.
    const evaluation::RootFS root(dir_.path() + "/ws");
    ImportBases bases;
    bases.root = &root;
    bases.searchPaths = searchPaths_;
    bases.jpaths = jpaths_;
    json out = json::array();
    // Since `out` is an array, the braced pair is appended as a two-element array such as `["sub",
    // 19]`; 17 is LSP's file kind and 19 its folder kind.
    for (const json& item : Complete(marked, trigger, false, bases)) out.push_back({item["label"], item["kind"]});
    return out;
  }

  // Must stay declared before `jpaths_`, whose initializer calls `dir_.path()`; members are
  // initialized in the order of declaration.
  testutil::TempDir dir_;
  std::vector<std::string> searchPaths_ = {"bazel-bin"};
  std::vector<std::string> jpaths_ = {"vendor", dir_.path() + "/abs", "../outside"};
};

TEST_F(ImportPathCompletionTest, EntriesOfEachBaseFirstMet) {
  // The workspace gives `a.libsonnet` and `sub`, `bazel-bin` adds `b.jsonnet` (its `a.libsonnet`
  // is already there), `vendor` adds `v.libsonnet`, and `abs` adds `c.libsonnet` but not its own
  // `sub`.
  const json expected = json::parse(R"([["a.libsonnet", 17], ["sub", 19], ["b.jsonnet", 17], ["v.libsonnet", 17],
                                        ["c.libsonnet", 17]])");
  EXPECT_EQ(Labels("import 'lib/<|>'"), expected);
  // The directory part of a path that names no directory; any trigger.
  EXPECT_EQ(Labels("import 'lib/a.li<|>'", ""), expected);
  // The dot request moves the cursor past the closing quote, and the path is still completed.
  EXPECT_EQ(Labels("import 'lib/./<|>'", "."), expected);
}

// `lib/sub` names a directory, so its own empty content is the answer, whereas the unfinished
// `lib/a.li` of the previous test is answered from `lib`.
TEST_F(ImportPathCompletionTest, RootAndOtherPaths) {
  EXPECT_EQ(Labels("import '<|>'"), json::parse(R"([["bazel-bin", 19], ["lib", 19], ["top.jsonnet", 17],
                                                    ["vendor", 19]])"));
  EXPECT_EQ(Labels("import 'nowhere/<|>'"), json::array());
  // An absolute path is the same file from every base.
  EXPECT_EQ(Labels("import '" + dir_.path() + "/abs/lib/<|>'"),
            json::parse(R"([["c.libsonnet", 17], ["sub", 19]])"));
  // importstr names files the same way.
  EXPECT_EQ(Labels("importstr 'lib/sub<|>'"), json::array());
  EXPECT_EQ(Labels("importstr 'lib/<|>'").size(), 5u);
}

// With no root set, the relative entries `vendor` and `../outside` have nothing to start from and
// add nothing. `sub` now comes from `abs`, as no earlier base has supplied it.
TEST_F(ImportPathCompletionTest, WithoutAWorkspaceOnlyAbsoluteBases) {
  ImportBases bases;
  bases.jpaths = jpaths_;
  json labels = json::array();
  for (const json& item : Complete("import 'lib/<|>'", "/", false, bases)) labels.push_back(item["label"]);
  EXPECT_EQ(labels, json::parse(R"(["c.libsonnet", "sub"])"));
}

}  // namespace
}  // namespace quorvex::features
