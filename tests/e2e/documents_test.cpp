// Open documents through the real server: the published diagnostics of
// every update, and the server's copy of the text after many edits.
#include <gtest/gtest.h>

#include <random>

#include "../lsp/temp_dir.hpp"
#include "lsp_process.hpp"

namespace quorvex::e2e {
namespace {

using nlohmann::json;
using lsp::testing::TempDir;

class DocumentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    p_ = LspProcess::Start();
    ASSERT_TRUE(p_->Call(1, "initialize", {{"rootUri", "file://" + dir_.path()}}));
  }

  std::string Uri(const std::string& name) const { return "file://" + dir_.path() + "/" + name; }
  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }

  void Open(const std::string& name, const std::string& text, int version = 1) {
    p_->Notify("textDocument/didOpen",
               {{"textDocument", {{"uri", Uri(name)}, {"languageId", "jsonnet"}, {"version", version}, {"text", text}}}});
  }
  // One change event inserting or replacing at 0-based positions.
  static json Change(int line, int ch, int endLine, int endCh, const std::string& text) {
    return {{"range", {{"start", {{"line", line}, {"character", ch}}}, {"end", {{"line", endLine}, {"character", endCh}}}}},
            {"text", text}};
  }
  void ChangeDoc(const std::string& name, int version, const json& events) {
    p_->Notify("textDocument/didChange", {{"textDocument", {{"uri", Uri(name)}, {"version", version}}},
                                          {"contentChanges", events}});
  }
  // The next published diagnostics of `name` (skipping other documents').
  json Published(const std::string& name) {
    for (;;) {
      auto n = p_->ReadNotification("textDocument/publishDiagnostics");
      if (!n) return json();
      if ((*n)["params"]["uri"] == Uri(name)) return (*n)["params"];
    }
  }

  TempDir dir_;
  std::unique_ptr<LspProcess> p_;
};

TEST_F(DocumentsTest, SyntaxErrorThenValidTextClearsTheList) {
  Open("a.jsonnet", "local x = 1\nx +");
  json d = Published("a.jsonnet");
  ASSERT_EQ(d["diagnostics"].size(), 1u) << d.dump();
  const json& diag = d["diagnostics"][0];
  EXPECT_EQ(diag["severity"], 1);
  EXPECT_EQ(diag["source"], "jsonnet");
  EXPECT_FALSE(diag.contains("code"));
  EXPECT_EQ(diag["range"], json::parse(R"({"start":{"line":1,"character":0},"end":{"line":1,"character":1}})"));
  EXPECT_EQ(diag["message"].get<std::string>().rfind(Path("a.jsonnet") + ":2:1-2 ", 0), 0u) << diag["message"];
  EXPECT_EQ(d["version"], 1);

  ChangeDoc("a.jsonnet", 2, json::array({Change(0, 11, 0, 11, ";"), Change(1, 3, 1, 3, " 2")}));
  d = Published("a.jsonnet");
  EXPECT_EQ(d["diagnostics"], json::array()) << d.dump();
  EXPECT_EQ(d["version"], 2);
}

TEST_F(DocumentsTest, RepairedTextStillReportsItsError) {
  Open("a.jsonnet", "local x = 1;\nx");
  EXPECT_EQ(Published("a.jsonnet")["diagnostics"], json::array());
  // Typing a new local's value before its ";": the tree is repaired, the
  // error of the text as typed is still published.
  ChangeDoc("a.jsonnet", 2, json::array({Change(0, 12, 0, 12, "\nlocal y = 2")}));
  json d = Published("a.jsonnet");
  ASSERT_EQ(d["diagnostics"].size(), 1u) << d.dump();
  EXPECT_EQ(d["diagnostics"][0]["severity"], 1);
}

TEST_F(DocumentsTest, VersionZeroIsLeftOutAndClosedDocumentsAreForgotten) {
  Open("a.jsonnet", "{}", 0);
  json d = Published("a.jsonnet");
  EXPECT_FALSE(d.contains("version")) << d.dump();
  EXPECT_EQ(d["diagnostics"], json::array());
  p_->Notify("textDocument/didClose", {{"textDocument", {{"uri", Uri("a.jsonnet")}}}});
  // A change after the close breaks the version rule: logged, nothing published, server alive.
  ChangeDoc("a.jsonnet", 1, json::array({Change(0, 0, 0, 0, " ")}));
  EXPECT_TRUE(p_->WaitForStderr("invariant: " + Path("a.jsonnet") + ": delta-update for file with no data"));
  EXPECT_TRUE(p_->Call(9, "shutdown", nullptr));
}

TEST_F(DocumentsTest, SaveChangesNothingAndBadParamsOpenNothing) {
  Open("a.jsonnet", "{}");
  EXPECT_EQ(Published("a.jsonnet")["version"], 1);
  p_->Notify("textDocument/didSave", {{"textDocument", {{"uri", Uri("a.jsonnet")}}}, {"text", "{"}});
  EXPECT_TRUE(p_->WaitForStderr("did-save: uri=" + Uri("a.jsonnet")));
  p_->Notify("textDocument/didOpen", "not an object");
  ChangeDoc("a.jsonnet", 2, json::array({Change(0, 1, 0, 1, "a: 1")}));
  json d = Published("a.jsonnet");
  EXPECT_EQ(d["version"], 2);
  EXPECT_EQ(d["diagnostics"], json::array()) << "the saved text was not taken";
}

TEST_F(DocumentsTest, WithTheLinterOffNothingIsEvaluated) {
  p_->Notify("workspace/didChangeConfiguration", {{"settings", {{"diag", {{"linter", false}, {"evaluate", true}}}}}});
  Open("a.jsonnet", "error 'boom'");
  EXPECT_EQ(Published("a.jsonnet")["diagnostics"], json::array());
}

}  // namespace
}  // namespace quorvex::e2e
