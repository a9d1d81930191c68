// External variables and top-level arguments from the settings, given to the
// evaluate command and to evaluation diagnostics as the `jsonnet` command's
// -V, --ext-code, -A and --tla-code give them.
#include <gtest/gtest.h>

#include <string>

#include "jsonnet_command.hpp"
#include "workspace_session.hpp"

namespace quorvex::e2e {
namespace {

using nlohmann::json;

class ExternalArgsTest : public WorkspaceSession {};

TEST_F(ExternalArgsTest, EvaluationGetsThemAsTheJsonnetCommandDoes) {
  const std::string text =
      "function(cluster, replicas=1, cfg={})\n"
      "{ env: std.extVar('env'), n: std.extVar('n'), cluster: cluster, replicas: replicas, cfg: cfg,\n"
      "  quote: std.extVar('quote') }\n";
  dir_.Write("env.jsonnet", text);
  Configure({{"extVars", {{"env", "prod"}, {"quote", "it's \"x\"\n"}}},
             {"extCode", {{"n", "[1, 2] + [3]"}}},
             {"tlaVars", {{"cluster", "eu-1"}}},
             {"tlaCode", {{"replicas", "3"}, {"cfg", "{ a: std.length('xy') }"}}}});
  Open("env.jsonnet", text);
  const std::string ours = Output("env.jsonnet");
  const std::string args = "-V env=prod -V " + ShellQuote("quote=it's \"x\"\n") + " --ext-code " +
                           ShellQuote("n=[1, 2] + [3]") + " -A cluster=eu-1 --tla-code replicas=3 --tla-code " +
                           ShellQuote("cfg={ a: std.length('xy') }") + " env.jsonnet";
  EXPECT_EQ(ours, JsonnetCommand(dir_.path(), args)) << ours;
  EXPECT_EQ(json::parse(ours, nullptr, false)["cluster"], "eu-1") << ours;

  // A push without them leaves them empty: the file fails as the command does.
  Configure(json::object());
  const std::string bare = Output("env.jsonnet");
  EXPECT_EQ(bare.rfind("RUNTIME ERROR: ", 0), 0u) << bare;
}

TEST_F(ExternalArgsTest, CodeThatDoesNotParseFailsTheEvaluationNotTheServer) {
  Configure({{"extCode", {{"n", "{ oops"}}}});
  ASSERT_EQ(OpenAndWait("a.jsonnet", "std.extVar('n')"), json::array());
  const std::string out = Output("a.jsonnet");
  EXPECT_NE(out.find("STATIC ERROR: "), std::string::npos) << out;
  // The server goes on.
  Configure({{"extCode", {{"n", "42"}}}});
  EXPECT_EQ(Output("a.jsonnet"), "42\n");
}

TEST_F(ExternalArgsTest, EvaluationDiagnosticsFollowAPushAtOnce) {
  Configure({{"diag", {{"linter", true}, {"evaluate", true}}}});
  const json first = OpenAndWait("a.jsonnet", "std.extVar('env')");
  ASSERT_EQ(first.size(), 1u) << first.dump();
  EXPECT_EQ(first[0]["message"], "undefined external variable: env");
  Configure({{"diag", {{"linter", true}, {"evaluate", true}}}, {"extVars", {{"env", "prod"}}}});
  EXPECT_EQ(Published("a.jsonnet")["diagnostics"], json::array());
  // A push of the wrong type is refused whole: the variables stay.
  Configure({{"diag", {{"linter", true}, {"evaluate", true}}}, {"extVars", {{"env", 1}}}});
  EXPECT_EQ(Output("a.jsonnet"), "\"prod\"\n");
}

}  // namespace
}  // namespace quorvex::e2e
