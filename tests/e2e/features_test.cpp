// The editor features through the real server: completion in its four
// contexts, hover, signature help, definition and document symbols, each
// answering from the tree of the text the request followed, and positions
// counted in UTF-16 units in both directions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "workspace_session.hpp"

namespace quorvex::e2e {
namespace {

using nlohmann::json;

// Each test opens a small text, asks the server for something at a position computed from that
// text, and compares the JSON answer with the expected one. Edits go through Type, which returns
// once diagnostics for the document have arrived, so the next request is asked of the edited text.
// CompleteAfterDot chains the two: open, insert a dot, complete behind it. Expected positions come
// from PositionAt and RangeOf over the same string the server got. ImportPathsTest builds on this
// fixture with a tree of directories and configured library paths.
class FeaturesTest : public WorkspaceSession {
 protected:
  // Types `typed` at the end of the document's `line`, `character` and waits
  // until the new version is parsed (or found not to parse).
  void Type(const std::string& name, int version, const json& at, const std::string& typed) {
    // Start and end are the same position, so the change replaces nothing and inserts `typed`.
    ChangeDoc(name, version, json::array({ChangeEvent(at["line"], at["character"], at["line"], at["character"], typed)}));
    ASSERT_FALSE(Published(name).is_null());
  }
  // A request without `trigger` carries no context at all, like completion asked for by hand; with
  // one, triggerKind 2 is the protocol's "trigger character".
  json Complete(const std::string& name, const json& position, const std::string& trigger = "") {
    json extra = json::object();
    if (!trigger.empty()) extra["context"] = {{"triggerKind", 2}, {"triggerCharacter", trigger}};
    json list = Ask("textDocument/completion", name, position, extra);
    // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function returning
    // json cannot do.
    EXPECT_EQ(list["isIncomplete"], false);
    return list["items"];
  }
  // Completion right after typing "." at the cursor of `marked`, whose text
  // does not parse once the dot is there: the tree of that text answers,
  // the member after the dot missing there.
  json CompleteAfterDot(const std::string& marked) {
    // For "std<|>" the position is character 3: the dot goes in there and completion is asked at
    // character 4.
    const Marked m = Mark(marked);
    OpenParsed("dot.jsonnet", m.text);
    Type("dot.jsonnet", 2, m.position, ".");
    json after = m.position;
    // The dot is one UTF-16 unit on the same line, so adding one to the character is enough.
    after["character"] = after["character"].get<int>() + 1;
    return Complete("dot.jsonnet", after, ".");
  }
  // Keys the items by label, for tests that do not care about their order. Items sharing a label
  // collapse into the last one, so the size of the result counts distinct labels.
  static json ByLabel(const json& items) {
    json out = json::object();
    for (const json& item : items) out[item["label"].get<std::string>()] = item;
    return out;
  }
};

TEST_F(FeaturesTest, CompletionOfTheStandardLibrary) {
  const json items = CompleteAfterDot("std<|>");
  // A lower bound, so a library that gains functions still passes; a fatal one, so an empty list
  // ends the test before the lookups by label.
  ASSERT_GT(items.size(), 100u);
  const json byLabel = ByLabel(items);
  // The detail ends in "-> type" where a result type is given, as for `length`, and stops at the
  // parameters otherwise, as for `get`. Parameters show their type after a colon and their default
  // after "=".
  EXPECT_EQ(byLabel["length"]["detail"], "length(x) -> number");
  EXPECT_EQ(byLabel["get"]["detail"], "get(o: object, f: string, default=null, inc_hidden=null)");
  for (const json& item : items) {
    // 3 is the protocol's kind for a function; every entry of the list must have it, constants
    // included.
    EXPECT_EQ(item["kind"], 3);
    EXPECT_EQ(item["documentation"]["kind"], "markdown");
  }
}

TEST_F(FeaturesTest, CompletionOfFieldsAfterADot) {
  const json items = CompleteAfterDot("local o = { a: 1, b:: 'x', 'c-d': true,\n  // Greets.\n  hi(name):: 'hi ' + name };\no<|>");
  // Hidden fields are listed like visible ones. `c-d` cannot follow a dot, so its edit replaces
  // the dot itself and `o.` becomes `o["c-d"]`; its filterText starts with the dot because clients
  // match it against the text being replaced. The whole array is compared, so the order counts
  // too.
  EXPECT_EQ(items, json::parse(R"J([
    {"label": "a", "insertText": "a", "detail": "number(1)", "kind": 6},
    {"label": "b", "insertText": "b", "detail": "string(\"x\")", "kind": 6},
    {"label": "c-d", "insertText": "[\"c-d\"]", "detail": "boolean", "kind": 6, "filterText": ".c-d",
     "textEdit": {"range": {"start": {"line": 3, "character": 1}, "end": {"line": 3, "character": 2}},
                  "newText": "[\"c-d\"]"}},
    {"label": "hi", "insertText": "hi", "detail": "function(name)", "kind": 3, "documentation": "// Greets."}
  ])J"));

  // After a value that is not an object, and a "/" outside an import: nothing.
  EXPECT_EQ(CompleteAfterDot("local n = 5;\nn<|>"), json::array());
  const Marked m = Mark("local n = 5;\nn<|>");
  OpenParsed("slash.jsonnet", m.text);
  // The slash is named in the request's context while the text holds none: the trigger character
  // decides the empty answer here.
  EXPECT_EQ(Complete("slash.jsonnet", m.position, "/"), json::array());
}

TEST_F(FeaturesTest, CompletionOfMissingFieldsAsSnippets) {
  Marked m = Mark("local base = { a: 1, b: 2 };\nbase + { a: 3, <|> }");
  OpenParsed("a.jsonnet", m.text);
  // `a` is written already, which leaves `b`. Format 2 marks a snippet: the cursor first stops at
  // $1, where the value goes, and ends at $0, behind the comma.
  EXPECT_EQ(Complete("a.jsonnet", m.position), json::parse(R"J([
    {"label": "b", "insertText": "b: $1,$0", "insertTextFormat": 2, "kind": 5, "detail": "number"}
  ])J"));

  // Every field written: an empty list, and no variables either.
  m = Mark("local base = { a: 1, b: 2 };\nbase + { a: 3, b: 4, <|> }");
  OpenParsed("b.jsonnet", m.text);
  EXPECT_EQ(Complete("b.jsonnet", m.position), json::array());

  // An extended object of unknown shape: the variables in scope.
  m = Mark("function(base) base + { <|> }");
  OpenParsed("c.jsonnet", m.text);
  EXPECT_EQ(ByLabel(Complete("c.jsonnet", m.position))["base"]["sortText"], "  0_base");
}

TEST_F(FeaturesTest, CompletionOfVariablesInScope) {
  // The cursor stands in the body of the method, where the outer local, the parameter and the
  // object's own names are all in scope.
  const Marked m = Mark("// How many.\nlocal x = 1;\n{\n  f(p):: <|>p,\n}");
  OpenParsed("a.jsonnet", m.text);
  const json byLabel = ByLabel(Complete("a.jsonnet", m.position));
  // The documentation joins the comment above the binding with its value. A parameter has neither
  // a known type nor a value, so `p` below comes without detail, insertText and documentation.
  EXPECT_EQ(byLabel["x"], json::parse(R"J({"label": "x", "insertText": "x", "detail": "number", "kind": 6,
                                          "documentation": "// How many.\n1", "sortText": "  0_x"})J"));
  EXPECT_EQ(byLabel["p"], json::parse(R"J({"label": "p", "kind": 6, "sortText": "  0_p"})J"));
  EXPECT_EQ(byLabel["std"], json::parse(R"J({"label": "std", "kind": 6, "sortText": "  0_std"})J"));
  // The "1_" in the sort key places `$` after the variables, whose keys hold "0_".
  EXPECT_EQ(byLabel["$"]["sortText"], "  1_$");
  EXPECT_EQ(byLabel["self"]["kind"], 22);
}

// Puts a `lib` directory in four places: the workspace root, bazel-bin, vendor and a directory
// outside the workspace. Nearly every entry has a name of its own, so an answer shows which place
// it came from; `a.libsonnet` is in two of them to test duplicates.
class ImportPathsTest : public FeaturesTest {
 protected:
  void SetUp() override {
    dir_.Write("lib/a.libsonnet", "{}");
    dir_.Mkdir("lib/sub");
    dir_.Write("lib/.hidden.libsonnet", "{}");
    dir_.Write("bazel-bin/lib/a.libsonnet", "{}");
    dir_.Write("bazel-bin/lib/gen.libsonnet", "{}");
    dir_.Write("vendor/lib/v.libsonnet", "{}");
    // The tree in the workspace exists before the base class sets up the session; the
    // configuration needs that session and so comes after.
    FeaturesTest::SetUp();
    // One library path is relative and is found below the workspace root, the other is the path of
    // a separate directory.
    p_->Notify("workspace/didChangeConfiguration", {{"settings", {{"jpaths", {"vendor", outside_.path()}}}}});
    // Written after the configuration is sent, so the entries expected from here did not exist
    // when the paths were set.
    outside_.Write("lib/o.libsonnet", "{}");
    outside_.Mkdir("lib/odir");
  }
  testutil::TempDir outside_;
};

TEST_F(ImportPathsTest, EntriesOfTheRootThenSearchPathsThenLibraryPaths) {
  const Marked m = Mark("local a = import 'lib/<|>';\na");
  OpenParsed("main.jsonnet", m.text);
  // The order is root, bazel-bin, vendor, outside directory. The second `a.libsonnet`, from
  // bazel-bin, is dropped since the root has that name, and the hidden file is left out. Kind 17
  // is a file, 19 a folder.
  EXPECT_EQ(Complete("main.jsonnet", m.position, "/"), json::parse(R"J([
    {"label": "a.libsonnet", "kind": 17}, {"label": "sub", "kind": 19},
    {"label": "gen.libsonnet", "kind": 17},
    {"label": "v.libsonnet", "kind": 17},
    {"label": "o.libsonnet", "kind": 17}, {"label": "odir", "kind": 19}
  ])J"));
}

TEST_F(FeaturesTest, HoverTextsAndRanges) {
  const std::string text =
      "local x = 5;\n"
      "// Adds.\n"
      "local add(a, b) = a + b;\n"
      "local o = {\n  // The answer.\n  k: 42,\n};\n"
      "[x, std.length([]), add(1, 2), o.k]\n";
  OpenParsed("a.jsonnet", text);
  // The array on the last line holds the uses; searching from here on skips the definitions of the
  // same names above.
  const std::size_t last = text.rfind("[x");
  struct Case {
    const char* name;
    std::size_t offset;
    std::string value;
    // The text the hover's range must span. For a member it is the whole access: with the cursor
    // on `k` the range covers `o.k`.
    std::string covered;
    bool prefix = false;
  } cases[] = {
      {"variable", last + 1, "number\n5", "x"},
      {"catalogue function", text.find("length"), "function(x) -> number\n", "std.length", true},
      {"documented function", text.rfind("add"), "function(a, b)\n// Adds.", "add"},
      {"documented field", text.rfind("k]"), "number\n// The answer.\n42", "o.k"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json hover = Ask("textDocument/hover", "a.jsonnet", PositionAt(text, c.offset));
    ASSERT_TRUE(hover.is_object()) << hover.dump();
    EXPECT_EQ(hover["contents"]["kind"], "plaintext");
    const std::string value = hover["contents"]["value"];
    if (c.prefix) {
      // rfind with position 0 can match at the start alone, which makes this a prefix test; the
      // catalogue's description after the signature is left open.
      EXPECT_EQ(value.rfind(c.value, 0), 0u) << value;
    } else {
      EXPECT_EQ(value, c.value);
    }
    // The range is where the cursor is, not where the value is written.
    const std::size_t at = text.find(c.covered, last);
    // The parentheses around the json keep the macro from splitting its braces at the commas.
    EXPECT_EQ(hover["range"], (json{{"start", PositionAt(text, at)}, {"end", PositionAt(text, at + c.covered.size())}}));
  }
  // Nothing under the cursor: no hover.
  EXPECT_TRUE(Ask("textDocument/hover", "a.jsonnet", {{"line", 20}, {"character", 0}}).is_null());
}

TEST_F(FeaturesTest, SignatureHelpWithTheActiveParameter) {
  Marked m = Mark("local f(a, b, c) = a;\nf(1, c=3, <|>)");
  OpenParsed("a.jsonnet", m.text);
  // `1` fills `a` and `c` is given by name, so the argument at the cursor goes to `b`, index 1,
  // though it is the third one written. The index is expected both in the signature and beside it.
  EXPECT_EQ(Ask("textDocument/signatureHelp", "a.jsonnet", m.position), json::parse(R"J({
    "signatures": [{"label": "f(a, b, c)", "parameters": [{"label": "a"}, {"label": "b"}, {"label": "c"}],
                    "activeParameter": 1}],
    "activeParameter": 1
  })J"));
  m = Mark("local f(a, b, c) = a;\nf(1, 2, 3, <|>)");
  OpenParsed("b.jsonnet", m.text);
  const json all = Ask("textDocument/signatureHelp", "b.jsonnet", m.position);
  EXPECT_EQ(all["signatures"][0]["label"], "f(a, b, c)");
  // A fourth argument: past the parameters, none is active.
  EXPECT_EQ(all["activeParameter"], 3);
}

TEST_F(FeaturesTest, SignatureHelpWhileTyping) {
  // Each keystroke of `f(1, [2]` in turn, asked right after it: the help
  // stays, though the text no longer parses after the "(".
  const std::string head = "local f(a, b) = a;\n";
  OpenParsed("t.jsonnet", head + "f");
  const std::string typed = "(1, [2]";
  // One entry for each prefix of `typed`: "(" and "(1" are in the first argument, the comma moves
  // on to the second, and the bracketed list stays there.
  const int expected[] = {0, 0, 1, 1, 1, 1, 1};
  std::string text = head + "f";
  for (std::size_t i = 0; i < typed.size(); ++i) {
    SCOPED_TRACE(typed.substr(0, i + 1));
    // Version 2 is the first change. The position is the end of `text` before this character is
    // added; `text` grows right after, to match the server's copy for the request and the next
    // round.
    Type("t.jsonnet", static_cast<int>(i) + 2, PositionAt(text, text.size()), typed.substr(i, 1));
    text += typed[i];
    const json help = Ask("textDocument/signatureHelp", "t.jsonnet", PositionAt(text, text.size()));
    ASSERT_EQ(help["signatures"].size(), 1u) << help.dump();
    EXPECT_EQ(help["signatures"][0]["label"], "f(a, b)");
    // An activeParameter left out counts as 0, the protocol's default.
    EXPECT_EQ(help.value("activeParameter", 0), expected[i]);
  }
}

TEST_F(FeaturesTest, CompletionAfterSelfAndSuper) {
  // `self` sees the merged object: `x` from the base, `y`, and `z`, the very field being written.
  const json self = ByLabel(CompleteAfterDot("local base = { x: 1 };\nbase + {\n  y: 2,\n  z: self<|>,\n}"));
  EXPECT_EQ(self.size(), 3u) << self.dump();
  EXPECT_TRUE(self.contains("x") && self.contains("y") && self.contains("z"));
  // `super.` alone never parses: its tree has the member after it missing.
  const std::string before = "local base = { x: 1, w:: 'h' };\nbase + {\n  y: 1,\n}";
  OpenParsed("super.jsonnet", before);
  // Replaces the `1` of `y: 1` with "super.", all in one change. The six characters start at 5, so
  // the cursor is at 11.
  ChangeDoc("super.jsonnet", 2, json::array({ChangeEvent(2, 5, 2, 6, "super.")}));
  ASSERT_FALSE(Published("super.jsonnet").is_null());
  const json items = ByLabel(Complete("super.jsonnet", {{"line", 2}, {"character", 11}}, "."));
  // `super` sees the base alone: `x` and the hidden `w`, but not `y`.
  EXPECT_EQ(items.size(), 2u) << items.dump();
  EXPECT_EQ(items["w"]["detail"], "string(\"h\")");
  EXPECT_TRUE(items.contains("x"));
}

TEST_F(FeaturesTest, DefinitionInThisFileAndInAnImportedOne) {
  const std::string lib = "local h = '😀';\n{ x: 2, y: h }";
  dir_.Write("lib.libsonnet", lib);
  const std::string text = "local v = import 'lib.libsonnet';\nlocal f(p) = p;\n[v, v.y, f(1)]";
  OpenParsed("main.jsonnet", text);
  // The answer is the value behind the name, not its binding: `v` leads past its local and the
  // import to the object the library file evaluates to.
  json got = Ask("textDocument/definition", "main.jsonnet", PositionAt(text, text.rfind("v,")));
  EXPECT_EQ(got, json::array({{{"uri", Uri("lib.libsonnet")}, {"range", RangeOf(lib, "{ x: 2, y: h }")}}}));
  // Goes one step further: field `y` is `h`, whose value is the string literal.
  got = Ask("textDocument/definition", "main.jsonnet", PositionAt(text, text.find("v.y") + 2));
  EXPECT_EQ(got, json::array({{{"uri", Uri("lib.libsonnet")}, {"range", RangeOf(lib, "'😀'")}}}));
  // A use of a parameter without a default: the parameter itself.
  got = Ask("textDocument/definition", "main.jsonnet", PositionAt(text, text.find("= p") + 2));
  const std::size_t param = text.find("f(p)") + 2;
  EXPECT_EQ(got, json::array({{{"uri", Uri("main.jsonnet")},
                               {"range", {{"start", PositionAt(text, param)}, {"end", PositionAt(text, param + 1)}}}}}));
  // The standard library has no place in any file.
  Marked m = Mark("std.le<|>ngth([])");
  OpenParsed("b.jsonnet", m.text);
  EXPECT_EQ(Ask("textDocument/definition", "b.jsonnet", m.position), json::array());

  // An unsaved buffer is answered under its own URI.
  p_->Notify("textDocument/didOpen", {{"textDocument", {{"uri", "untitled:Untitled-1"}, {"languageId", "jsonnet"},
                                                        {"version", 1}, {"text", "local a = 1;\na"}}}});
  ASSERT_FALSE(p_->ReadNotification("textDocument/publishDiagnostics").value_or(json()).is_null());
  const auto untitled = p_->Call(++id_, "textDocument/definition", {{"textDocument", {{"uri", "untitled:Untitled-1"}}},
                                                                    {"position", {{"line", 1}, {"character", 0}}}});
  ASSERT_TRUE(untitled);
  // Characters 10 to 11 are the `1` of `local a = 1;`.
  EXPECT_EQ((*untitled)["result"],
            json::array({{{"uri", "untitled:Untitled-1"},
                          {"range", {{"start", {{"line", 0}, {"character", 10}}}, {"end", {{"line", 0}, {"character", 11}}}}}}}));

  // Typing text that does not parse: its own tree answers.
  Type("main.jsonnet", 2, PositionAt(text, text.size()), " +");
  // The edit was made at the end of the text, so offsets taken from the old text still hold before
  // it.
  got = Ask("textDocument/definition", "main.jsonnet", PositionAt(text, text.rfind("v,")));
  EXPECT_EQ(got[0]["uri"], Uri("lib.libsonnet"));
}

// A document opened with a syntax error in one field answers everywhere
// else as it would without it, and signature help finds a call that never
// parsed: each from the tree of that very text, opened afresh.
TEST_F(FeaturesTest, EveryFeatureInADocumentOpenedWithASyntaxError) {
  const std::string text =
      "local lib = { greet(name):: 'hi ' + name, size: 3 };\n"
      "{\n"
      "  a: lib.greet('x'),\n"
      "  n: std.length([]),\n"
      "  z: 1,\n"
      "  b: lib.size +,\n"
      "}\n";
  OpenParsed("broken.jsonnet", text);
  // The argument `'x'` tells the call from the definition `greet(name)` on the first line.
  const std::size_t greet = text.find("greet('x')");
  const json hover = Ask("textDocument/hover", "broken.jsonnet", PositionAt(text, greet + 1));
  ASSERT_TRUE(hover.is_object()) << hover.dump();
  EXPECT_EQ(hover["contents"]["value"], "function(name)");
  EXPECT_EQ(hover["range"], RangeOf(text, "lib.greet"));
  // For a function the target is its body, not its name or parameters.
  EXPECT_EQ(Ask("textDocument/definition", "broken.jsonnet", PositionAt(text, greet + 1)),
            json::array({{{"uri", Uri("broken.jsonnet")}, {"range", RangeOf(text, "'hi ' + name")}}}));
  // The offset of `greet` is directly behind the dot of `lib.`. The name already written there
  // does not narrow the list, so `size` is offered too.
  const json items = Complete("broken.jsonnet", PositionAt(text, greet), ".");
  EXPECT_EQ(items.size(), 2u) << items.dump();
  EXPECT_EQ(ByLabel(items)["greet"]["detail"], "function(name)");
  const json length = Ask("textDocument/hover", "broken.jsonnet", PositionAt(text, text.find("length") + 1));
  ASSERT_TRUE(length.is_object()) << length.dump();
  EXPECT_EQ(length["contents"]["value"].get<std::string>().rfind("function(x) -> number", 0), 0u);
  const json symbols = Request("textDocument/documentSymbol", {{"textDocument", {{"uri", Uri("broken.jsonnet")}}}});
  // The one symbol is the local `lib`; the object's fields do not count as symbols.
  EXPECT_EQ(symbols["result"].size(), 1u) << symbols.dump();
  const json folds = Request("textDocument/foldingRange", {{"textDocument", {{"uri", Uri("broken.jsonnet")}}}});
  EXPECT_EQ(folds["result"], json::parse(R"([{"startLine": 1, "endLine": 5}])")) << folds.dump();

  // A call whose second argument is unfinished, closed and left open at
  // the end of the text.
  for (const char* marked : {"local f(a, b) = a; f(1, 'x' + <|>)", "local f(a, b) = a; f(1, 'x' + <|>"}) {
    SCOPED_TRACE(marked);
    const Marked m = Mark(marked);
    OpenParsed("call.jsonnet", m.text);
    EXPECT_EQ(Ask("textDocument/signatureHelp", "call.jsonnet", m.position), json::parse(R"J({
      "signatures": [{"label": "f(a, b)", "parameters": [{"label": "a"}, {"label": "b"}], "activeParameter": 1}],
      "activeParameter": 1
    })J"));
    // Closed so that the second text can be opened under the same name.
    Close("call.jsonnet");
  }
}

TEST_F(FeaturesTest, DocumentSymbols) {
  const std::string text = "local b = 2;\nlocal f(x) = x;\nlocal a = 'x';\n{ k: a, local z = 1 }";
  OpenParsed("a.jsonnet", text);
  // Without an answer value_or gives a null json, whose "result" is null as well: the comparison
  // below then fails instead of the test throwing.
  const json symbols = p_->Call(++id_, "textDocument/documentSymbol", {{"textDocument", {{"uri", Uri("a.jsonnet")}}}})
                           .value_or(json())["result"];
  // Both ranges cover the whole binding without the word `local`. Kind 13 is a variable, expected
  // for the function `f` too.
  const auto symbol = [&](const char* name, const char* detail, const char* covered) {
    return json{{"name", name}, {"detail", detail}, {"kind", 13}, {"range", RangeOf(text, covered)},
                {"selectionRange", RangeOf(text, covered)}};
  };
  // Sorted by name, though the text has b, f, a. The local `z` inside the object is not listed.
  EXPECT_EQ(symbols, json::array({symbol("a", "string", "a = 'x'"), symbol("b", "number", "b = 2"),
                                  symbol("f", "function", "f(x) = x")}));
}

TEST_F(FeaturesTest, EmptyAnswersForADocumentNeverOpened) {
  const json position = {{"line", 0}, {"character", 3}};
  for (const char* name : {"never-opened.jsonnet"}) {
    SCOPED_TRACE(name);
    // Each request has its own empty form: a list without items, null for hover, no signatures, an
    // empty array.
    EXPECT_EQ(Ask("textDocument/completion", name, position), json::parse(R"J({"isIncomplete": false, "items": []})J"));
    EXPECT_TRUE(Ask("textDocument/hover", name, position).is_null());
    EXPECT_EQ(Ask("textDocument/signatureHelp", name, position), json::parse(R"J({"signatures": []})J"));
    EXPECT_EQ(Ask("textDocument/definition", name, position), json::array());
    EXPECT_EQ(p_->Call(++id_, "textDocument/documentSymbol", {{"textDocument", {{"uri", Uri(name)}}}})
                  .value_or(json())["result"],
              json::array());
  }
}

TEST_F(FeaturesTest, PositionsCountUtf16UnitsBothWays) {
  // "😀" is four bytes and two UTF-16 units: every column after it differs.
  const std::string text = "local s = '😀'; local o = { a: 1 }; [o, s]";
  OpenParsed("a.jsonnet", text);
  const json atO = PositionAt(text, text.rfind("o,"));
  // Checks the helper first: the emoji takes four bytes but two units, so the column is the byte
  // offset less 2.
  ASSERT_EQ(atO["character"], text.rfind("o,") - 2);

  const json hover = Ask("textDocument/hover", "a.jsonnet", atO);
  EXPECT_EQ(hover["contents"]["value"], "object");
  EXPECT_EQ(hover["range"], (json{{"start", atO}, {"end", PositionAt(text, text.rfind("o,") + 1)}}));

  EXPECT_EQ(Ask("textDocument/definition", "a.jsonnet", atO),
            json::array({{{"uri", Uri("a.jsonnet")}, {"range", RangeOf(text, "{ a: 1 }")}}}));

  const json symbols = p_->Call(++id_, "textDocument/documentSymbol", {{"textDocument", {{"uri", Uri("a.jsonnet")}}}})
                           .value_or(json())["result"];
  ASSERT_EQ(symbols.size(), 2u);
  EXPECT_EQ(symbols[0]["range"], RangeOf(text, "o = { a: 1 }"));

  // A dot typed after the emoji: the fields of `o`.
  const json items = CompleteAfterDot("local s = '😀'; local o = { a: 1 }; [o<|>, s]");
  // Were the column taken as a byte offset, the dot would land two bytes too early and no longer
  // follow `o`.
  EXPECT_EQ(items, json::parse(R"J([{"label": "a", "insertText": "a", "detail": "number(1)", "kind": 6}])J"));
}

}  // namespace
}  // namespace quorvex::e2e
