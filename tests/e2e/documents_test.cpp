// Open documents through the real server: the published diagnostics of
// every update, and the server's copy of the text after many edits.
#include <gtest/gtest.h>

#include <random>

#include "workspace_session.hpp"

namespace quorvex::e2e {
namespace {

using nlohmann::json;

using DocumentsTest = WorkspaceSession;

TEST_F(DocumentsTest, SyntaxErrorThenValidTextClearsTheList) {
  Open("a.jsonnet", "local x = 1\nx +");
  json d = Published("a.jsonnet");
  // The first error as the strict parse reports it, then the missing operand.
  ASSERT_EQ(d["diagnostics"].size(), 2u) << d.dump();
  EXPECT_EQ(d["diagnostics"][1]["message"], Path("a.jsonnet") + ":2:4 unexpected end of file");
  const json& diag = d["diagnostics"][0];
  EXPECT_EQ(diag["severity"], 1);
  EXPECT_EQ(diag["source"], "jsonnet");
  EXPECT_FALSE(diag.contains("code"));
  EXPECT_EQ(diag["range"], json::parse(R"({"start":{"line":1,"character":0},"end":{"line":1,"character":1}})"));
  EXPECT_EQ(diag["message"].get<std::string>().rfind(Path("a.jsonnet") + ":2:1-2 ", 0), 0u) << diag["message"];
  EXPECT_EQ(d["version"], 1);

  ChangeDoc("a.jsonnet", 2, json::array({ChangeEvent(0, 11, 0, 11, ";"), ChangeEvent(1, 3, 1, 3, " 2")}));
  d = Published("a.jsonnet");
  EXPECT_EQ(d["diagnostics"], json::array()) << d.dump();
  EXPECT_EQ(d["version"], 2);
}

TEST_F(DocumentsTest, DiagnosticRangesCountUtf16Units) {
  // "é" is one unit in two bytes, "😀" two units in four bytes.
  Open("a.jsonnet", "local s = 'é😀'; s +");
  const json d = Published("a.jsonnet");
  ASSERT_EQ(d["diagnostics"].size(), 1u) << d.dump();
  // The end of the text: byte column 23, UTF-16 column 20.
  EXPECT_EQ(d["diagnostics"][0]["range"], json::parse(R"({"start":{"line":0,"character":20},"end":{"line":0,"character":20}})"));
}

TEST_F(DocumentsTest, ABrokenTextHasItsErrorAndTheLintOfTheRest) {
  Open("a.jsonnet", "local x = 1;\nx");
  EXPECT_EQ(Published("a.jsonnet")["diagnostics"], json::array());
  // Typing a new local before its ";": the error of the text as typed, and
  // the lint of the tree as it reads (the new local is not used yet).
  ChangeDoc("a.jsonnet", 2, json::array({ChangeEvent(0, 12, 0, 12, "\nlocal y = 2")}));
  json d = Published("a.jsonnet");
  ASSERT_EQ(d["diagnostics"].size(), 2u) << d.dump();
  EXPECT_EQ(d["diagnostics"][0]["severity"], 1);
  EXPECT_EQ(d["diagnostics"][0]["source"], "jsonnet");
  EXPECT_EQ(d["diagnostics"][1]["code"], "UnusedVar");
  EXPECT_EQ(d["diagnostics"][1]["message"], "unused local variable 'y'");
}

TEST_F(DocumentsTest, VersionZeroIsLeftOutAndClosedDocumentsAreForgotten) {
  Open("a.jsonnet", "{}", 0);
  json d = Published("a.jsonnet");
  EXPECT_FALSE(d.contains("version")) << d.dump();
  EXPECT_EQ(d["diagnostics"], json::array());
  p_->Notify("textDocument/didClose", {{"textDocument", {{"uri", Uri("a.jsonnet")}}}});
  EXPECT_EQ(Published("a.jsonnet"), json({{"uri", Uri("a.jsonnet")}, {"diagnostics", json::array()}}));
  // A change after the close breaks the version rule: logged, nothing published, server alive.
  ChangeDoc("a.jsonnet", 1, json::array({ChangeEvent(0, 0, 0, 0, " ")}));
  EXPECT_TRUE(p_->WaitForStderr("invariant: " + Path("a.jsonnet") + ": delta-update for file with no data"));
  EXPECT_TRUE(p_->Call(9, "shutdown", nullptr));
}

TEST_F(DocumentsTest, ClosingClearsTheDocumentsProblems) {
  Open("a.jsonnet", "{", 3);
  // Where the text ends, and where the brace that is never closed opened.
  ASSERT_EQ(Published("a.jsonnet")["diagnostics"].size(), 2u);
  Close("a.jsonnet");
  EXPECT_EQ(Published("a.jsonnet"), json({{"uri", Uri("a.jsonnet")}, {"diagnostics", json::array()}}));
}

TEST_F(DocumentsTest, SaveChangesNothingAndBadParamsOpenNothing) {
  Open("a.jsonnet", "{}");
  EXPECT_EQ(Published("a.jsonnet")["version"], 1);
  p_->Notify("textDocument/didSave", {{"textDocument", {{"uri", Uri("a.jsonnet")}}}, {"text", "{"}});
  EXPECT_TRUE(p_->WaitForStderr("did-save: uri=" + Uri("a.jsonnet")));
  p_->Notify("textDocument/didOpen", "not an object");
  ChangeDoc("a.jsonnet", 2, json::array({ChangeEvent(0, 1, 0, 1, "a: 1")}));
  json d = Published("a.jsonnet");
  EXPECT_EQ(d["version"], 2);
  EXPECT_EQ(d["diagnostics"], json::array()) << "the saved text was not taken";
}

TEST_F(DocumentsTest, WithTheLinterOffNothingIsEvaluated) {
  p_->Notify("workspace/didChangeConfiguration", {{"settings", {{"diag", {{"linter", false}, {"evaluate", true}}}}}});
  Open("a.jsonnet", "error 'boom'");
  EXPECT_EQ(Published("a.jsonnet")["diagnostics"], json::array());
}

// The editor's copy of a document as lines of code points, so that positions
// can be given in UTF-16 units the way editors send them.
class EditorText {
 public:
  explicit EditorText(const std::u32string& text) {
    lines_.emplace_back();
    for (char32_t c : text) {
      if (c == U'\n') {
        lines_.emplace_back();
      } else {
        lines_.back() += c;
      }
    }
  }
  size_t Lines() const { return lines_.size(); }
  size_t LineLength(size_t line) const { return lines_[line].size(); }
  // UTF-16 units before code point `index` of `line`.
  int Utf16Column(size_t line, size_t index) const {
    int units = 0;
    for (size_t i = 0; i < index; ++i) units += lines_[line][i] > 0xFFFF ? 2 : 1;
    return units;
  }
  void Replace(size_t line, size_t col, size_t endLine, size_t endCol, const std::u32string& text) {
    std::u32string joined = lines_[line].substr(0, col) + text + lines_[endLine].substr(endCol);
    lines_.erase(lines_.begin() + static_cast<long>(line), lines_.begin() + static_cast<long>(endLine) + 1);
    EditorText pieces(joined);
    lines_.insert(lines_.begin() + static_cast<long>(line), pieces.lines_.begin(), pieces.lines_.end());
  }
  std::string Utf8() const {
    std::string out;
    for (size_t i = 0; i < lines_.size(); ++i) {
      if (i > 0) out += '\n';
      out += ToUtf8(lines_[i]);
    }
    return out;
  }
  static std::string ToUtf8(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) {
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return out;
  }

