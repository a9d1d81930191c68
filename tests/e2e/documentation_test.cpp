// Documentation through the real server: markdown for clients whose
// initialize capabilities ask for it (plain text otherwise), and docsonnet
// in a real generated library (the grafonnet fixture, its vendor tree found
// as a jsonnet-bundler project).
#include <gtest/gtest.h>

#include <string>

#include "common/temp_dir.hpp"
#include "lsp_process.hpp"
#include "workspace_session.hpp"

namespace quorvex::e2e {
namespace {

using nlohmann::json;
using testutil::TempDir;

// A server initialised on `root` with the given client capabilities.
std::unique_ptr<LspProcess> Started(const std::string& root, const json& capabilities) {
  auto p = LspProcess::Start();
  EXPECT_TRUE(p->Call(1, "initialize", {{"rootUri", "file://" + root}, {"capabilities", capabilities}}));
  return p;
}

// Opens `text` as `uri` and waits for its diagnostics.
void OpenAndWait(LspProcess& p, const std::string& uri, const std::string& text) {
  p.Notify("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"languageId", "jsonnet"}, {"version", 1}, {"text", text}}}});
  for (;;) {
    auto n = p.ReadNotification("textDocument/publishDiagnostics", 60s);
    ASSERT_TRUE(n);
    if ((*n)["params"]["uri"] == uri) return;
  }
}

json Result(LspProcess& p, int id, const std::string& method, const std::string& uri, const json& position,
            const json& extra = json::object()) {
  json params = {{"textDocument", {{"uri", uri}}}, {"position", position}};
  params.update(extra);
  auto r = p.Call(id, method, params, 60s);
  EXPECT_TRUE(r && r->contains("result")) << (r ? r->dump() : "no answer");
  return r && r->contains("result") ? (*r)["result"] : json();
}

json Capabilities(const char* hover, const char* completion) {
  return {{"textDocument",
           {{"hover", {{"contentFormat", {hover, "plaintext"}}}},
            {"completion", {{"completionItem", {{"documentationFormat", {completion}}}}}}}}};
}

TEST(DocumentationTest, MarkdownOnlyForClientsThatTakeIt) {
  TempDir dir;
  const std::string uri = "file://" + dir.path() + "/a.jsonnet";
  const std::string text = "// Adds.\nlocal add(a, b) = a + b;\n[add(1, 2), add]\n";
  const json hoverAt = PositionAt(text, text.find("add(1"));
  struct Case {
    const char* name;
    json capabilities;
    json hover;
    json doc;  // of the variable item `add`
  } cases[] = {
      {"markdown first", Capabilities("markdown", "markdown"),
       {{"kind", "markdown"}, {"value", "```jsonnet\nfunction(a, b)\n```\n\nAdds."}},
       {{"kind", "markdown"}, {"value", "Adds."}}},
      {"plain text first", Capabilities("plaintext", "plaintext"),
       {{"kind", "plaintext"}, {"value", "function(a, b)\n// Adds."}}, "// Adds."},
      {"markdown for hovers only", Capabilities("markdown", "plaintext"),
       {{"kind", "markdown"}, {"value", "```jsonnet\nfunction(a, b)\n```\n\nAdds."}}, "// Adds."},
      {"no capabilities", json::object(), {{"kind", "plaintext"}, {"value", "function(a, b)\n// Adds."}}, "// Adds."},
      // A preference of the wrong shape is no preference.
      {"capabilities of the wrong shape", {{"textDocument", {{"hover", {{"contentFormat", "markdown"}}}}}},
       {{"kind", "plaintext"}, {"value", "function(a, b)\n// Adds."}}, "// Adds."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = Started(dir.path(), c.capabilities);
    OpenAndWait(*p, uri, text);
    EXPECT_EQ(Result(*p, 2, "textDocument/hover", uri, hoverAt)["contents"], c.hover);
    json items = Result(*p, 3, "textDocument/completion", uri, PositionAt(text, text.find("add]")))["items"];
    json doc;
    for (const json& item : items) {
      if (item["label"] == "add") doc = item["documentation"];
    }
    EXPECT_EQ(doc, c.doc);
  }
}

TEST(DocumentationTest, DocsonnetOfAGeneratedLibrary) {
  const std::string root = std::string(QUORVEX_SOURCE_DIR) + "/../shared/fixtures/grafonnet-dashboard";
  if (!std::filesystem::exists(root + "/g.libsonnet")) GTEST_SKIP() << "no grafonnet fixture at " << root;
  auto p = Started(root, Capabilities("markdown", "markdown"));
  // No settings: grafonnet-latest (a vendored package with a jsonnetfile.json
  // of its own) imports the versioned library through the project's vendor/.
  // A document of the project that is never written to disk.
  const std::string uri = "file://" + root + "/try-typing.jsonnet";
  const std::string text =
      "local g = import 'g.libsonnet';\n"
      "local ts = g.panel.timeSeries;\n"
      "ts.new('CPU') + g.dashboard.withUid('s')\n";
  OpenAndWait(*p, uri, text);

  // Completion after `ts.` (asked on the parsed text, the dot's position).
  const std::size_t dot = text.find("ts.new") + 2;
  json items = Result(*p, 2, "textDocument/completion", uri, PositionAt(text, dot + 1),
                      {{"context", {{"triggerKind", 2}, {"triggerCharacter", "."}}}})["items"];
  ASSERT_FALSE(items.empty());
  json byLabel = json::object();
  for (const json& item : items) {
    EXPECT_NE(item["label"].get<std::string>().front(), '#') << item["label"];
    byLabel[item["label"].get<std::string>()] = item;
  }
  ASSERT_TRUE(byLabel.contains("new"));
  EXPECT_EQ(byLabel["new"]["documentation"],
            (json{{"kind", "markdown"}, {"value", "Creates a new %s panel with a title."}}));

  const json hover = Result(*p, 3, "textDocument/hover", uri, PositionAt(text, text.find("new(")));
  EXPECT_EQ(hover["contents"],
            (json{{"kind", "markdown"}, {"value", "```jsonnet\nfunction(title)\n```\n\nCreates a new %s panel with a title."}}));
  const json uid = Result(*p, 4, "textDocument/hover", uri, PositionAt(text, text.find("withUid")));
  EXPECT_NE(uid["contents"]["value"].get<std::string>().find("Unique dashboard identifier"), std::string::npos)
      << uid.dump();

  // Right after "(": the types come from the documented arguments.
  json help = Result(*p, 5, "textDocument/signatureHelp", uri, PositionAt(text, text.find("'CPU'")));
  ASSERT_EQ(help["signatures"].size(), 1u) << help.dump();
  EXPECT_EQ(help["signatures"][0]["label"], "new(title: string)");
  EXPECT_EQ(help["signatures"][0]["documentation"], "Creates a new %s panel with a title.");
  help = Result(*p, 6, "textDocument/signatureHelp", uri, PositionAt(text, text.find("'s'")));
  ASSERT_EQ(help["signatures"].size(), 1u) << help.dump();
  EXPECT_EQ(help["signatures"][0]["label"], "withUid(value: string) -> object");
}

}  // namespace
}  // namespace quorvex::e2e
