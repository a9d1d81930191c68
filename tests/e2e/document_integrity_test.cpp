// Editor traffic that once lost or mixed the user's text, or stopped the
// server: close and reopen with edits still queued, version gaps, requests
// right behind a burst of typing, odd versions, lone surrogates, special
// files behind imports and NUL bytes.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "workspace_session.hpp"

namespace quorvex::e2e {
namespace {

using nlohmann::json;

class DocumentIntegrityTest : public WorkspaceSession {
 protected:
  // A text that takes the front end a while, so later notifications queue
  // up behind its parse.
  static constexpr int kSlowLines = 20000;
  // Line kSlowLines + 1 (0-based) is the one that starts with "*/ ".
  static std::string SlowText(const std::string& value) {
    std::string big = "/*\n";
    for (int i = 0; i < kSlowLines; ++i) big += "a line of a long comment that the parser has to read\n";
    return big + "*/ " + value;
  }
};

TEST_F(DocumentIntegrityTest, CloseAndReopenNeverMixTheTwoDocuments) {
  for (const bool slow : {false, true}) {
    SCOPED_TRACE(slow ? "while a slow update runs" : "all at once");
    const std::string name = slow ? "slow.jsonnet" : "quick.jsonnet";
    const std::string old = "'old'";
    Open(name, slow ? SlowText(old) : old, 1);
    const int oldLine = slow ? kSlowLines + 1 : 0;
    ChangeDoc(name, 2, json::array({ChangeEvent(oldLine, 1, oldLine, 1, "X")}));  // an edit of the old text
    Close(name);
    Open(name, "'new'", 1);  // a reopening starts again at version 1
    ChangeDoc(name, 2, json::array({ChangeEvent(0, 4, 0, 4, "er")}));
    EXPECT_EQ(Output(name), "\"newer\"\n");
  }
}

TEST_F(DocumentIntegrityTest, VersionGapsAreAppliedAndOlderVersionsRefused) {
  Open("a.jsonnet", "'a'", 0);
  ChangeDoc("a.jsonnet", 7, json::array({ChangeEvent(0, 2, 0, 2, "b")}));
  ChangeDoc("a.jsonnet", 8, json::array({ChangeEvent(0, 3, 0, 3, "c")}));
  EXPECT_EQ(Output("a.jsonnet"), "\"abc\"\n");
  ChangeDoc("a.jsonnet", 8, json::array({ChangeEvent(0, 1, 0, 1, "!")}));  // not newer
  EXPECT_TRUE(p_->WaitForStderr("out of order delta-update for file with version current=8 new=8"));
  ChangeDoc("a.jsonnet", 9, json::array({ChangeEvent(0, 4, 0, 4, "d")}));
  EXPECT_EQ(Output("a.jsonnet"), "\"abcd\"\n");
}

TEST_F(DocumentIntegrityTest, FormattingAndEvaluationSeeEveryChangeBeforeThem) {
  // Each change adds a field; the request follows the last one at once.
  Open("a.jsonnet", SlowText("{\n}"), 1);
  const int line = kSlowLines + 2;  // where "}" stands
  std::string want = "{\n";
  for (int i = 0; i < 20; ++i) {
    const std::string field = "f" + std::to_string(i) + ": " + std::to_string(i) + ",\n";
    ChangeDoc("a.jsonnet", 2 + i, json::array({ChangeEvent(line + i, 0, line + i, 0, field)}));
  }
  const json formatted = Format("a.jsonnet");
  ASSERT_EQ(formatted["result"].size(), 1u) << formatted.dump().substr(0, 300);
  const std::string text = formatted["result"][0]["newText"];
  EXPECT_NE(text.find("f19: 19,\n}\n"), std::string::npos) << text.substr(text.size() - 200);
  EXPECT_EQ(formatted["result"][0]["range"]["end"], json({{"line", line + 21}, {"character", 0}}));

  ChangeDoc("a.jsonnet", 22, json::array({ChangeEvent(line, 0, line, 0, "last: true,\n")}));
  EXPECT_NE(Output("a.jsonnet").find("\"last\": true"), std::string::npos);
}

TEST_F(DocumentIntegrityTest, VersionsArePublishedAsSent) {
  for (const int version : {-5, 2147483647}) {
    Open("a.jsonnet", "{}", version);
    EXPECT_EQ(Published("a.jsonnet")["version"], version);
  }
}

TEST_F(DocumentIntegrityTest, LoneSurrogateEscapesReadAsReplacementCharacters) {
  const std::string uri = Uri("a.jsonnet");
  // Written by hand: a JSON library would not produce a lone surrogate.
  ASSERT_TRUE(p_->WriteRaw(FramedText(
      R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" + uri +
      R"(","languageId":"jsonnet","version":1,"text":"'a\ud83d b \udc00 c \ud83d\ude00 \\\\ud83d'"}}})")));
  EXPECT_EQ(Published("a.jsonnet")["diagnostics"], json::array());
  EXPECT_EQ(Output("a.jsonnet"), "\"a\xEF\xBF\xBD b \xEF\xBF\xBD c \xF0\x9F\x98\x80 \\\\ud83d\"\n");
}

TEST_F(DocumentIntegrityTest, ImportsOfSpecialFilesAreNotFound) {
  ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
  Open("a.jsonnet", "importstr 'pipe'");
  EXPECT_NE(Output("a.jsonnet").find("RUNTIME ERROR: couldn't open import \"pipe\": path 'pipe' not found in candidates"),
            std::string::npos);

  // A workspace at the file-system root reaches /dev/zero through its root view.
  // Should the refusal ever break, a sanitizer build fails fast rather than
  // eating the machine's memory.
  auto root = LspProcess::Start({.env = {"ASAN_OPTIONS=max_allocation_size_mb=512"}});
  ASSERT_TRUE(root->Call(1, "initialize", {{"rootUri", "file:///"}}));
  const std::string uri = "file://" + Path("b.jsonnet");
  root->Notify("textDocument/didOpen",
               {{"textDocument", {{"uri", uri}, {"languageId", "jsonnet"}, {"version", 1},
                                  {"text", "[importstr '/dev/zero', importstr 'dev/zero']"}}}});
  auto r = root->Call(2, "workspace/executeCommand",
                      {{"command", "quorvex.evaluate"},
                       {"arguments", json::array({json{{"textDocument", {{"uri", uri}}}}.dump()})}});
  ASSERT_TRUE(r);
  EXPECT_NE((*r)["result"]["output"].get<std::string>().find("not found in candidates"), std::string::npos) << r->dump();
}

TEST_F(DocumentIntegrityTest, TextsWithANulByteAreNeitherFormattedNorEvaluated) {
  const std::string text = std::string("{ a: 1 } // trailing\n// the rest \0 is kept\n", 43);
  Open("a.jsonnet", text);
  EXPECT_EQ(Published("a.jsonnet")["diagnostics"], json::array());
  EXPECT_EQ(Format("a.jsonnet")["result"], json::array());
  EXPECT_TRUE(p_->WaitForStderr("formatting: uri=" + Uri("a.jsonnet") + ": cannot format " + Path("a.jsonnet") +
                                ": it holds a NUL byte at 2:13"));
  EXPECT_EQ(Output("a.jsonnet"), "cannot evaluate " + Path("a.jsonnet") +
                                     ": it holds a NUL byte at 2:13 (the Jsonnet library reads text only up to it)");

  dir_.Write("lib.jsonnet", std::string("'x\0y'", 5));
  Open("b.jsonnet", "importstr 'lib.jsonnet'");
  EXPECT_NE(Output("b.jsonnet").find("cannot import " + Path("lib.jsonnet") + ": it holds a NUL byte at 1:3"),
            std::string::npos);
}

}  // namespace
}  // namespace quorvex::e2e
