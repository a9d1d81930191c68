// The region every tree's arena takes its blocks from: blocks are aligned,
// never overlap while held, are reused once given back (a larger one split
// for smaller ones), whatever thread takes them; and a 4-byte reference
// reaches what another arena holds.
#include "syntax/tree_region.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "syntax/arena.hpp"
#include "syntax/ref.hpp"

namespace quorvex::syntax {
namespace {

struct Held {
  char* at;
  std::size_t size;
};

std::size_t OffsetOf(const char* p) { return static_cast<std::size_t>(p - TreeRegion::Base()); }

void ExpectDisjoint(std::vector<Held> held) {
  std::sort(held.begin(), held.end(), [](const Held& a, const Held& b) { return a.at < b.at; });
  for (std::size_t i = 1; i < held.size(); ++i) {
    ASSERT_LE(held[i - 1].at + TreeRegion::BlockBytes(held[i - 1].size), held[i].at) << "blocks overlap";
  }
}

TEST(TreeRegionTest, BlocksAreAlignedDisjointAndReusedFromAnyThread) {
  std::vector<std::vector<Held>> perThread(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &perThread] {
      std::mt19937 random(t);
      std::vector<Held>& mine = perThread[t];
      for (int i = 0; i < 2000; ++i) {
        if (!mine.empty() && std::uniform_int_distribution<int>(0, 2)(random) == 0) {
          const std::size_t k = std::uniform_int_distribution<std::size_t>(0, mine.size() - 1)(random);
          // What was written stays until the block is given back.
          EXPECT_EQ(mine[k].at[0], static_cast<char>(t + 1));
          TreeRegion::GiveBack(mine[k].at, mine[k].size);
          mine.erase(mine.begin() + static_cast<std::ptrdiff_t>(k));
          continue;
        }
        const std::size_t size = std::uniform_int_distribution<std::size_t>(1, 300000)(random);
        auto* at = static_cast<char*>(TreeRegion::Take(size));
        const std::size_t bytes = TreeRegion::BlockBytes(size);
        EXPECT_GE(bytes, size);
        EXPECT_EQ(OffsetOf(at) % std::min(bytes, TreeRegion::kAlignCap), 0u);
        EXPECT_LE(OffsetOf(at) + bytes, TreeRegion::kBytes);
        at[0] = static_cast<char>(t + 1);
        at[size - 1] = static_cast<char>(t + 1);
        mine.push_back({at, size});
      }
    });
  }
  for (auto& th : threads) th.join();
  std::vector<Held> all;
  for (const auto& mine : perThread) all.insert(all.end(), mine.begin(), mine.end());
  ExpectDisjoint(all);
  for (const Held& h : all) TreeRegion::GiveBack(h.at, h.size);
}

TEST(TreeRegionTest, AGivenBackBlockServesTheNextTakeOfItsSizeOrSmaller) {
  // Sizes no tree of these tests takes, so no other block of them is free.
  constexpr std::size_t kLarge = std::size_t{64} << 20, kHalf = kLarge / 2;
  void* large = TreeRegion::Take(kLarge);
  TreeRegion::GiveBack(large, kLarge);
  void* same = TreeRegion::Take(kLarge);
  EXPECT_EQ(same, large);
  TreeRegion::GiveBack(same, kLarge);
  // Split: both halves of the one block, not new address space.
  auto* a = static_cast<char*>(TreeRegion::Take(kHalf));
  auto* b = static_cast<char*>(TreeRegion::Take(kHalf));
  const auto* base = static_cast<char*>(large);
  EXPECT_TRUE((a == base && b == base + kHalf) || (b == base && a == base + kHalf));
  TreeRegion::GiveBack(a, kHalf);
  TreeRegion::GiveBack(b, kHalf);
}

TEST(TreeRegionTest, ReferencesReachAcrossArenasAndKeepNull) {
  const int owner = 0;
  Arena first, second;
  first.SetOwner(&owner);
  second.SetOwner(&owner);
  struct Item {
    int value;
    Ref<Item> next;
  };
  // Enough items for several blocks of each arena.
  std::vector<Item*> items;
  for (int i = 0; i < 5000; ++i) {
    Item* it = (i % 2 == 0 ? first : second).New<Item>(Item{i, items.empty() ? nullptr : items.back()});
    items.push_back(it);
  }
  static_assert(sizeof(Ref<Item>) == 4);
  EXPECT_FALSE(items.front()->next);
  EXPECT_EQ(items.front()->next, nullptr);
  for (std::size_t i = 1; i < items.size(); ++i) {
    ASSERT_EQ(items[i]->next, items[i - 1]);
    ASSERT_EQ(items[i]->next->value, static_cast<int>(i) - 1);
  }
}

}  // namespace
}  // namespace quorvex::syntax
