// Bad input to references, highlights, rename, the quick fix and folding:
// positions and ranges outside the text, documents never opened or already
// closed, a change that carries an older version. Each answers its empty
// result, never an error, and the server goes on serving.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "workspace_session.hpp"

namespace quorvex::e2e {
namespace {

using nlohmann::json;

class BadRequestsTest : public WorkspaceSession {
 protected:
  static json Pos(std::int64_t line, std::int64_t character) { return {{"line", line}, {"character", character}}; }

  // Every request at `position` (and over `range`), with the empty answer
  // each must give.
  void ExpectEmpty(const std::string& name, const json& position, const json& range) {
    const json doc = {{"uri", Uri(name)}};
    const struct {
      const char* method;
      json params;
      json empty;
    } requests[] = {
        {"textDocument/references",
         {{"textDocument", doc}, {"position", position}, {"context", {{"includeDeclaration", true}}}},
         json::array()},
        {"textDocument/documentHighlight", {{"textDocument", doc}, {"position", position}}, json::array()},
        {"textDocument/prepareRename", {{"textDocument", doc}, {"position", position}}, json()},
        {"textDocument/rename", {{"textDocument", doc}, {"position", position}, {"newName", "z"}}, json()},
        {"textDocument/codeAction",
         {{"textDocument", doc}, {"range", range}, {"context", {{"diagnostics", json::array()}}}},
         json::array()},
    };
    for (const auto& r : requests) {
      const json reply = Request(r.method, r.params);
      EXPECT_EQ(reply.value("result", json("no result")), r.empty) << r.method << " " << reply.dump();
    }
  }
  json Folds(const std::string& name) {
    return Request("textDocument/foldingRange", {{"textDocument", {{"uri", Uri(name)}}}}).value("result", json("none"));
  }
};

constexpr const char* kText = "local x = 1;\nlocal unused = 2;\n{\n  a: x,\n}\n";

TEST_F(BadRequestsTest, OutsideTheTextAndWithoutADocument) {
  ASSERT_EQ(OpenAndWait("a.jsonnet", kText).size(), 1u);  // the unused local
  const json far = Pos(4294967295, 4294967295);
  const json outside[][2] = {
      {Pos(40, 0), {{"start", Pos(40, 0)}, {"end", Pos(41, 0)}}},
      {Pos(0, 900), {{"start", Pos(0, 900)}, {"end", Pos(0, 901)}}},
      {far, {{"start", far}, {"end", far}}},
      // A range that ends before it starts, over no finding.
      {Pos(4, 1), {{"start", Pos(4, 1)}, {"end", Pos(3, 0)}}},
  };
  for (const auto& [position, range] : outside) ExpectEmpty("a.jsonnet", position, range);

  const json everything = {{"start", Pos(0, 0)}, {"end", far}};
  ExpectEmpty("never.jsonnet", Pos(0, 6), everything);
  EXPECT_EQ(Folds("never.jsonnet"), json::array());
  Close("a.jsonnet");
  ExpectEmpty("a.jsonnet", Pos(0, 6), everything);
  EXPECT_EQ(Folds("a.jsonnet"), json::array());
}

TEST_F(BadRequestsTest, AChangeWithAnOlderVersionLeavesTheTextAsItWas) {
  Open("a.jsonnet", kText, 5);
  ASSERT_FALSE(Published("a.jsonnet").is_null());
  // Version 3 after 5 is refused: the answers follow the text of version 5.
  ChangeDoc("a.jsonnet", 3, json::array({ChangeEvent(0, 6, 0, 7, "y"), ChangeEvent(3, 5, 3, 6, "y")}));
  const json refs = Request("textDocument/references", {{"textDocument", {{"uri", Uri("a.jsonnet")}}},
                                                        {"position", Pos(3, 5)},
                                                        {"context", {{"includeDeclaration", true}}}});
  ASSERT_TRUE(refs.contains("result")) << refs.dump();
  EXPECT_EQ(refs["result"].size(), 2u) << refs.dump();
  const json renamed = Request("textDocument/rename",
                               {{"textDocument", {{"uri", Uri("a.jsonnet")}}}, {"position", Pos(3, 5)}, {"newName", "z"}});
  ASSERT_TRUE(renamed.contains("result")) << renamed.dump();
  EXPECT_EQ(ApplyEdits(kText, renamed["result"]["changes"][Uri("a.jsonnet")]),
            "local z = 1;\nlocal unused = 2;\n{\n  a: z,\n}\n");
  EXPECT_EQ(Folds("a.jsonnet"), json::parse(R"([{"startLine": 2, "endLine": 3}])"));
}

}  // namespace
}  // namespace quorvex::e2e
