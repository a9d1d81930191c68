// The quorvex.evaluate command and document formatting through the real
// server.
#include <gtest/gtest.h>

#include "workspace_session.hpp"

namespace quorvex::e2e {
namespace {

using nlohmann::json;

// Every test talks to the server through the inherited session helpers: it opens a text, waits for
// the diagnostics published for it, then sends a command or a formatting request and compares the
// answer. Failures inside Jsonnet are expected as ordinary results, while malformed requests are
// expected as JSON-RPC errors.
class EvaluateTest : public WorkspaceSession {};

// Both cases open the same name, so the second also shows that the output follows the newly opened
// text.
TEST_F(EvaluateTest, OutputsOfDocuments) {
  struct Case {
    const char* name;
    std::string text;
    std::string output;
  } cases[] = {
      {"empty object", "{}", "{ }\n"},
      {"fields sorted, hidden left out", "{ b: [1, 2.5, []], a:: 0, c: 'x' }",
       "{\n   \"b\": [\n      1,\n      2.5,\n      [ ]\n   ],\n   \"c\": \"x\"\n}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty list shows that the text was read without complaint, so a mismatch below comes from
    // the evaluation.
    ASSERT_EQ(OpenAndWait("a.jsonnet", c.text), json::array());
    json r = Evaluate("a.jsonnet");
    EXPECT_EQ(r["result"]["output"], c.output) << r.dump();
  }
}

TEST_F(EvaluateTest, RuntimeErrorsAreAnswersWithTheirFrames) {
  ASSERT_EQ(OpenAndWait("a.jsonnet", "local f(x) = if x == 0 then error 'boom' else f(x - 1);\n{ a: f(1) }"), json::array());
  json r = Evaluate("a.jsonnet");
  const std::string path = Path("a.jsonnet");
  EXPECT_EQ(r["result"]["output"], "RUNTIME ERROR: boom\n"
                                   "    " + path + ":1:29-41: function <f>\n"
                                   "    " + path + ":1:47-55: function <f>\n"
                                   "    " + path + ":2:6-10: object <anonymous>\n"
                                   "    During manifestation: \n")
      << r.dump();

  // Each call waits for the next one to finish its addition, so f(1000) nests deeper than the
  // stack limit. Only the start of the answer is compared, as rfind from position 0 is a prefix
  // test.
  ASSERT_EQ(OpenAndWait("deep.jsonnet", "local f(x) = if x == 0 then 0 else 1 + f(x - 1); f(1000)"), json::array());
  const std::string deep = Evaluate("deep.jsonnet")["result"]["output"];
  EXPECT_EQ(deep.rfind("RUNTIME ERROR: max stack frames exceeded.\n", 0), 0u) << deep;
}

// The arguments are checked before the command name: an unknown command with one string gets
// -32601, but with the number 1 it gets -32602. No case opens the document, which the last one
// relies on.
TEST_F(EvaluateTest, ErrorsOfTheCommand) {
  // The command takes this object serialised into a single string, so passing it unserialised is
  // an error.
  const json doc = json{{"textDocument", {{"uri", Uri("a.jsonnet")}}}};
  struct Case {
    const char* name;
    std::string command;
    json arguments;
    int code;
    std::string message;
  } cases[] = {
      {"object instead of a string", "quorvex.evaluate", json::array({doc}), -32602, "JSON-RPC invalid params"},
      {"two arguments", "quorvex.evaluate", json::array({doc.dump(), doc.dump()}), -32602, "JSON-RPC invalid params"},
      {"no arguments", "quorvex.evaluate", json::array(), -32602, "JSON-RPC invalid params"},
      {"wrong command", "quorvex.other", json::array({doc.dump()}), -32601, "JSON-RPC method not found"},
      {"wrong command and arguments", "quorvex.other", json::array({1}), -32602, "JSON-RPC invalid params"},
      {"not JSON", "quorvex.evaluate", json::array({"{"}), -32602, "JSON-RPC invalid params"},
      {"wrong member type", "quorvex.evaluate", json::array({R"({"textDocument":"x"})"}), -32602,
       "JSON-RPC invalid params"},
      {"no document", "quorvex.evaluate", json::array({"{}"}), -32602, "JSON-RPC invalid params"},
      {"document not open", "quorvex.evaluate", json::array({doc.dump()}), 0,
       "cannot get jsonnet VM for file '" + Path("a.jsonnet") + "'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json r = Command(c.command, c.arguments);
    ASSERT_TRUE(r.contains("error")) << r.dump();
    EXPECT_EQ(r["error"]["code"], c.code);
    EXPECT_EQ(r["error"]["message"], c.message);
  }
}

TEST_F(EvaluateTest, MemberNamesMatchInAnyCaseAndBrokenTextsAnswerTheirStaticError) {
  ASSERT_EQ(OpenAndWait("a.jsonnet", "{ x: 1 }"), json::array());
  json r = Command("quorvex.evaluate", json::array({R"({"TEXTDOCUMENT":{"Uri":")" + Uri("a.jsonnet") + R"("},"extra":1})"}));
  EXPECT_EQ(r["result"]["output"], "{\n   \"x\": 1\n}\n") << r.dump();

  // Inserting "}" at the very start gives "}{ x: 1 }", so the expected error is at 1:1.
  p_->Notify("textDocument/didChange",
             {{"textDocument", {{"uri", Uri("a.jsonnet")}, {"version", 2}}},
              {"contentChanges", json::array({{{"range", {{"start", {{"line", 0}, {"character", 0}}},
                                                          {"end", {{"line", 0}, {"character", 0}}}}},
                                               {"text", "}"}}})}});
  ASSERT_TRUE(p_->ReadNotification("textDocument/publishDiagnostics"));
  // The text as it is now, worded as the jsonnet command words it.
  EXPECT_EQ(Evaluate("a.jsonnet")["result"]["output"],
            "STATIC ERROR: " + Path("a.jsonnet") + ":1:1: unexpected: \"}\" while parsing terminal")
      << "the old text is not evaluated";
}

// std.trace returns its second argument, hence the output 1.
TEST_F(EvaluateTest, TraceOutputGoesNowhere) {
  ASSERT_EQ(OpenAndWait("a.jsonnet", "std.trace('secret-trace-text', 1)"), json::array());
  EXPECT_EQ(Evaluate("a.jsonnet")["result"]["output"], "1\n");
  // The server has to exit before its streams are searched, otherwise late output could be missed.
  p_->CloseStdin();
  EXPECT_EQ(p_->Wait(), 0);
  EXPECT_EQ(p_->DrainStdout().find("secret-trace-text"), std::string::npos);
  EXPECT_EQ(p_->Stderr().find("secret-trace-text"), std::string::npos);
}

// The edit ends at character 0 of the line after the last, even without a final line feed: three
// lines of text give an end of 3:0. A text that cannot be formatted gets an empty list of edits,
// not an error.
TEST_F(EvaluateTest, FormattingEditCoversTheWholeDocument) {
  struct Case {
    const char* name;
    std::string text;
    json answer;
  } cases[] = {
      {"one line", "null", json::parse(R"([{"range":{"start":{"line":0,"character":0},"end":{"line":1,"character":0}},"newText":"null\n"}])")},
      // The library's formatter refuses an empty text.
      {"empty document", "", json::array()},
      {"last line without line feed", "{\n a: 1,\n}",
       json::parse(R"([{"range":{"start":{"line":0,"character":0},"end":{"line":3,"character":0}},"newText":"{\n  a: 1,\n}\n"}])")},
      {"syntax error", "{ a: ", json::array()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The diagnostics are ignored because the syntax error case is bound to have some.
    OpenAndWait("f.jsonnet", c.text);
    EXPECT_EQ(Format("f.jsonnet", 2)["result"], c.answer);
  }
  EXPECT_EQ(Format("not-open.jsonnet", 2)["result"], json::array());
}

TEST_F(EvaluateTest, FormattingOptionsFollowTheConfiguration) {
  // Quoted name, single-quoted value and indentation are chosen so that each option visibly
  // changes the text.
  const std::string text = "{\n\"a\": 'x', // c\n}\n";
  OpenAndWait("f.jsonnet", text);
  struct Case {
    const char* name;
    json settings;  // null: the defaults
    int tabSize;
    std::string formatted;
  } cases[] = {
      {"defaults", nullptr, 8, "{\n  a: \"x\",  // c\n}\n"},
      {"indent from the tab size", {{"fmt", {{"indent", 0}, {"stringStyle", "\""}, {"commentStyle", "//"}, {"prettyFieldNames", true}}}}, 4,
       "{\n    a: \"x\",  // c\n}\n"},
      {"configured indent wins", {{"fmt", {{"indent", 3}}}}, 8, "{\n   \"a\": 'x',  // c\n}\n"},
      {"single quotes and hash comments", {{"fmt", {{"indent", 2}, {"stringStyle", "'"}, {"commentStyle", "#"}}}}, 8,
       "{\n  'a': 'x',  # c\n}\n"},
      {"style words are not styles", {{"fmt", {{"indent", 2}, {"stringStyle", "double"}, {"commentStyle", "hash"}}}}, 8,
       "{\n  \"a\": 'x',  // c\n}\n"},
  };
  // The defaults can only be seen before the first push, so that case must stay first. Later
  // pushes do not build on each other: the third case keeps 'x' although the second asked for
  // double quotes.
  bool first = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!first) Configure(c.settings);
    first = false;
    json r = Format("f.jsonnet", c.tabSize);
    ASSERT_EQ(r["result"].size(), 1u) << r.dump();
    EXPECT_EQ(r["result"][0]["newText"], c.formatted);
  }
}

}  // namespace
}  // namespace quorvex::e2e
