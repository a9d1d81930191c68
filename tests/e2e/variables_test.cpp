// References, highlights and rename of variables through the real server:
// bindings found as the linter finds them (shadowing, object locals,
// parameters and their defaults, comprehension variables), nothing for
// std, self, $ and field names, renames refused for each reason, and a
// renamed document that still evaluates to the same output.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "workspace_session.hpp"

namespace quorvex::e2e {
namespace {

using nlohmann::json;

// Shadowing at every level: the top-level x, f's parameter x (used in the
// default of y), the object local x, and the loop variable x whose array is
// the object local.
const std::string kShadows =
    "local x = 1;\n"
    "local f(x, y=x) = x + y;\n"
    "local o = {\n"
    "  local x = 2,\n"
    "  a: x,\n"
    "  b: [x * 10 for x in [x]],\n"
    "  c: $.a + self.a + std.length('é' + 'x'),\n"
    "};\n"
    "x + f(x) + o.a";

class VariablesTest : public WorkspaceSession {
 protected:
  // The ranges of the needles, each the nth occurrence in the text.
  static json Ranges(const std::string& text, const std::vector<std::pair<std::string, int>>& needles) {
    json out = json::array();
    for (const auto& [needle, nth] : needles) out.push_back(RangeOf(text, needle, nth));
    return out;
  }
  json References(const std::string& name, const json& position, bool declaration = true) {
    json list = Ask("textDocument/references", name, position, {{"context", {{"includeDeclaration", declaration}}}});
    json ranges = json::array();
    for (const json& l : list) {
      EXPECT_EQ(l["uri"], Uri(name));
      ranges.push_back(l["range"]);
    }
    return ranges;
  }
  json Rename(const std::string& name, const json& position, const std::string& newName) {
    json params = {{"textDocument", {{"uri", Uri(name)}}}, {"position", position}, {"newName", newName}};
    return Request("textDocument/rename", params);
  }
  // The document's output, once open and parsed.
  std::string Output(const std::string& name, const std::string& text) {
    OpenParsed(name, text);
    return Evaluate(name)["result"]["output"].get<std::string>();
  }
};

TEST_F(VariablesTest, ReferencesFollowTheLintersBindings) {
  OpenParsed("a.jsonnet", kShadows);
  const std::string& t = kShadows;
  struct Case {
    const char* what;
    json at;
    json expected;  // the binding's name first, then the uses
  } cases[] = {
      {"top-level local, at its name", PositionAt(t, t.find("x = 1")),
       Ranges(t, {{"x", 0}, {"x + f", 0}, {"x) + o", 0}})},
      {"the same from a use", PositionAt(t, t.find("x + f") + 1), Ranges(t, {{"x", 0}, {"x + f", 0}, {"x) + o", 0}})},
      {"parameter, used in a default and the body", PositionAt(t, t.find("f(x,") + 2),
       Ranges(t, {{"x, y", 0}, {"x) = x", 0}, {"x + y", 0}})},
      {"object local", PositionAt(t, t.find("local x = 2") + 6),
       Ranges(t, {{"x = 2", 0}, {"x,\n  b", 0}, {"x]]", 0}})},
      {"comprehension variable, from its use", PositionAt(t, t.find("[x * 10") + 1),
       Ranges(t, {{"x in", 0}, {"x * 10", 0}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Ranges of "x..." needles: only the x itself.
    json expected = c.expected;
    for (json& r : expected) {
      r["end"] = r["start"];
      r["end"]["character"] = r["start"]["character"].get<int>() + 1;
    }
    EXPECT_EQ(References("a.jsonnet", c.at), expected);
    json uses = expected;
    uses.erase(uses.begin());
    EXPECT_EQ(References("a.jsonnet", c.at, false), uses);
  }
}

TEST_F(VariablesTest, HighlightsMarkTheBindingWriteAndUsesRead) {
  OpenParsed("a.jsonnet", kShadows);
  const std::string& t = kShadows;
  // The end of a name counts as on it.
  const json h = Ask("textDocument/documentHighlight", "a.jsonnet", PositionAt(t, t.find("local o") + 7));
  EXPECT_EQ(h, json::parse(R"J([
    {"range": {"start": {"line": 2, "character": 6}, "end": {"line": 2, "character": 7}}, "kind": 3},
    {"range": {"start": {"line": 8, "character": 11}, "end": {"line": 8, "character": 12}}, "kind": 2}
  ])J"));
}

TEST_F(VariablesTest, NothingForWhatIsNotAVariable) {
  OpenParsed("a.jsonnet", kShadows);
  const std::string& t = kShadows;
  const json nowhere[] = {
      PositionAt(t, t.find("$.a")),            // $
      PositionAt(t, t.find("self")),           // self
      PositionAt(t, t.find("std")),            // std
      PositionAt(t, t.find("length")),         // a field of std
      PositionAt(t, t.find("a: x")),           // a field name
      PositionAt(t, t.find("o.a") + 2),        // a field access
      PositionAt(t, t.find("10")),             // a literal
      PositionAt(t, t.find("'x'") + 1),        // inside a string
      json{{"line", 40}, {"character", 0}},    // past the end
      json{{"line", 0}, {"character", 900}},   // past a line
  };
  for (const json& at : nowhere) {
    EXPECT_EQ(References("a.jsonnet", at), json::array()) << at;
    EXPECT_EQ(Ask("textDocument/documentHighlight", "a.jsonnet", at), json::array()) << at;
    EXPECT_EQ(Ask("textDocument/prepareRename", "a.jsonnet", at), json()) << at;
    EXPECT_EQ(Rename("a.jsonnet", at, "z")["result"], json()) << at;
  }
  // A document never opened, and one closed.
  EXPECT_EQ(References("never.jsonnet", PositionAt(t, 6)), json::array());
  Close("a.jsonnet");
  EXPECT_EQ(References("a.jsonnet", PositionAt(t, 6)), json::array());
  EXPECT_EQ(Rename("a.jsonnet", PositionAt(t, 6), "z")["result"], json());
}

TEST_F(VariablesTest, RenameEditsTheBindingAndEveryUse) {
  const std::string before = Output("a.jsonnet", kShadows);
  ASSERT_FALSE(before.starts_with("RUNTIME ERROR")) << before;
  const std::string& t = kShadows;
  const json at = PositionAt(t, t.find("[x]") + 1);  // the object local, from a use
  EXPECT_EQ(Ask("textDocument/prepareRename", "a.jsonnet", at), RangeOf(t, "x", 8));

  const json reply = Rename("a.jsonnet", at, "inner");
  ASSERT_TRUE(reply.contains("result")) << reply.dump();
  const json& changes = reply["result"]["changes"];
  ASSERT_EQ(changes.size(), 1u);
  const std::string renamed = ApplyEdits(t, changes[Uri("a.jsonnet")]);
  EXPECT_EQ(renamed,
            "local x = 1;\n"
            "local f(x, y=x) = x + y;\n"
            "local o = {\n"
            "  local inner = 2,\n"
            "  a: inner,\n"
            "  b: [x * 10 for x in [inner]],\n"
            "  c: $.a + self.a + std.length('é' + 'x'),\n"
            "};\n"
            "x + f(x) + o.a");
  EXPECT_EQ(Output("renamed.jsonnet", renamed), before);

  // A parameter (from its default), and a comprehension variable.
  for (const auto& [offset, name] : {std::pair{t.find("y=x") + 2, "p"}, std::pair{t.find("x in"), "each"}}) {
    const json r = Rename("a.jsonnet", PositionAt(t, offset), name);
    ASSERT_TRUE(r.contains("result")) << r.dump();
    const std::string text = ApplyEdits(t, r["result"]["changes"][Uri("a.jsonnet")]);
    EXPECT_EQ(Output(std::string(name) + ".jsonnet", text), before) << text;
  }
}

TEST_F(VariablesTest, RenameRefusesWithTheReason) {
  struct Case {
    const char* text;
    const char* at;  // the variable is the first occurrence of this text
    const char* newName;
    const char* message;
  } cases[] = {
      {"local a = 1; a", "a = 1", "1x", "'1x' is not an identifier"},
      {"local a = 1; a", "a = 1", "", "'' is not an identifier"},
      {"local a = 1; a", "a = 1", "a-b", "'a-b' is not an identifier"},
      {"local a = 1; a", "a = 1", "local", "'local' is a keyword"},
      {"local a = 1; a", "a = 1", "importbin", "'importbin' is a keyword"},
      {"local a = 1, b = 2; a + b", "a = 1", "b",
       "cannot rename 'a' to 'b': 'b' is already bound in the same place"},
      {"function(a, b) a", "a, b", "b", "cannot rename 'a' to 'b': 'b' is already bound in the same place"},
      {"local a = 1;\nlocal f(b) = a + b;\nf(2)", "a = 1", "b",
       "cannot rename 'a' to 'b': the use of 'a' at line 2 would refer to another 'b'"},
      {"local a = 1;\n{ local b = 2, c: a + b }", "a = 1", "b",
       "cannot rename 'a' to 'b': the use of 'a' at line 2 would refer to another 'b'"},
      {"local b = 2;\nlocal a = 1;\na + b", "a = 1", "b",
       "cannot rename 'a' to 'b': the use of 'b' at line 3 would refer to the renamed variable"},
      {"local a = [];\nstd.length(a)", "a = []", "std",
       "cannot rename 'a' to 'std': the use of 'std' at line 2 would refer to the renamed variable"},
      {"local f(x) = x;\nf(x=1)", "x) =", "y", "cannot rename 'x' to 'y': the call at line 2 passes 'x' by name"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " -> " + c.newName);
    const std::string name = fmt::format("r{}.jsonnet", ++n);
    OpenParsed(name, c.text);
    const std::string text = c.text;
    const json r = Rename(name, PositionAt(text, text.find(c.at)), c.newName);
    EXPECT_EQ(r.value("error", json()), (json{{"code", -32803}, {"message", c.message}})) << r.dump();
  }
}

TEST_F(VariablesTest, RenameToTheSameNameChangesNothingAndABrokenTextAnswersFromItsOwnTree) {
  OpenParsed("a.jsonnet", "local a = 1; a");
  json r = Rename("a.jsonnet", PositionAt("local a = 1; a", 6), "a");
  EXPECT_EQ(r["result"]["changes"][Uri("a.jsonnet")], json::array()) << r.dump();
  // The text stops parsing: the answers are those of its own tree, whose
  // ranges fit it.
  const std::string broken = "local a = 1; a + (a";
  ChangeDoc("a.jsonnet", 2, json::array({ChangeEvent(0, 14, 0, 14, " + (a")}));
  ASSERT_FALSE(Published("a.jsonnet").is_null());
  const auto at = [&](std::size_t offset) {
    return json{{"start", PositionAt(broken, offset)}, {"end", PositionAt(broken, offset + 1)}};
  };
  const json uses = json::array({at(6), at(13), at(18)});
  EXPECT_EQ(References("a.jsonnet", PositionAt(broken, 6)), uses);
  EXPECT_EQ(Ask("textDocument/prepareRename", "a.jsonnet", PositionAt(broken, 6)), uses[0]);
  r = Rename("a.jsonnet", PositionAt(broken, 6), "b");
  ASSERT_EQ(r["result"]["changes"][Uri("a.jsonnet")].size(), 3u) << r.dump();
}

}  // namespace
}  // namespace quorvex::e2e
