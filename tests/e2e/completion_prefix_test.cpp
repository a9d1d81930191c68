// Completion of a word typed before the cursor, asked the way Neovim, Emacs
// and VS Code's Ctrl+Space ask (invoked, no trigger character): the items
// the word's start gives, each with an edit over the word in UTF-16 units of
// the document's text; the same whatever was typed in another document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workspace_session.hpp"

namespace quorvex::e2e {
namespace {

using nlohmann::json;

const json kInvoked = {{"context", {{"triggerKind", 1}}}};

class CompletionPrefixTest : public WorkspaceSession {
 protected:
  json Complete(const std::string& name, const json& position) {
    const json list = Ask("textDocument/completion", name, position, kInvoked);
    EXPECT_EQ(list["isIncomplete"], false);
    return list["items"];
  }
  // The item labelled `label`, or null.
  static json Item(const json& items, const std::string& label) {
    for (const json& item : items) {
      if (item["label"] == label) return item;
    }
    return nullptr;
  }
};

// One line of `text`, 0-based, from `begin` to `end` in UTF-16 units.
json Span(int line, int begin, int end) {
  return {{"start", {{"line", line}, {"character", begin}}}, {"end", {{"line", line}, {"character", end}}}};
}

struct PrefixCase {
  const char* name;
  const char* text;  // the cursor at "<|>"
  const char* label;
  json range;          // the label's edit
  std::size_t atLeast;  // the list's least length: all items, unfiltered
};

const std::vector<PrefixCase>& Cases() {
  static const auto* cases = new std::vector<PrefixCase>{
      {"a function of std in a field value", "{a: std.fo<|>}", "format", Span(0, 8, 10), 100},
      {"a field of a local", "local o = {alpha: 1, beta: 2};\no.al<|>", "alpha", Span(1, 2, 4), 2},
      {"a variable in an array element", "local one = 1, two = 2;\n[one<|>, two]", "two", Span(1, 1, 4), 3},
      {"a field in an argument, after wide characters", "local o = {alpha: 1};\nstd.length(['🛒 é', o.al<|>])",
       "alpha", Span(1, 22, 24), 1},
  };
  return *cases;
}

TEST_F(CompletionPrefixTest, AWordTypedCompletesLikeItsStartInEveryDocument) {
  std::vector<json> first;
  for (std::size_t i = 0; i < Cases().size(); ++i) {
    const PrefixCase& c = Cases()[i];
    SCOPED_TRACE(c.name);
    const Marked m = Mark(c.text);
    const std::string name = "case" + std::to_string(i) + ".jsonnet";
    OpenParsed(name, m.text);
    const json items = Complete(name, m.position);
    EXPECT_GE(items.size(), c.atLeast);
    const json item = Item(items, c.label);
    ASSERT_FALSE(item.is_null()) << items.dump();
    EXPECT_EQ(item["textEdit"], (json{{"range", c.range}, {"newText", c.label}}));
    first.push_back(items);
  }
  // A dot typed in another document, then asked again: the same answers.
  const Marked other = Mark("local o = {a: 1};\no<|>");
  OpenParsed("other.jsonnet", other.text);
  ChangeDoc("other.jsonnet", 2, json::array({{{"range", {{"start", other.position}, {"end", other.position}}}, {"text", "."}}}));
  for (std::size_t i = 0; i < Cases().size(); ++i) {
    SCOPED_TRACE(Cases()[i].name);
    EXPECT_EQ(Complete("case" + std::to_string(i) + ".jsonnet", Mark(Cases()[i].text).position), first[i]);
  }
}

// A word that is no variable yet, also where the object is not closed: the
// tree has it in an error node.
TEST_F(CompletionPrefixTest, AVariableTypedWhereItIsNotYetBound) {
  int n = 0;
  for (const char* text : {"local somevar = 1;\n{a: so<|>}", "local somevar = 1;\n{a: so<|>"}) {
    SCOPED_TRACE(text);
    const Marked m = Mark(text);
    const std::string name = "unbound" + std::to_string(++n) + ".jsonnet";
    OpenParsed(name, m.text);
    const json item = Item(Complete(name, m.position), "somevar");
    ASSERT_FALSE(item.is_null());
    EXPECT_EQ(item["textEdit"], (json{{"range", Span(1, 4, 6)}, {"newText", "somevar"}}));
  }
}

// A client that takes an InsertReplaceEdit gets one: inserted, it replaces
// the word up to the cursor; replacing, the whole word.
TEST(CompletionPrefixEditTest, InsertReplaceForClientsThatTakeIt) {
  testutil::TempDir dir;
  const std::string uri = "file://" + dir.path() + "/a.jsonnet";
  const Marked m = Mark("local o = {alpha: 1};\no.al<|>pha");
  for (const bool takes : {false, true}) {
    SCOPED_TRACE(takes ? "takes it" : "does not");
    auto p = LspProcess::Start();
    const json capabilities = {
        {"textDocument", {{"completion", {{"completionItem", {{"insertReplaceSupport", takes}}}}}}}};
    ASSERT_TRUE(p->Call(1, "initialize", {{"rootUri", "file://" + dir.path()}, {"capabilities", capabilities}}));
    p->Notify("textDocument/didOpen",
              {{"textDocument", {{"uri", uri}, {"languageId", "jsonnet"}, {"version", 1}, {"text", m.text}}}});
    ASSERT_TRUE(p->ReadNotification("textDocument/publishDiagnostics"));
    const auto r = p->Call(2, "textDocument/completion",
                           {{"textDocument", {{"uri", uri}}}, {"position", m.position}, {"context", {{"triggerKind", 1}}}});
    ASSERT_TRUE(r && r->contains("result")) << (r ? r->dump() : "no answer");
    const json& items = (*r)["result"]["items"];
    ASSERT_EQ(items.size(), 1u) << items.dump();
    const json expected = takes ? json{{"newText", "alpha"}, {"insert", Span(1, 2, 4)}, {"replace", Span(1, 2, 7)}}
                                : json{{"range", Span(1, 2, 4)}, {"newText", "alpha"}};
    EXPECT_EQ(items[0]["textEdit"], expected);
  }
}

}  // namespace
}  // namespace quorvex::e2e
