// The quick fix that removes an unused local, through the real server, on a
// table of layouts: the edited text is exactly as expected, still parses,
// evaluates to the same output and no longer has that finding.
#include <gtest/gtest.h>

#include <string>

#include "workspace_session.hpp"

namespace quorvex::e2e {
namespace {

using nlohmann::json;

// Both helpers go through the running server: one asks for the fixes of a range, the other
// evaluates a document, so a fix can be judged by the text it leaves and by what that text yields.
class QuickFixTest : public WorkspaceSession {
 protected:
  // With the default empty context the request carries no diagnostics and no `only` filter, so the
  // findings attached to an action come from the server. A reply without a result fails the test
  // but does not stop it: the caller gets null, which equals no expected array.
  json CodeActions(const std::string& name, const json& range, json context = json::object()) {
    const json r = Request("textDocument/codeAction",
                           {{"textDocument", {{"uri", Uri(name)}}}, {"range", range}, {"context", context}});
    EXPECT_TRUE(r.contains("result")) << r.dump();
    return r.value("result", json());
  }
  // The conversion throws if the reply holds no output string, which ends the test.
  std::string Output(const std::string& name) { return Evaluate(name)["result"]["output"].get<std::string>(); }
};

TEST_F(QuickFixTest, RemovesTheBindOnEveryLayout) {
  // Each `before` must yield exactly one finding and evaluate without error. A local's body
  // reaches as far right as it can, so removing the bind may need parentheses: `2 * local x = 1; 3
  // + 4` is 2 * 7 = 14, while a bare `2 * 3 + 4` would be 10. Where a line comment follows the
  // dropped comma, the `;` stays on its own line, or the comment would swallow it.
  struct Case {
    const char* what;
    const char* before;
    const char* after;
  } cases[] = {
      {"the only bind, on the body's line", "local x = 1; { a: 2 }", "{ a: 2 }"},
      {"the only bind, on its own line", "local x = 1;\n{ a: 2 }", "{ a: 2 }"},
      {"the only bind, over several lines", "{ a: 2 } + local x = {\n  b: 1,\n};\n{ c: 3 }",
       "{ a: 2 } + ({ c: 3 })"},
      {"first of several", "local x = 1, y = 2; y", "local y = 2; y"},
      {"middle of several", "local a = 1, x = 2, b = 3; a + b", "local a = 1, b = 3; a + b"},
      {"last of several", "local a = 1, x = 2; a", "local a = 1; a"},
      {"first of several, each on its line", "local\n  x = 1,\n  a = 2;\na", "local\n  a = 2;\na"},
      {"middle of several, each on its line", "local\n  a = 1,\n  x = 2,\n  b = 3;\na + b",
       "local\n  a = 1,\n  b = 3;\na + b"},
      {"last of several, each on its line", "local\n  a = 1,\n  x = 2;\na", "local\n  a = 1;\na"},
      {"first, aligned under the first", "local x = 1,\n      a = 2;\na", "local a = 2;\na"},
      {"with comments around", "// header\nlocal x = 1;  // unused\n// about the body\n{ a: 2 }",
       "// header\n// unused\n// about the body\n{ a: 2 }"},
      {"a comment after the comma before the last", "local\n  a = 1,  // one\n  x = 2;\na",
       "local\n  a = 1  // one\n  ;\na"},
      {"a comment between the bind and the next", "local\n  x = 1,\n  // for a\n  a = 2;\na",
       "local\n  // for a\n  a = 2;\na"},
      {"function form, the only bind", "local f(p) = p * 2;\n3", "3"},
      {"function form over lines, first of two", "local f(p) =\n    p * 2,\n  g = 1;\ng", "local g = 1;\ng"},
      {"an operand keeps its grouping", "2 * local x = 1; 3 + 4", "2 * (3 + 4)"},
      {"a unary operand keeps its grouping", "-local x = 1; 3 + 4", "-(3 + 4)"},
      {"in a field, inside an object", "{\n  a: local x = 1; 2,\n}", "{\n  a: 2,\n}"},
      {"object local, the only member", "{ local x = 1 }", "{ }"},
      {"object local, first member", "{\n  local x = 1,\n  a: 2,\n}", "{\n  a: 2,\n}"},
      {"object local, last member with its comma", "{\n  a: 2,\n  local x = 1,\n}", "{\n  a: 2,\n}"},
      {"object local, last member without a comma", "{ a: 2, local x = 1 }", "{ a: 2 }"},
      {"object local, last member without a comma, on its line", "{\n  a: 2,\n  local x = 1\n}", "{\n  a: 2\n}"},
      {"object local on one line, middle", "{ a: 2, local x = 1, b: 3 }", "{ a: 2, b: 3 }"},
      {"object local in function form", "{\n  local f(p) = p,\n  a: 2,\n}", "{\n  a: 2,\n}"},
      {"object local of a comprehension", "{ local x = 1, [k]: 2 for k in ['a'] }", "{ [k]: 2 for k in ['a'] }"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh number for each case keeps its documents apart from those of the cases before it.
    const std::string name = "q" + std::to_string(++n) + ".jsonnet";
    const std::string before = c.before;
    const json diags = OpenAndWait(name, before);
    ASSERT_EQ(diags.size(), 1u) << diags.dump();
    const std::string output = Output(name);
    // The outputs are compared at the end, and two equal errors would pass there, so an error is
    // ruled out first.
    ASSERT_FALSE(output.starts_with("RUNTIME ERROR")) << output;

    // The whole document as the request's range.
    const json actions = CodeActions(name, {{"start", PositionAt(before, 0)}, {"end", PositionAt(before, before.size())}});
    ASSERT_EQ(actions.size(), 1u) << actions.dump();
    const json& action = actions[0];
    EXPECT_EQ(action["kind"], "quickfix");
    EXPECT_EQ(action["isPreferred"], true);
    EXPECT_TRUE(action["title"].get<std::string>().starts_with("Remove unused local '")) << action.dump();
    EXPECT_EQ(action["diagnostics"], diags);
    // The edit's positions refer to the text before the fix, so it is applied to `before`.
    const std::string after = ApplyEdits(before, action["edit"]["changes"][Uri(name)]);
    EXPECT_EQ(after, c.after);

    const std::string fixed = "fixed" + std::to_string(n) + ".jsonnet";
    // An empty list covers more than the removed local: the fix may not bring in any new finding
    // either.
    EXPECT_EQ(OpenAndWait(fixed, after), json::array());
    EXPECT_EQ(Output(fixed), output);
  }
}

TEST_F(QuickFixTest, OnlyFindingsInTheRange) {
  const std::string text = "local a = 1;\nlocal b = 2;\n{\n  local c = 3,\n  d: 4,\n}";
  ASSERT_EQ(OpenAndWait("a.jsonnet", text).size(), 3u);
  // A cursor (an empty range) on `b`, on the object local, and on `d`.
  auto titles = [&](const json& range) {
    json out = json::array();
    for (const json& a : CodeActions("a.jsonnet", range)) out.push_back(a["title"]);
    return out;
  };
  const json atB = {{"start", PositionAt(text, 19)}, {"end", PositionAt(text, 19)}};
  EXPECT_EQ(titles(atB), json::array({"Remove unused local 'b'"}));
  EXPECT_EQ(titles(RangeOf(text, "c = 3")), json::array({"Remove unused local 'c'"}));
  EXPECT_EQ(titles(RangeOf(text, "d: 4")), json::array());
  EXPECT_EQ(titles({{"start", PositionAt(text, 0)}, {"end", PositionAt(text, text.size())}}),
            json::array({"Remove unused local 'a'", "Remove unused local 'b'", "Remove unused local 'c'"}));
  // Only other kinds wanted; the linter off; a text that does not parse,
  // whose findings outside the broken piece keep their fixes.
  const json all = {{"start", PositionAt(text, 0)}, {"end", PositionAt(text, text.size())}};
  EXPECT_EQ(CodeActions("a.jsonnet", all, {{"only", {"refactor"}}}), json::array());
  EXPECT_EQ(CodeActions("a.jsonnet", all, {{"only", {"quickfix"}}}).size(), 3u);
  ChangeDoc("a.jsonnet", 2, json::array({ChangeEvent(2, 0, 2, 0, "  e: ,\n")}));
  ASSERT_FALSE(Published("a.jsonnet").is_null());
  EXPECT_EQ(titles(all), json::array({"Remove unused local 'a'", "Remove unused local 'b'", "Remove unused local 'c'"}));
  // A document that was never opened gets an empty list, not an error.
  EXPECT_EQ(CodeActions("never.jsonnet", all), json::array());
  // The setting is sent before `b.jsonnet` is opened and nothing turns the linter on again, so
  // this step comes last. The text is the original one, which gave three fixes above.
  p_->Notify("workspace/didChangeConfiguration", {{"settings", {{"diag", {{"linter", false}}}}}});
  Open("b.jsonnet", text);
  EXPECT_EQ(CodeActions("b.jsonnet", all), json::array());
}

}  // namespace
}  // namespace quorvex::e2e
