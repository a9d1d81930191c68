/*
 * Exercises RootFS, a file view confined to one directory, against a real temporary tree. The
 * fixture builds that tree beside a second directory outside it, with symlinks that stay inside
 * and symlinks that lead out. The tests read, stat and list through the view, expecting whatever
 * leaves the root to look like a missing file.
 */
#include "evaluation/root_fs.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/temp_dir.hpp"

namespace quorvex::evaluation {
namespace {

namespace fs = std::filesystem;

class RootFSTest : public ::testing::Test {
 protected:
  void SetUp() override {
    outside_.Write("secret.txt", "secret");
    root_.Write("a.jsonnet", "{}");
    root_.Write("lib/b.libsonnet", "1");
    root_.Mkdir("bazel-bin");
    // This link stays under the root and must work; the next two lead to a secret.txt that exists,
    // so their refusal is not due to a missing target.
    fs::create_symlink(root_.path() + "/lib", root_.path() + "/inner-link");
    fs::create_symlink(outside_.path(), root_.path() + "/escape-dir");
    fs::create_symlink(outside_.path() + "/secret.txt", root_.path() + "/escape-file");
  }
  testutil::TempDir root_, outside_;
};

TEST_F(RootFSTest, ReadsCleanNamesInsideTheRoot) {
  RootFS rfs(root_.path());
  EXPECT_EQ(rfs.ReadFile("a.jsonnet").value(), "{}");
  EXPECT_EQ(rfs.ReadFile("lib/b.libsonnet").value(), "1");
  EXPECT_EQ(rfs.ReadFile("inner-link/b.libsonnet").value(), "1");
  auto st = rfs.Stat("bazel-bin");
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->isDir);
  EXPECT_EQ(st->name, "bazel-bin");
  EXPECT_TRUE(rfs.Stat(".").value().isDir);
}

TEST_F(RootFSTest, RefusesWhatLeavesTheRootLikeAMissingFile) {
  RootFS rfs(root_.path());
  // Spelling counts as well as target: lib/../a.jsonnet and lib//b.libsonnet would resolve to
  // existing files, yet they are refused.
  for (const char* name : {"missing", "../" /*escape*/, "..", "lib/../a.jsonnet", "./a.jsonnet", "/etc/passwd",
                           "", "lib//b.libsonnet", "lib/", "escape-file", "escape-dir/secret.txt"}) {
    auto r = rfs.ReadFile(name);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error().message, std::string("open ") + name + ": no such file or directory") << name;
    EXPECT_FALSE(rfs.Stat(name)) << name;
  }
  EXPECT_EQ(rfs.Stat("missing").error().message, "stat missing: no such file or directory");
}

TEST_F(RootFSTest, ListsSortedEntriesWithoutEscapes) {
  RootFS rfs(root_.path());
  auto entries = rfs.ReadDir(".");
  ASSERT_TRUE(entries);
  std::vector<std::string> names;
  for (const auto& e : *entries) names.push_back(e.name + (e.isDir ? "/" : ""));
  // Both escape links are left out, while inner-link counts as a directory because its target is
  // one.
  EXPECT_EQ(names, (std::vector<std::string>{"a.jsonnet", "bazel-bin/", "inner-link/", "lib/"}));
  EXPECT_FALSE(rfs.ReadDir("escape-dir"));
}

TEST(RootFSMissingRootTest, EveryLookupFails) {
  RootFS rfs("/nonexistent/quorvex/root");
  EXPECT_FALSE(rfs.Stat("."));
  EXPECT_FALSE(rfs.ReadFile("a"));
}

}  // namespace
}  // namespace quorvex::evaluation
