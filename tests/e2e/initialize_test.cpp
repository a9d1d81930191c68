// initialize: capabilities, the greeting, and the workspace root with its
// "bazel-bin" search path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/temp_dir.hpp"
#include "lsp_process.hpp"

namespace quorvex::e2e {
namespace {

using nlohmann::json;
using testutil::TempDir;
namespace fs = std::filesystem;


// Starts a server process, sends `initialize` or a configuration change, and checks the reply and
// the log on standard error. The chosen root is not part of the reply, so the tests infer it from
// the log line about a missing `bazel-bin`. Where a test needs to show that a line is absent, it
// first closes the input and waits for the process to end, so that the log is complete. Each case
// of a table gets its own process, which keeps the logs apart.
TEST(InitializeTest, GreetingThenExactCapabilities) {
  auto p = LspProcess::Start();
  std::vector<json> before;
  // The request is sent and its reply read in two steps so that `before` can collect what arrives
  // ahead of the reply; that is how the greeting's place is checked.
  ASSERT_TRUE(p->Request(1, "initialize",
                         {{"processId", 1}, {"rootUri", nullptr}, {"capabilities", {{"workspace", {{"x", 1}}}}},
                          {"trace", "verbose"}, {"clientInfo", {{"name", "test"}}}}));
  auto r = p->ReadResponse(1, 10s, &before);
  ASSERT_TRUE(r);
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0], json::parse(R"({"jsonrpc":"2.0","method":"window/logMessage",
                                       "params":{"type":4,"message":"Quorvex Server Initialized"}})"));
  // An exact comparison: adding, removing or changing a capability in the server has to be matched
  // here. `change` 2 means that the client sends edits as ranges and not as whole texts.
  EXPECT_EQ(*r, json::parse(R"({"jsonrpc":"2.0","id":1,"result":{"capabilities":{
      "textDocumentSync":{"openClose":true,"change":2,"save":{}},
      "completionProvider":{"triggerCharacters":[".","/"]},
      "hoverProvider":true,
      "signatureHelpProvider":{"triggerCharacters":["("],"retriggerCharacters":[","]},
      "definitionProvider":true,
      "documentSymbolProvider":true,
      "documentFormattingProvider":true,
      "referencesProvider":true,
      "documentHighlightProvider":true,
      "renameProvider":{"prepareProvider":true},
      "codeActionProvider":{"codeActionKinds":["quickfix"]},
      "foldingRangeProvider":true,
      "executeCommandProvider":{"commands":["quorvex.evaluate"]}}}})"));
  // A second initialize is answered the same way.
  before.clear();
  // This time with empty parameters, which must not alter the capabilities; the greeting is sent
  // again too.
  p->Request(2, "initialize", json::object());
  auto again = p->ReadResponse(2, 10s, &before);
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)["result"], (*r)["result"]);
  EXPECT_EQ(before.size(), 1u);
}

// Which root is chosen shows in whether its "bazel-bin" entry is found.
TEST(InitializeTest, RootSelectionAndBazelBin) {
  // Three candidate roots: one with a `bazel-bin` directory, one with nothing and one where
  // `bazel-bin` is a plain file. The marker directories lie inside the first and hold no
  // `bazel-bin` of their own.
  TempDir t;
  const std::string with = t.Mkdir("with");
  t.Mkdir("with/bazel-bin");
  const std::string without = t.Mkdir("without");
  const std::string withFile = t.Mkdir("withfile");
  t.Write("withfile/bazel-bin", "x");
  t.Mkdir("with/.ijwb");
  t.Mkdir("with/.aswb");
  t.Mkdir("with/.clwb");
  auto uri = [](const std::string& path) { return "file://" + path; };

  // `found` says whether the log must stay free of the "no bazel-bin dir" line. `cwd` is set only
  // where the working directory is meant to be the root.
  struct Case {
    const char* name;
    json params;
    bool found;
    std::string cwd = "";
  };
  // The order of preference is the first workspace folder, then `rootUri`, then `rootPath`, then
  // the working directory; null and the empty string count as not given. In
  // `folder_wins_over_rootUri` the second folder and the `rootUri` would both succeed, so only the
  // first folder explains the miss. For the markers, success means that the parent directory
  // became the root. A plain file named `bazel-bin` counts as found.
  const Case cases[] = {
      {"rootUri_with", {{"rootUri", uri(with)}}, true},
      {"rootUri_without", {{"rootUri", uri(without)}}, false},
      {"bazel_bin_file", {{"rootUri", uri(withFile)}}, true},
      {"folder_wins_over_rootUri",
       {{"workspaceFolders", {{{"uri", uri(without)}, {"name", "w"}}, {{"uri", uri(with)}, {"name", "x"}}}},
        {"rootUri", uri(with)}},
       false},
      {"folder_with", {{"workspaceFolders", {{{"uri", uri(with)}, {"name", "w"}}}}, {"rootUri", uri(without)}}, true},
      {"rootPath_plain_directory", {{"rootPath", with}}, true},
      {"rootUri_over_rootPath", {{"rootUri", uri(without)}, {"rootPath", with}}, false},
      {"ijwb_marker", {{"rootUri", uri(with + "/.ijwb")}}, true},
      {"aswb_marker", {{"rootUri", uri(with + "/.aswb")}}, true},
      {"clwb_marker", {{"rootPath", with + "/.clwb"}}, true},
      {"working_directory", json::object(), true, with},
      {"working_directory_without", {{"rootUri", nullptr}, {"rootPath", ""}}, false, without},
      {"other_scheme", {{"rootUri", "untitled:Untitled-1"}}, false},
  };
  for (const Case& c : cases) {
    auto p = LspProcess::Start(LspProcess::Options{{"lsp"}, c.cwd});
    auto r = p->Call(1, "initialize", c.params);
    ASSERT_TRUE(r) << c.name;
    EXPECT_TRUE((*r)["result"].contains("capabilities")) << c.name;
    // The server keeps serving whatever the root.
    auto s = p->Call(2, "shutdown", nullptr);
    ASSERT_TRUE(s) << c.name;
    p->CloseStdin();
    // Waiting for the end comes before reading the log: the line could otherwise still be on its
    // way when its absence is checked.
    EXPECT_EQ(p->Wait(), 0) << c.name;
    const std::string err = p->Stderr();
    if (c.found) {
      EXPECT_EQ(err.find("no bazel-bin dir"), std::string::npos) << c.name << ": " << err;
    } else {
      // The leading `]` closes the prefix of the log line, so the message has to start right after
      // it.
      EXPECT_NE(err.find("]no bazel-bin dir: "), std::string::npos) << c.name << ": " << err;
    }
  }
}

