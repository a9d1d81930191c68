// The linter in the diagnostics pipeline of the real server: its findings
// are published sorted, before the evaluation's; an error among them keeps
// the document from being evaluated, a warning does not; the linter switch
// turns the step off; ranges count UTF-16 units.
#include <gtest/gtest.h>

#include "workspace_session.hpp"

namespace quorvex::e2e {
namespace {

using nlohmann::json;

class LintTest : public WorkspaceSession {
 protected:
  void Configure(const json& diag) { p_->Notify("workspace/didChangeConfiguration", {{"settings", {{"diag", diag}}}}); }

  // "L:C-L:C severity code message" of each published diagnostic.
  static std::vector<std::string> Describe(const json& diags) {
    std::vector<std::string> out;
    for (const json& d : diags) {
      const json& r = d["range"];
      out.push_back(std::to_string(r["start"]["line"].get<int>()) + ":" + std::to_string(r["start"]["character"].get<int>()) +
                    "-" + std::to_string(r["end"]["line"].get<int>()) + ":" +
                    std::to_string(r["end"]["character"].get<int>()) + " " + std::to_string(d["severity"].get<int>()) +
                    " " + d.value("code", std::string("-")) + " " + d["message"].get<std::string>());
    }
    return out;
  }
};

TEST_F(LintTest, ByDefaultTheLinterRunsAndNothingIsEvaluated) {
  const json diags = OpenAndWait("a.jsonnet", "local x = 1;\nlocal o = {};\n[o.nope, error 'boom']");
  EXPECT_EQ(Describe(diags), (std::vector<std::string>{"0:6-0:11 2 UnusedVar unused local variable 'x'",
                                                       "2:1-2:7 2 UnknownField object has no field 'nope'"}));
  // The record as the linter makes it: no source.
  ASSERT_EQ(diags.size(), 2u);
  EXPECT_FALSE(diags[0].contains("source")) << diags.dump();
}

TEST_F(LintTest, AnErrorSuppressesEvaluationAWarningDoesNot) {
  Configure({{"linter", true}, {"evaluate", true}});
  EXPECT_EQ(Describe(OpenAndWait("err.jsonnet", "local o = {};\n[o(1), error 'boom']")),
            std::vector<std::string>{"1:1-1:5 1 TypeMismatch calling non-function type 'object'"});
  // The runtime error comes after the sorted findings, though it lies
  // before the warning in the text.
  const json diags = OpenAndWait("warn.jsonnet", "error (local x = 1; 'boom')");
  EXPECT_EQ(Describe(diags), (std::vector<std::string>{"0:13-0:18 2 UnusedVar unused local variable 'x'",
                                                       "0:0-0:27 1 RuntimeError boom"}));
  ASSERT_EQ(diags.size(), 2u);
  EXPECT_EQ(diags[1]["source"], "jsonnet");
}

TEST_F(LintTest, TheSwitchTurnsTheStepOffAndOnAtOnce) {
  Configure({{"linter", false}, {"evaluate", true}});
  EXPECT_EQ(OpenAndWait("a.jsonnet", "local x = 1;\nlocal o = {};\no(1)"), json::array());
  // A settings push publishes every open document's list again, without
  // waiting for its next edit.
  Configure({{"linter", true}});
  const std::vector<std::string> linted = {"0:6-0:11 2 UnusedVar unused local variable 'x'",
                                           "2:0-2:4 1 TypeMismatch calling non-function type 'object'"};
  json published = Published("a.jsonnet");
  EXPECT_EQ(published["version"], 1);
  EXPECT_EQ(Describe(published["diagnostics"]), linted);
  Configure({{"linter", false}});
  EXPECT_EQ(Published("a.jsonnet")["diagnostics"], json::array());
  Configure({{"linter", true}});
  EXPECT_EQ(Describe(Published("a.jsonnet")["diagnostics"]), linted);
  // Edits are linted as before.
  ChangeDoc("a.jsonnet", 2, json::array({ChangeEvent(2, 0, 2, 0, " ")}));
  published = Published("a.jsonnet");
  EXPECT_EQ(published["version"], 2);
  EXPECT_EQ(Describe(published["diagnostics"]),
            (std::vector<std::string>{"0:6-0:11 2 UnusedVar unused local variable 'x'",
                                      "2:1-2:5 1 TypeMismatch calling non-function type 'object'"}));
}

TEST_F(LintTest, MissingImportsAreShownOverTheWholeImport) {
  dir_.Write("lib.libsonnet", "{ a: 1 }");
  EXPECT_EQ(Describe(OpenAndWait("a.jsonnet", "{\n  lib: import 'lib.libsonnet',\n  gone: import 'missing.libsonnet',\n}")),
            std::vector<std::string>{"2:8-2:34 2 ImportNotFound import not found: 'missing.libsonnet'"});
  // A document open in the editor is found though it is not on disk, and
  // what it holds is checked.
  Open("open.libsonnet", "{ b: 2 }");
  Published("open.libsonnet");
  EXPECT_EQ(Describe(OpenAndWait("b.jsonnet", "(import 'open.libsonnet').c + (import 'lib.libsonnet').a")),
            std::vector<std::string>{"0:0-0:27 2 UnknownField object has no field 'c'"});
}

TEST_F(LintTest, RangesCountUtf16Units) {
  // "é" is one unit in two bytes, "😀" two units in four bytes: x is at
  // byte 26, unit 23.
  EXPECT_EQ(Describe(OpenAndWait("a.jsonnet", "local s = 'é😀'; local x = 1; s")),
            std::vector<std::string>{"0:23-0:28 2 UnusedVar unused local variable 'x'"});
}

}  // namespace
}  // namespace quorvex::e2e
