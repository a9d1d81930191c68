// Jsonnet projects through the real server, with no setting: jsonnet-bundler
// and Tanka projects lend their lib/ and vendor/ directories to imports, ranked
// as Tanka ranks them, for evaluation, the linter's import check, definition
// and import-path completion; a failed import's candidates name them. The
// evaluations are held against the `jsonnet` command given the same ranks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "jsonnet_command.hpp"
#include "workspace_session.hpp"

namespace quorvex::e2e {
namespace {

using nlohmann::json;

// The `jsonnet` command's output for `file` with the library paths `jpaths`
// (the right-most wins, as the command ranks them).
std::string JsonnetWithPaths(const std::string& dir, const std::vector<std::string>& jpaths, const std::string& file) {
  std::string args;
  for (const auto& j : jpaths) args += "-J " + ShellQuote(j) + " ";
  return JsonnetCommand(dir, args + ShellQuote(file));
}

// The workspace, laid out as `jb install` and Tanka lay projects out:
// - the root is a jsonnet-bundler project whose vendored package has a
//   jsonnetfile.json of its own and imports another vendored package, once by
//   its full name and once through a legacy link;
// - its lib/ shadows a file of its vendor/;
// - tk/ is a Tanka project whose prod environment has its own vendor tree.
class ProjectsTest : public WorkspaceSession {
 protected:
  void SetUp() override {
    dir_.Write("jsonnetfile.json", R"({"version": 1, "dependencies": []})");
    dir_.Write("vendor/github.com/grafana/pkg/jsonnetfile.json", R"({"version": 1, "dependencies": []})");
    dir_.Write("vendor/github.com/grafana/pkg/main.libsonnet",
               "local d = import 'github.com/jsonnet-libs/docsonnet/doc-util/main.libsonnet';\n"
               "local legacy = import 'doc-util/main.libsonnet';\n"
               "{ name: 'pkg', doc: d.name, legacy: legacy.name }\n");
    dir_.Write("vendor/github.com/jsonnet-libs/docsonnet/doc-util/main.libsonnet", "{ name: 'doc-util' }\n");
    std::filesystem::create_symlink("github.com/jsonnet-libs/docsonnet/doc-util", Path("vendor/doc-util"));
    dir_.Write("vendor/shadow.libsonnet", "'vendor'");
    dir_.Write("lib/shadow.libsonnet", "'lib'");

    dir_.Write("tk/tkrc.yaml", "");
    dir_.Write("tk/jsonnetfile.json", "{}");
    dir_.Write("tk/vendor/k.libsonnet", "{ kind: 'tk vendor' }");
    dir_.Write("tk/lib/util.libsonnet", "{ x: 'tk lib' }");
    dir_.Write("tk/environments/prod/jsonnetfile.json", "{}");
    dir_.Write("tk/environments/prod/vendor/k.libsonnet", "{ kind: 'prod vendor' }");
    WorkspaceSession::SetUp();
  }
  static constexpr const char* kDashboard =
      "local pkg = import 'github.com/grafana/pkg/main.libsonnet';\n"
      "[pkg.name, pkg.doc, pkg.legacy, import 'shadow.libsonnet']\n";
  static constexpr const char* kEnvironment =
      "local k = import 'k.libsonnet';\n"
      "local util = import 'util.libsonnet';\n"
      "[k.kind, util.x]\n";
};

TEST_F(ProjectsTest, EvaluationAgreesWithTheJsonnetCommandGivenTheSameRanks) {
  struct Case {
    std::string file, text;
    std::vector<std::string> jpaths;  // right-most wins
    std::string want;
  };
  const Case cases[] = {
      {"dash/main.jsonnet", kDashboard, {"vendor", "lib"}, R"(["pkg", "doc-util", "doc-util", "lib"])"},
      {"tk/environments/prod/main.jsonnet", kEnvironment, {"tk/vendor", "tk/environments/prod/vendor", "tk/lib"},
       R"(["prod vendor", "tk lib"])"},
      {"tk/environments/dev/main.jsonnet", kEnvironment, {"tk/vendor", "tk/lib"}, R"(["tk vendor", "tk lib"])"},
  };
  for (const Case& c : cases) {
    dir_.Write(c.file, c.text);
    Open(c.file, c.text);
    const std::string ours = Output(c.file);
    EXPECT_EQ(json::parse(ours, nullptr, false), json::parse(c.want)) << c.file << ": " << ours;
    EXPECT_EQ(ours, JsonnetWithPaths(dir_.path(), c.jpaths, c.file)) << c.file;
  }
}

TEST_F(ProjectsTest, AVendoredFileImportsThroughTheProjectThatVendoredIt) {
  const std::string file = "vendor/github.com/grafana/pkg/main.libsonnet";
  const std::string text = "(import '" + file.substr(7) + "') + { shadow: import 'shadow.libsonnet' }";
  dir_.Write("vendor/github.com/grafana/pkg/use.jsonnet", text);
  EXPECT_EQ(OpenAndWait("vendor/github.com/grafana/pkg/use.jsonnet", text), json::array());
  EXPECT_EQ(json::parse(Output("vendor/github.com/grafana/pkg/use.jsonnet")),
            json::parse(R"({"name": "pkg", "doc": "doc-util", "legacy": "doc-util", "shadow": "lib"})"));
}

TEST_F(ProjectsTest, TheImportCheckFindsProjectImports) {
  EXPECT_EQ(OpenAndWait("dash/main.jsonnet", kDashboard), json::array());
  EXPECT_EQ(OpenAndWait("tk/environments/prod/main.jsonnet", kEnvironment), json::array());
  // The checked import is read: a field it lacks is reported.
  const json diags = OpenAndWait("tk/environments/prod/b.jsonnet", "(import 'k.libsonnet').nope");
  ASSERT_EQ(diags.size(), 1u) << diags.dump();
  EXPECT_EQ(diags[0]["code"], "UnknownField");
  // Outside every project nothing is added: a workspace of its own.
  const json outside = OpenAndWait("tk/x/c.jsonnet", "import 'shadow.libsonnet'");
  ASSERT_EQ(outside.size(), 1u) << outside.dump();
  EXPECT_EQ(outside[0]["message"], "import not found: 'shadow.libsonnet'");
}

TEST_F(ProjectsTest, DefinitionLeadsIntoTheRankedFile) {
  OpenParsed("tk/environments/prod/main.jsonnet", kEnvironment);
  const std::string text = kEnvironment;
  json got = Ask("textDocument/definition", "tk/environments/prod/main.jsonnet",
                 PositionAt(text, text.find("k.kind") + 3));
  EXPECT_EQ(got, json::array({{{"uri", Uri("tk/environments/prod/vendor/k.libsonnet")},
                               {"range", RangeOf("{ kind: 'prod vendor' }", "'prod vendor'")}}}));
  OpenParsed("dash/main.jsonnet", kDashboard);
  const std::string dash = kDashboard;
  got = Ask("textDocument/definition", "dash/main.jsonnet", PositionAt(dash, dash.find("pkg.doc") + 5));
  EXPECT_EQ(got, json::array({{{"uri", Uri("vendor/github.com/jsonnet-libs/docsonnet/doc-util/main.libsonnet")},
                               {"range", RangeOf("{ name: 'doc-util' }", "'doc-util'")}}}));
}

TEST_F(ProjectsTest, ImportPathCompletionListsTheProjectDirectories) {
  struct Case {
    const char* file;
    const char* marked;
    json want;
  };
  const Case cases[] = {
      {"dash/c.jsonnet", "import 'github.com/grafana/<|>'", json::parse(R"([{"label": "pkg", "kind": 19}])")},
      {"dash/c.jsonnet", "import 'sha<|>'", json::parse(R"([{"label": "shadow.libsonnet", "kind": 17}])")},
      {"tk/environments/prod/c.jsonnet", "import 'k<|>'", json::parse(R"([{"label": "k.libsonnet", "kind": 17}])")},
      {"tk/environments/prod/c.jsonnet", "import 'u<|>'",
       json::parse(R"([{"label": "util.libsonnet", "kind": 17}])")},
  };
  for (const Case& c : cases) {
    const Marked m = Mark(c.marked);
    OpenParsed(c.file, m.text);
    const json list = Ask("textDocument/completion", c.file, m.position);
    json labels = json::array();
    for (const auto& item : list["items"]) {
      if (item["label"].get<std::string>().starts_with(std::string(c.want[0]["label"]).substr(0, 1))) {
        labels.push_back(item);
      }
    }
    EXPECT_EQ(labels, c.want) << c.marked;
    Close(c.file);
  }
}

TEST_F(ProjectsTest, AFailedImportNamesEveryDirectorySearched) {
  const std::string text = "import 'nope.libsonnet'";
  dir_.Write("tk/environments/prod/d.jsonnet", text);
  Open("tk/environments/prod/d.jsonnet", text);
  const std::string out = Output("tk/environments/prod/d.jsonnet");
  const std::string list = "[" + Uri("nope.libsonnet") + " " + Uri("tk/environments/prod/nope.libsonnet") + " " +
                           Uri("tk/lib/nope.libsonnet") + " " + Uri("tk/environments/prod/vendor/nope.libsonnet") +
                           " " + Uri("tk/vendor/nope.libsonnet") + "]";
  EXPECT_NE(out.find("path 'nope.libsonnet' not found in candidates " + list), std::string::npos) << out;
}

}  // namespace
}  // namespace quorvex::e2e