TEST(InitializeTest, MissingBazelBinLogLine) {
  TempDir t;
  auto p = LspProcess::Start();
  ASSERT_TRUE(p->Call(1, "initialize", {{"rootUri", "file://" + t.Mkdir("ws")}}));
  // The process is still running here, so the test waits for the line to appear. The message names
  // `bazel-bin` without the path of the root.
  EXPECT_TRUE(p->WaitForStderr("]no bazel-bin dir: stat bazel-bin: no such file or directory\n")) << p->Stderr();
}

// Requests before initialize are answered as usual.
TEST(InitializeTest, NoOrderIsEnforced) {
  auto p = LspProcess::Start();
  // A `shutdown` does not end the session either: the same process goes on to answer `initialize`.
  auto r = p->Call(1, "shutdown", nullptr);
  ASSERT_TRUE(r);
  EXPECT_TRUE((*r)["result"].is_null());
  p->Notify("initialized", json::object());
  r = p->Call(2, "initialize", json::object());
  ASSERT_TRUE(r);
  EXPECT_TRUE((*r)["result"].contains("capabilities"));
}

TEST(ConfigurationTest, ChangesAreLoggedAndMistypedOnesRejected) {
  struct Case {
    json settings;
    std::string log;  // the line after the "did change config" line, or "" for none
  };
  // Null settings and unknown keys are accepted without complaint. A value of the wrong type is
  // reported with its dotted path and the expected type, as for -1.5 in `fmt.maxBlankLines`, which
  // has to be an integer. Settings that are not an object at all are reported without a path.
  const Case cases[] = {
      {{{"diag", {{"linter", false}, {"evaluate", true}}}, {"jpaths", {"/lib"}}}, ""},
      {nullptr, ""},
      {{{"fmt", {{"indent", 4}}}, {"unknown", {1, 2}}}, ""},
      {{{"diag", {{"linter", "yes"}}}},
       "failed to parse new configuration: cannot unmarshal string into diag.linter of type boolean"},
      {{{"fmt", {{"maxBlankLines", -1.5}}}},
       "failed to parse new configuration: cannot unmarshal number -1.5 into fmt.maxBlankLines of type int32"},
      {"a string", "failed to parse new configuration: cannot unmarshal string into value of type object"},
  };
  for (const Case& c : cases) {
    auto p = LspProcess::Start();
    // Sent without an `initialize` before it, so the configuration is handled on its own.
    p->Notify("workspace/didChangeConfiguration", {{"settings", c.settings}});
    p->CloseStdin();
    ASSERT_EQ(p->Wait(), 0);
    const std::string err = p->Stderr();
    // The settings are logged as compact JSON even when they are then rejected, so this line is
    // expected in every case.
    EXPECT_NE(err.find("]did change config: " + c.settings.dump() + "\n"), std::string::npos) << err;
    if (c.log.empty()) {
      EXPECT_EQ(err.find("failed to parse"), std::string::npos) << err;
    } else {
      EXPECT_NE(err.find("]" + c.log + "\n"), std::string::npos) << err;
    }
  }
}

}  // namespace
}  // namespace quorvex::e2e
