// Folding ranges through the real server on a small file: every construct
// that folds, closing lines left visible, runs of comment lines, and empty
// answers without a tree.
#include <gtest/gtest.h>

#include <string>

#include "workspace_session.hpp"

namespace quorvex::e2e {
namespace {

using nlohmann::json;

// Checks which line ranges the server offers for folding, by comparing its whole answer with a
// literal list. Folds sends the request for a document by name and hands back the bare result,
// whether or not that document was opened. One test walks through the constructs of a complete
// file, the other covers a document without a tree and a text that breaks off.
class FoldingTest : public WorkspaceSession {
 protected:
  json Folds(const std::string& name) {
    const json r = Request("textDocument/foldingRange", {{"textDocument", {{"uri", Uri(name)}}}});
    EXPECT_TRUE(r.contains("result")) << r.dump();
    // `r` is const, so value() reads the key with a fallback; a reply without a result gives null,
    // which differs from the empty array the tests expect.
    return r.value("result", json());
  }
};

TEST_F(FoldingTest, ConstructsOverSeveralLinesAndCommentRuns) {
  const std::string text =
      "// Settings\n"                  // 0
      "# for the service\n"            // 1
      "local util = {\n"               // 2
      "  join(sep, parts)::\n"         // 3
      "    std.join(sep, parts),\n"    // 4
      "  port: 80,\n"                  // 5
      "};\n"                           // 6
      "local f(x) =\n"                 // 7
      "  x + 1;\n"                     // 8
      "{\n"                            // 9
      "  list: [\n"                    // 10
      "    1,\n"                       // 11
      "    2,\n"                       // 12
      "  ],\n"                         // 13
      "  call: std.join(\n"            // 14
      "    ',',\n"                     // 15
      "    ['a', 'b'],\n"              // 16
      "  ),\n"                         // 17
      "  text: |||\n"                  // 18
      "    line one\n"                 // 19
      "    line two\n"                 // 20
      "  |||,\n"                       // 21
      "  fn: function(a)\n"            // 22
      "    a * 2,\n"                   // 23
      "  one: { a: 1 },\n"             // 24
      "  // a single comment\n"        // 25
      "  comp: [x for x in [1, 2]\n"   // 26
      "         if x > 1],\n"          // 27
      "  obj: { a: 1,\n"               // 28
      "    b: 2 },\n"                  // 29
      "}\n";                           // 30
  OpenParsed("a.jsonnet", text);
  EXPECT_EQ(Folds("a.jsonnet"), json::parse(R"J([
    {"startLine": 0, "endLine": 1, "kind": "comment"},
    {"startLine": 2, "endLine": 5},
    {"startLine": 3, "endLine": 4},
    {"startLine": 7, "endLine": 8},
    {"startLine": 9, "endLine": 29},
    {"startLine": 10, "endLine": 12},
    {"startLine": 14, "endLine": 16},
    {"startLine": 18, "endLine": 20},
    {"startLine": 22, "endLine": 23},
    {"startLine": 26, "endLine": 27},
    {"startLine": 28, "endLine": 29}
  ])J"));
}

TEST_F(FoldingTest, EmptyWithoutATreeAndWhatCanBeReadOfABrokenText) {
  EXPECT_EQ(Folds("never.jsonnet"), json::array());
  // The array folds; the object whose brace is never closed runs to the end.
  OpenAndWait("bad.jsonnet", "{\n  a: [\n    1,\n  ],\n  b: \n");
  EXPECT_EQ(Folds("bad.jsonnet"), json::parse(R"([{"startLine":0,"endLine":4},{"startLine":1,"endLine":2}])"));
}

}  // namespace
}  // namespace quorvex::e2e