 private:
  std::vector<std::u32string> lines_;
};

// A few hundred random edits, several events per notification, on lines with
// accents, CJK and emoji. The text lives inside a block comment so every
// version parses; a second document reads it back with importstr through the
// evaluate command, which gives the server's text exactly.
TEST_F(DocumentsTest, RandomEditsKeepTheServersTextEqualToTheEditors) {
  const std::u32string alphabet = U"abc xyz\n\t{}:é日😀ß";
  EditorText editor(U"/*\nhéllo wörld 😀\n日本語 text\n\nplain line\n*/ null");
  Open("doc.jsonnet", editor.Utf8());
  std::mt19937 rng(12345);
  auto pick = [&](size_t n) { return static_cast<size_t>(std::uniform_int_distribution<size_t>(0, n - 1)(rng)); };
  int version = 1;
  for (int notification = 0; notification < 150; ++notification) {
    json events = json::array();
    const size_t count = 1 + pick(3);
    for (size_t e = 0; e < count; ++e) {
      // Positions stay strictly inside the comment: lines 1 .. Lines()-2.
      const size_t body = editor.Lines() - 2;
      size_t line = 1 + pick(body), endLine = line;
      if (pick(4) == 0) endLine = std::min(line + pick(2), editor.Lines() - 2);
      size_t col = pick(editor.LineLength(line) + 1), endCol = pick(editor.LineLength(endLine) + 1);
      if (endLine == line && endCol < col) std::swap(col, endCol);
      if (pick(3) == 0) endLine = line, endCol = col;  // a pure insertion
      std::u32string text;
      for (size_t k = pick(4); k > 0; --k) text += alphabet[pick(alphabet.size())];
      events.push_back(ChangeEvent(static_cast<int>(line), editor.Utf16Column(line, col), static_cast<int>(endLine),
                              editor.Utf16Column(endLine, endCol), EditorText::ToUtf8(text)));
      editor.Replace(line, col, endLine, endCol, text);
    }
    ChangeDoc("doc.jsonnet", ++version, events);
  }
  // Every version parses; the last one published is the last one sent.
  for (;;) {
    json d = Published("doc.jsonnet");
    ASSERT_FALSE(d.is_null()) << "no diagnostics for the last version";
    ASSERT_EQ(d["diagnostics"], json::array()) << d.dump();
    if (d["version"] == version) break;
  }
  Open("check.jsonnet", "importstr 'doc.jsonnet'");
  ASSERT_EQ(Published("check.jsonnet")["diagnostics"], json::array());
  const json reply = Evaluate("check.jsonnet");
  ASSERT_TRUE(reply.contains("result")) << reply.dump();
  const std::string output = reply["result"]["output"];
  EXPECT_EQ(json::parse(output).get<std::string>(), editor.Utf8());
}

}  // namespace
}  // namespace quorvex::e2e
