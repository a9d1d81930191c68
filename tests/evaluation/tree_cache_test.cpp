// The trees shared by machines: reused only for the same text under the
// same path, failures included, and bounded by the memory budget.
#include "evaluation/tree_cache.hpp"

#include <gtest/gtest.h>

namespace quorvex::evaluation {
namespace {

TEST(TreeCacheTest, ATreeIsReusedOnlyForTheSameTextUnderTheSamePath) {
  // The default budget is large enough for the few small trees of this test, so nothing is dropped
  // and Size counts distinct parses.
  TreeCache cache;
  auto first = cache.Parse("/ws/lib.libsonnet", "{ v: 1 }");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->FileName(), "/ws/lib.libsonnet");
  struct Case {
    const char* name;
    std::string path, text;
    bool same;
  } cases[] = {
      {"same text and path", "/ws/lib.libsonnet", "{ v: 1 }", true},
      {"other text", "/ws/lib.libsonnet", "{ v: 2 }", false},
      {"other path (names in the tree differ)", "/ws/other.libsonnet", "{ v: 1 }", false},
  };
  for (const auto& c : cases) {
    auto again = cache.Parse(c.path, c.text);
    ASSERT_TRUE(again) << c.name;
    // Trees compare equal when they come from one parse, not when their content matches: the
    // budget test below parses identical text under an identical path again and expects
    // inequality.
    EXPECT_EQ(*again == *first, c.same) << c.name;
    EXPECT_EQ(again->FileName(), c.path) << c.name;
    EXPECT_EQ(again->Source(), c.text) << c.name;
  }
  // The first case is a hit and adds nothing; the other text and the other path each add an entry,
  // so 1 + 2 = 3. New text under a known path does not replace the older entry.
  EXPECT_EQ(cache.Size(), 3u);
}

TEST(TreeCacheTest, BrokenTextsAreKeptWithTheirErrors) {
  TreeCache cache;
  auto first = cache.Parse("/ws/bad.libsonnet", "{ v: ");
  // Parse yields a tree even for text that breaks off. A caller that needs valid text must look at
  // Errors(), not only at whether a tree came back.
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->Errors().empty());
  EXPECT_EQ(*cache.Parse("/ws/bad.libsonnet", "{ v: "), *first) << "the tree parsed before";
  EXPECT_EQ(cache.Size(), 1u);
  auto fixed = cache.Parse("/ws/bad.libsonnet", "{ v: 1 }");
  ASSERT_TRUE(fixed);
  EXPECT_TRUE(fixed->Errors().empty()) << "fixed text, fresh parse";
}

TEST(TreeCacheTest, TheLeastRecentlyUsedGoPastTheBudget) {
  const std::string text = "{ " + std::string(20000, ' ') + "a: [1, 2, 3] }";
  // A throwaway cache measures the cost of one entry, so the budget follows the real size. The
  // paths below have equal length and the same text.
  const size_t one = [&] {
    TreeCache probe;
    probe.Parse("/ws/0.libsonnet", text);
    return probe.Bytes();
  }();
  // Room for three and a half entries: three fit, and a fourth forces one out.
  TreeCache cache(one * 3 + one / 2);
  auto kept = cache.Parse("/ws/0.libsonnet", text);
  auto dropped = cache.Parse("/ws/1.libsonnet", text);
  cache.Parse("/ws/2.libsonnet", text);
  // A hit also renews the entry. From oldest to newest the order is now 1, 2, 0, so adding 3 drops
  // 1 rather than 0.
  ASSERT_EQ(*cache.Parse("/ws/0.libsonnet", text), *kept);  // now the most recent
  cache.Parse("/ws/3.libsonnet", text);                     // pushes out 1
  EXPECT_EQ(cache.Size(), 3u);
  EXPECT_LE(cache.Bytes(), one * 3 + one / 2);
  EXPECT_EQ(*cache.Parse("/ws/0.libsonnet", text), *kept);
  EXPECT_FALSE(*cache.Parse("/ws/1.libsonnet", text) == *dropped) << "parsed afresh";

  TreeCache tiny(16);  // nothing fits: every text is parsed and none kept
  EXPECT_TRUE(tiny.Parse("/ws/0.libsonnet", text));
  EXPECT_EQ(tiny.Size(), 0u);
  EXPECT_EQ(tiny.Bytes(), 0u);
}

}  // namespace
}  // namespace quorvex::evaluation
