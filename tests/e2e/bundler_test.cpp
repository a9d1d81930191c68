// jsonnet-bundler projects through the real server: the nearest directory
// holding a jsonnetfile.json lends its vendor/ and then its lib/ to imports
// without any setting, for evaluation, the linter's import check, definition
// and import-path completion, and a failed import's candidates name them.
#include <gtest/gtest.h>

#include <string>

#include "workspace_session.hpp"

namespace quorvex::e2e {
namespace {

using nlohmann::json;

// The workspace: a project "app" inside a root that is a project itself.
class BundlerTest : public WorkspaceSession {
 protected:
  void SetUp() override {
    dir_.Write("jsonnetfile.json", "{}");
    dir_.Write("vendor/github.com/org/lib/main.libsonnet", "{ name: 'root vendor' }");
    dir_.Write("app/jsonnetfile.json", R"({"version": 1, "dependencies": []})");
    // A vendored library importing another by its short name, as vendored
    // libraries do.
    dir_.Write("app/vendor/github.com/org/lib/main.libsonnet",
               "local k = import 'ksonnet-util/kausal.libsonnet';\n{ name: 'app vendor', kind: k.kind }");
    dir_.Write("app/vendor/ksonnet-util/kausal.libsonnet", "{ kind: 'kausal' }");
    dir_.Write("app/vendor/both.libsonnet", "'vendor'");
    dir_.Write("app/lib/both.libsonnet", "'lib'");
    dir_.Write("app/lib/util/strings.libsonnet", "{ upper(s): std.asciiUpper(s) }");
    WorkspaceSession::SetUp();
  }
  static constexpr const char* kMain =
      "local lib = import 'github.com/org/lib/main.libsonnet';\n"
      "local strings = import 'util/strings.libsonnet';\n"
      "[lib.name, lib.kind, import 'both.libsonnet', strings.upper('x')]\n";
};

TEST_F(BundlerTest, EvaluationFindsVendorThenLibOfTheNearestProject) {
  dir_.Write("app/env/prod/main.jsonnet", kMain);
  Open("app/env/prod/main.jsonnet", kMain);
  EXPECT_EQ(json::parse(Output("app/env/prod/main.jsonnet")), json::parse(R"(["app vendor", "kausal", "vendor", "X"])"));
  // Outside "app" the root's own project answers, and it has no lib/util.
  const std::string other = "(import 'github.com/org/lib/main.libsonnet').name";
  dir_.Write("other/x.jsonnet", other);
  Open("other/x.jsonnet", other);
  EXPECT_EQ(Output("other/x.jsonnet"), "\"root vendor\"\n");
}

TEST_F(BundlerTest, TheImportCheckFindsProjectImports) {
  EXPECT_EQ(OpenAndWait("app/env/main.jsonnet", kMain), json::array());
  // The checked import is read: a field it lacks is reported.
  const json diags = OpenAndWait("app/b.jsonnet", "(import 'ksonnet-util/kausal.libsonnet').nope");
  ASSERT_EQ(diags.size(), 1u) << diags.dump();
  EXPECT_EQ(diags[0]["code"], "UnknownField");
  const json outside = OpenAndWait("other/c.jsonnet", "import 'util/strings.libsonnet'");
  ASSERT_EQ(outside.size(), 1u) << outside.dump();
  EXPECT_EQ(outside[0]["message"], "import not found: 'util/strings.libsonnet'");
}

TEST_F(BundlerTest, DefinitionLeadsIntoTheVendoredFile) {
  OpenParsed("app/main.jsonnet", kMain);
  const std::string vendored = "local k = import 'ksonnet-util/kausal.libsonnet';\n{ name: 'app vendor', kind: k.kind }";
  const std::string text = kMain;
  json got = Ask("textDocument/definition", "app/main.jsonnet", PositionAt(text, text.find("lib.name") + 5));
  EXPECT_EQ(got, json::array({{{"uri", Uri("app/vendor/github.com/org/lib/main.libsonnet")},
                               {"range", RangeOf(vendored, "'app vendor'")}}}));
  // Through the vendored file's own import of another vendored library.
  got = Ask("textDocument/definition", "app/main.jsonnet", PositionAt(text, text.find("lib.kind") + 5));
  EXPECT_EQ(got, json::array({{{"uri", Uri("app/vendor/ksonnet-util/kausal.libsonnet")},
                               {"range", RangeOf("{ kind: 'kausal' }", "'kausal'")}}}));
}

TEST_F(BundlerTest, ImportPathCompletionListsTheProjectDirectories) {
  struct Case {
    const char* marked;
    json want;
  };
  const Case cases[] = {
      {"import 'github.com/org/<|>'", json::parse(R"([{"label": "lib", "kind": 19}])")},
      {"import 'github.com/org/lib/<|>'", json::parse(R"([{"label": "main.libsonnet", "kind": 17}])")},
      {"import 'util/<|>'", json::parse(R"([{"label": "strings.libsonnet", "kind": 17}])")},
  };
  for (const Case& c : cases) {
    const Marked m = Mark(c.marked);
    OpenParsed("app/env/c.jsonnet", m.text);
    const json list = Ask("textDocument/completion", "app/env/c.jsonnet", m.position,
                          {{"context", {{"triggerKind", 2}, {"triggerCharacter", "/"}}}});
    EXPECT_EQ(list["items"], c.want) << c.marked;
    Close("app/env/c.jsonnet");
  }
}

TEST_F(BundlerTest, AFailedImportNamesTheProjectDirectories) {
  const std::string text = "import 'nope.libsonnet'";
  dir_.Write("app/env/d.jsonnet", text);
  Open("app/env/d.jsonnet", text);
  const std::string out = Output("app/env/d.jsonnet");
  const std::string list = "[" + Uri("nope.libsonnet") + " " + Uri("app/env/nope.libsonnet") + " " +
                           Uri("app/vendor/nope.libsonnet") + " " + Uri("app/lib/nope.libsonnet") + "]";
  EXPECT_NE(out.find("path 'nope.libsonnet' not found in candidates " + list), std::string::npos) << out;
}

}  // namespace
}  // namespace quorvex::e2e
