// Requests that wait for a document's queued changes answer for the text the
// request followed, never for a change sent after it: the client applies a
// formatting edit to the text it had when it asked.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "workspace_session.hpp"

namespace quorvex::e2e {
namespace {

using nlohmann::json;

class RequestOrderTest : public WorkspaceSession {};

TEST_F(RequestOrderTest, EveryAnswerIsForTheTextTheRequestFollowed) {
  OpenParsed("a.jsonnet", "{a:0}");
  struct Asked {
    std::string kind;
    int value;  // the `a` of the text the request followed
    size_t use = 0;  // where the variable's use starts, for highlights
  };
  std::map<int, Asked> asked;
  int version = 1;
  int id = 1000;
  auto change = [&](const std::string& text) {
    ChangeDoc("a.jsonnet", ++version, json::array({json{{"text", text}}}));
  };
  for (int k = 1; k <= 60; ++k) {
    const std::string name(static_cast<size_t>(k % 4 + 1), 'v');
    const std::string text = k % 3 == 2 ? "local " + name + " = " + std::to_string(k) + "; " + name
                                        : "{a:" + std::to_string(k) + "}";
    change(text);
    const json doc = {{"uri", Uri("a.jsonnet")}};
    if (k % 3 == 0) {
      p_->Request(++id, "workspace/executeCommand",
                  {{"command", "quorvex.evaluate"}, {"arguments", EvaluateArguments("a.jsonnet")}});
      asked[id] = {"evaluate", k};
    } else if (k % 3 == 1) {
      p_->Request(++id, "textDocument/formatting",
                  {{"textDocument", doc}, {"options", {{"tabSize", 2}, {"insertSpaces", true}}}});
      asked[id] = {"format", k};
    } else {
      p_->Request(++id, "textDocument/documentHighlight",
                  {{"textDocument", doc}, {"position", {{"line", 0}, {"character", 6}}}});
      asked[id] = {"highlight", k, text.rfind(name)};
    }
    // Changes right behind the request, of another shape.
    change("{b:" + std::to_string(k) + ", c: 1}");
    change("{b:" + std::to_string(k) + "}");
  }
  size_t answered = 0;
  while (answered < asked.size()) {
    auto m = p_->Read();
    ASSERT_TRUE(m) << "answered " << answered << " of " << asked.size();
    if (!m->contains("id") || !asked.contains((*m)["id"].get<int>())) continue;
    ++answered;
    const Asked& a = asked[(*m)["id"].get<int>()];
    SCOPED_TRACE(a.kind + " after a:" + std::to_string(a.value));
    ASSERT_TRUE(m->contains("result")) << m->dump();
    const json& r = (*m)["result"];
    if (a.kind == "evaluate") {
      EXPECT_EQ(json::parse(r["output"].get<std::string>()), json({{"a", a.value}}));
    } else if (a.kind == "format") {
      ASSERT_EQ(r.size(), 1u) << r.dump();
      EXPECT_EQ(r[0]["newText"], "{ a: " + std::to_string(a.value) + " }\n");
    } else {
      // The binding and its use in that text; the texts after it bind nothing.
      ASSERT_EQ(r.size(), 2u) << r.dump();
      EXPECT_EQ(r[0]["range"]["start"]["character"], 6);
      EXPECT_EQ(r[1]["range"]["start"]["character"], a.use);
    }
  }
}

}  // namespace
}  // namespace quorvex::e2e
