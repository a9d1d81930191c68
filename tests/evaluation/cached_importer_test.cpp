#include "evaluation/cached_importer.hpp"

#include <map>

#include <fmt/format.h>

#include <gtest/gtest.h>

namespace quorvex::evaluation {
namespace {

// Answers from a fixed table keyed by (directory, import path) and counts calls.
class TableImporter : public Importer {
 public:
  std::map<std::pair<std::string, std::string>, std::string> foundAt;  // -> found-at path
  std::vector<std::pair<std::string, std::string>> calls;

  support::Result<ImportResult> Import(std::string_view from, std::string_view path) override {
    calls.emplace_back(from, path);
    auto it = foundAt.find({ImportDirectory(from), std::string(path)});
    if (it == foundAt.end()) return support::Fail(fmt::format("path '{}' not found", path));
    return ImportResult{std::make_shared<const std::string>("contents of " + it->second), it->second};
  }
};

TEST(CachedImporter, RemembersAnswersAndSharesContentsPerFoundAtFile) {
  auto real = std::make_shared<TableImporter>();
  real->foundAt[{"/ws/", "lib.libsonnet"}] = "/ws/lib.libsonnet";
  real->foundAt[{"/ws/sub/", "../lib.libsonnet"}] = "/ws/lib.libsonnet";
  cachedImporter cache(real);

  auto a = cache.Import("/ws/a.jsonnet", "lib.libsonnet");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->FoundAt, "/ws/lib.libsonnet");
  // Another file of the same directory, and the directory form the library
  // passes, reuse the answer without asking again.
  auto b = cache.Import("/ws/b.jsonnet", "lib.libsonnet");
  auto c = cache.Import("/ws/", "lib.libsonnet");
  ASSERT_TRUE(b && c);
  EXPECT_EQ(b->Contents, a->Contents);
  EXPECT_EQ(c->Contents, a->Contents);
  EXPECT_EQ(real->calls.size(), 1u);
  EXPECT_EQ(real->calls[0].first, "/ws/");  // the wrapped importer gets the directory

  // Another pair landing on the same file gets the contents object read first.
  auto d = cache.Import("/ws/sub/x.jsonnet", "../lib.libsonnet");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->FoundAt, "/ws/lib.libsonnet");
  EXPECT_EQ(d->Contents, a->Contents);
  EXPECT_EQ(real->calls.size(), 2u);
}

// An equal text held elsewhere replaces the kept contents, so one copy is
// kept; a different text, or contents replaced since, are left alone.
TEST(CachedImporter, SharesAnEqualTextHeldElsewhere) {
  auto real = std::make_shared<TableImporter>();
  real->foundAt[{"/ws/", "lib.libsonnet"}] = "/ws/lib.libsonnet";
  cachedImporter cache(real);
  auto read = cache.Import("/ws/a.jsonnet", "lib.libsonnet");
  ASSERT_TRUE(read);

  cache.Share("/ws/lib.libsonnet", read->Contents, std::make_shared<const std::string>("other text"));
  EXPECT_EQ(cache.Import("/ws/a.jsonnet", "lib.libsonnet")->Contents, read->Contents);

  auto same = std::make_shared<const std::string>(*read->Contents);
  cache.Share("/ws/lib.libsonnet", read->Contents, same);
  EXPECT_EQ(cache.Import("/ws/a.jsonnet", "lib.libsonnet")->Contents, same);

  auto stale = std::make_shared<const std::string>(*read->Contents);
  cache.Share("/ws/lib.libsonnet", read->Contents, stale);
  EXPECT_EQ(cache.Import("/ws/a.jsonnet", "lib.libsonnet")->Contents, same);
  EXPECT_EQ(real->calls.size(), 1u);
}

TEST(CachedImporter, FailuresStayFailedWithoutAnotherSearch) {
  auto real = std::make_shared<TableImporter>();
  cachedImporter cache(real);
  auto first = cache.Import("/ws/a.jsonnet", "nope");
  ASSERT_FALSE(first);
  // The file appears later; the machine's answer does not change.
  real->foundAt[{"/ws/", "nope"}] = "/ws/nope";
  auto second = cache.Import("/ws/a.jsonnet", "nope");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message, first.error().message);
  EXPECT_EQ(real->calls.size(), 1u);
  // A fresh cache (a fresh machine) sees it.
  cachedImporter fresh(real);
  EXPECT_TRUE(fresh.Import("/ws/a.jsonnet", "nope"));
}

TEST(CachedImporter, NamesWithoutDirectoryArePassedOnUnchanged) {
  auto real = std::make_shared<TableImporter>();
  cachedImporter cache(real);
  EXPECT_FALSE(cache.Import("untitled:1", "x"));
  ASSERT_EQ(real->calls.size(), 1u);
  EXPECT_EQ(real->calls[0].first, "untitled:1");
  EXPECT_EQ(ImportDirectory("/a/b.jsonnet"), "/a/");
  EXPECT_EQ(ImportDirectory("/a/"), "/a/");
  EXPECT_EQ(ImportDirectory("b.jsonnet"), "");
  EXPECT_EQ(ImportDirectory("/b.jsonnet"), "/");
}

}  // namespace
}  // namespace quorvex::evaluation
