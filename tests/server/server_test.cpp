// The Server's lifecycle and configuration, driven directly.
#include "server/server.hpp"

#include <gtest/gtest.h>

#include "common/temp_dir.hpp"
#include "server_fixture.hpp"
#include "evaluation/overlay_importer.hpp"
#include "overlay/overlay.hpp"
#include "protocol/transport.hpp"
#include "server/configuration.hpp"
#include "support/uri.hpp"

namespace quorvex::server {

using namespace ::quorvex::protocol;
using namespace ::quorvex::evaluation;
namespace {

using nlohmann::json;

// Candidates are tried in a fixed order: the first workspace folder, then rootUri, then rootPath,
// then the working directory; an empty array or a null counts as absent. One marker is then cut
// out of the result together with the slash before it. Of two equal markers the first goes, so
// /a/.ijwb/b/.ijwb becomes /a/b/.ijwb; of two different ones, .ijwb goes even though .aswb stands
// earlier. Without the slash, as in x.ijwb, nothing is cut.
TEST(FindRootDirectoryTest, ChoosesAndStripsMarkers) {
  struct Case {
    json params;
    std::string want;
  };
  // The fallback depends on where the test runs, so it is read at run time; like rootPath, it
  // comes back as a plain path, not a URI.
  const std::string cwd = support::WorkingDirectory();
  const Case cases[] = {
      {{{"workspaceFolders", {{{"uri", "file:///w1"}, {"name", "a"}}, {{"uri", "file:///w2"}}}},
        {"rootUri", "file:///r"},
        {"rootPath", "/p"}},
       "file:///w1"},
      {{{"workspaceFolders", json::array()}, {"rootUri", "file:///r"}, {"rootPath", "/p"}}, "file:///r"},
      {{{"workspaceFolders", nullptr}, {"rootUri", nullptr}, {"rootPath", "/p"}}, "/p"},
      {json::object(), cwd},
      {{{"rootUri", "file:///proj/.ijwb"}}, "file:///proj"},
      {{{"rootUri", "file:///proj/.aswb"}}, "file:///proj"},
      {{{"rootUri", "file:///proj/.clwb"}}, "file:///proj"},
      {{{"rootUri", "file:///a/.ijwb/b/.ijwb"}}, "file:///a/b/.ijwb"},
      {{{"rootUri", "file:///a/.aswb/b/.ijwb"}}, "file:///a/.aswb/b"},
      {{{"rootUri", "file:///a/.clwbx"}}, "file:///ax"},
      {{{"rootUri", "file:///a/x.ijwb"}}, "file:///a/x.ijwb"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Server::findRootDirectory(Params(c.params)), c.want) << c.params.dump();
  }
}


// A root given as a plain path is kept in two forms: rootURI holds it as a file URI, while rootFS
// reports the path itself.
TEST_F(ServerTest, RootBecomesAFileURIAndRootFS) {
  testutil::TempDir dir;
  // Made before Initialize, because the search paths are filled during that call.
  dir.Mkdir("bazel-bin");
  ASSERT_TRUE(Initialize({{"rootPath", dir.path()}}));
  EXPECT_EQ(server_.rootURI, support::PathToURI(dir.path()));
  // Fatal, because the next line dereferences the pointer.
  ASSERT_NE(server_.rootFS, nullptr);
  EXPECT_EQ(server_.rootFS->Dir(), dir.path());
  EXPECT_EQ(server_.searchPaths, std::vector<std::string>{"bazel-bin"});
  ASSERT_NE(server_.Importer(), nullptr);
  // A second initialize repeats every step.
  ASSERT_TRUE(Initialize({{"rootPath", dir.path()}}));
  // Entries are appended without clearing the list first, so the one entry becomes two.
  EXPECT_EQ(server_.searchPaths, (std::vector<std::string>{"bazel-bin", "bazel-bin"}));
}

// A root that is not a file URI is no error: the URI is kept as given, but no directory stands
// behind it. Code that runs after a successful initialize must therefore expect a null rootFS,
// while the importer exists either way.
TEST_F(ServerTest, OtherSchemeLeavesNoRootFS) {
  auto r = Initialize({{"rootUri", "untitled:Untitled-1"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(server_.rootURI, "untitled:Untitled-1");
  EXPECT_EQ(server_.rootFS, nullptr);
  EXPECT_TRUE(server_.searchPaths.empty());
  EXPECT_NE(server_.Importer(), nullptr);
}

// The greeting travels through the notifier and the transport into out_, so it can be read there
// as soon as Initialize returns.
TEST_F(ServerTest, GreetsBeforeAnsweringWithCapabilities) {
  auto r = Initialize({{"rootUri", "file:///nonexistent-root"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(json(*r)["capabilities"], Server::Capabilities());
  // The search ignores whatever surrounds the fragment, but it does depend on the key order and on
  // the JSON being written without spaces.
  EXPECT_NE(out_.str().find(R"("message":"Quorvex Server Initialized","type":4)"), std::string::npos) << out_.str();
}

// The first check rules out a context that was cancelled from the start; the last one shows that
// Exit acts on the caller's own context.
TEST_F(ServerTest, ExitCancelsTheContext) {
  EXPECT_FALSE(ctx_.Cancelled());
  ASSERT_TRUE(server_.Exit(ctx_));
  EXPECT_TRUE(ctx_.Cancelled());
}

// These values hold until the first configuration change. Decoding starts from Configuration{}
// instead, so a setting left out of a push takes its value from there and not from here.
TEST(ConfigurationTest, Defaults) {
  const Configuration c = defaultConfiguration();
  EXPECT_TRUE(c.Diag.Linter);
  EXPECT_FALSE(c.Diag.Evaluate);
  // The same limits as the defaults of WorkerLimits: 30 s is 30'000 ms, and 4096 MiB is 4096 <<
  // 20, or 4 << 30 bytes.
  EXPECT_EQ(c.Diag.TimeLimitSeconds, 30);
  EXPECT_EQ(c.Diag.MemoryLimitMiB, 4096);
  EXPECT_TRUE(c.JPaths.empty());
  EXPECT_EQ(c.Fmt.Indent, 2);
  EXPECT_EQ(c.Fmt.MaxBlankLines, 2);
  EXPECT_EQ(c.Fmt.StringStyle, "\"");
  EXPECT_EQ(c.Fmt.CommentStyle, "//");
  EXPECT_TRUE(c.Fmt.PrettyFieldNames);
  EXPECT_FALSE(c.Fmt.PadArrays);
  EXPECT_TRUE(c.Fmt.PadObjects);
  EXPECT_TRUE(c.Fmt.SortImports);
  EXPECT_TRUE(c.Fmt.ImplicitPlus);
}

// Nulls and unknown keys leave the zero record as it is, at the top level and inside a section. A
// value of the wrong type rejects everything, and the error gives its path, as in jpaths[1]. An
// object under "quorvex" is read in place of the top level and is not named in error paths; a null
// or a number there is passed over.
TEST(ConfigurationTest, DecodingTable) {
  struct Case {
    const char* settings;
    std::optional<json> want;  // the decoded record as JSON; none: rejected
    const char* error = "";
  };
  Configuration zero;
  json z = zero;
  // Patches a copy of the zero record, so each row also checks that the fields it does not mention
  // stayed untouched. A "replace" on a path that does not exist throws, which exposes a misspelt
  // field.
  auto with = [&](const json& patch) { return z.patch(patch); };
  const Case cases[] = {
      {"null", z},
      {"{}", z},
      {R"({"jpaths":["/a","b"]})", with(json::parse(R"([{"op":"replace","path":"/jpaths","value":["/a","b"]}])"))},
      {R"({"diag":{"linter":true,"evaluate":true},"unknown":1,"fmt":{"indent":4,"stringStyle":"'","x":[]}})",
       with(json::parse(R"([{"op":"replace","path":"/diag/linter","value":true},
                            {"op":"replace","path":"/diag/evaluate","value":true},
                            {"op":"replace","path":"/fmt/indent","value":4},
                            {"op":"replace","path":"/fmt/stringStyle","value":"'"}])"))},
      {R"({"diag":{"timeLimitSeconds":1.5,"memoryLimitMiB":512}})",
       with(json::parse(R"([{"op":"replace","path":"/diag/timeLimitSeconds","value":1.5},
                            {"op":"replace","path":"/diag/memoryLimitMiB","value":512}])"))},
      {R"({"diag":null,"jpaths":null,"fmt":{"padArrays":null}})", z},
      {R"({"Diag":{"Linter":true}})", z},  // keys are exact
      {R"({"diag":{"linter":"yes"}})", std::nullopt, "cannot unmarshal string into diag.linter of type boolean"},
      {R"({"fmt":{"indent":2.5}})", std::nullopt, "cannot unmarshal number 2.5 into fmt.indent of type int32"},
      {R"({"diag":{"memoryLimitMiB":0.5}})", std::nullopt,
       "cannot unmarshal number 0.5 into diag.memoryLimitMiB of type int64"},
      {R"({"diag":{"timeLimitSeconds":"30s"}})", std::nullopt,
       "cannot unmarshal string into diag.timeLimitSeconds of type number"},
      {R"({"extVars":{"env":"prod"},"extCode":{"n":"1 + 1"},"tlaVars":{},"tlaCode":{"cfg":"{}"}})",
       with(json::parse(R"([{"op":"replace","path":"/extVars","value":{"env":"prod"}},
                            {"op":"replace","path":"/extCode","value":{"n":"1 + 1"}},
                            {"op":"replace","path":"/tlaCode","value":{"cfg":"{}"}}])"))},
      {R"({"extVars":{"env":1}})", std::nullopt, "cannot unmarshal number 1 into extVars.env of type string"},
      {R"({"tlaVars":["a"]})", std::nullopt, "cannot unmarshal array into tlaVars of type object"},
      {R"({"extCode":"x","diag":{"linter":true}})", std::nullopt, "cannot unmarshal string into extCode of type object"},
      {R"({"jpaths":"a"})", std::nullopt, "cannot unmarshal string into jpaths of type array"},
      {R"({"jpaths":["a",1]})", std::nullopt, "cannot unmarshal number 1 into jpaths[1] of type string"},
      // Settings nested under the server's section read like top-level ones.
      {R"({"quorvex":{"jpaths":["x"],"diag":{"linter":true}}})",
       with(json::parse(R"([{"op":"replace","path":"/jpaths","value":["x"]},
                            {"op":"replace","path":"/diag/linter","value":true}])"))},
      {R"({"quorvex":{"diag":{"linter":"yes"}}})", std::nullopt, "cannot unmarshal string into diag.linter of type boolean"},
      {R"({"quorvex":null,"jpaths":["y"]})", with(json::parse(R"([{"op":"replace","path":"/jpaths","value":["y"]}])"))},
      {R"({"quorvex":5})", z},
      {"5", std::nullopt, "cannot unmarshal number 5 into value of type object"},
      {"[]", std::nullopt, "cannot unmarshal array into value of type object"},
  };
  for (const Case& c : cases) {
    auto r = DecodeConfiguration(json::parse(c.settings));
    if (c.want) {
      // Fatal, since the next line reads the decoded value; it ends the whole table, whereas a
      // failed EXPECT goes on to the next row.
      ASSERT_TRUE(r) << c.settings << ": " << r.error().message;
      EXPECT_EQ(json(*r), *c.want) << c.settings;
    } else {
      ASSERT_FALSE(r) << c.settings;
      EXPECT_EQ(r.error().message, c.error) << c.settings;
    }
  }
}

TEST_F(ServerTest, ConfigurationReplacesTheWholeRecordOrNothing) {
  EXPECT_EQ(*server_.Config(), defaultConfiguration());
  Configure({{"jpaths", {"/lib"}}});
  // Built from the zero record, because a push is not merged into the configuration that was there
  // before.
  Configuration want;
  want.JPaths = {"/lib"};
  EXPECT_EQ(*server_.Config(), want);
  // Kept as a handle and compared without dereferencing below: a rejected push must leave the very
  // same object in place, not an equal copy. The valid jpaths in that push are dropped along with
  // the bad linter value, yet the notification itself still succeeds, as Configure asserts.
  const auto before = server_.Config();
  Configure({{"diag", {{"linter", "yes"}}}, {"jpaths", {"/other"}}});
  EXPECT_EQ(server_.Config(), before);
  // Null is a valid push: it clears /lib and leads to the zero record, not back to the defaults.
  Configure(nullptr);
  EXPECT_EQ(*server_.Config(), Configuration{});
}

// Library paths pushed before `initialize` reach the importer it creates.
TEST_F(ServerTest, JPathsBeforeInitializeReachTheImporter) {
  // Two directories, so that the library cannot be found next to the importing file and only the
  // library path can lead to it.
  testutil::TempDir root, lib;
  lib.Write("util.libsonnet", "{ u: 1 }");
  Configure({{"jpaths", {lib.path()}}});
  ASSERT_TRUE(Initialize({{"rootPath", root.path()}}));
  // main.jsonnet is never written; its path only tells the importer where the request comes from.
  auto found = server_.Importer()->Import(root.path() + "/main.jsonnet", "util.libsonnet");
  ASSERT_TRUE(found) << found.error().message;
  EXPECT_EQ(*found->Contents, "{ u: 1 }");

  // A second initialize makes an importer without library paths until the
  // next configuration change.
  ASSERT_TRUE(Initialize({{"rootPath", root.path()}}));
  EXPECT_FALSE(server_.Importer()->Import(root.path() + "/main.jsonnet", "util.libsonnet"));
  Configure({{"jpaths", {lib.path()}}});
  EXPECT_TRUE(server_.Importer()->Import(root.path() + "/main.jsonnet", "util.libsonnet"));
}

}  // namespace
}  // namespace quorvex::server
