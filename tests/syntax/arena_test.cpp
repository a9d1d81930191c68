// The arena hands out aligned places that never overlap one another or the
// owner at the start of each chunk, and whatever fits a chunk finds that owner
// from its own address; larger objects live apart.
#include "syntax/arena.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <cstring>
#include <random>
#include <vector>

namespace quorvex::syntax {
namespace {

TEST(ArenaTest, EveryPlaceFindsItsOwnerAndKeepsItsBytes) {
  const int owner = 0;
  Arena arena;
  arena.SetOwner(&owner);
  struct Place {
    unsigned char* at;
    std::size_t size;
    unsigned char fill;
  };
  std::vector<Place> places;
  std::mt19937 random(7);
  const std::size_t aligns[] = {1, 2, 4, 8, 16};
  for (int i = 0; i < 20000; ++i) {
    // Mostly node-sized, now and then as large as a chunk or larger.
    const int kind = std::uniform_int_distribution<int>(0, 99)(random);
    const std::size_t size = kind < 90   ? std::uniform_int_distribution<std::size_t>(1, 120)(random)
                             : kind < 98 ? std::uniform_int_distribution<std::size_t>(121, Arena::kChunk)(random)
                                         : std::uniform_int_distribution<std::size_t>(Arena::kChunk, 5 * Arena::kChunk)(random);
    const std::size_t align = aligns[std::uniform_int_distribution<std::size_t>(0, 4)(random)];
    auto* at = static_cast<unsigned char*>(arena.Allocate(size, align));
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(at) % align, 0u);
    const auto fill = static_cast<unsigned char>(i);
    std::memset(at, fill, size);
    places.push_back({at, size, fill});
  }
  for (const Place& p : places) {
    for (std::size_t k = 0; k < p.size; ++k) ASSERT_EQ(p.at[k], p.fill) << "overwritten";
    // What fits in a chunk beside its owner lies within one chunk.
    if (p.size + 16 <= Arena::kChunk - sizeof(void*)) {
      EXPECT_EQ(Arena::OwnerOf(p.at), &owner);
      EXPECT_EQ(Arena::OwnerOf(p.at + p.size - 1), &owner);
    }
  }
  EXPECT_GE(arena.BytesReserved(), arena.BytesUsed());
}

// Giving the unused pages back keeps every byte handed out, before and
// after; places handed out afterwards work as before.
TEST(ArenaTest, UnusedPagesGoBackWithoutTouchingWhatIsUsed) {
  const int owner = 0;
  Arena arena;
  arena.SetOwner(&owner);
  std::vector<unsigned char*> places;
  // Enough for blocks large enough to be given back, ending mid-page.
  for (int i = 0; i < 30000; ++i) {
    auto* at = static_cast<unsigned char*>(arena.Allocate(37, 1));
    std::memset(at, i & 0xFF, 37);
    places.push_back(at);
  }
  const auto intact = [&places]() {
    for (std::size_t i = 0; i < places.size(); ++i) {
      for (int k = 0; k < 37; ++k) {
        if (places[i][k] != static_cast<unsigned char>(i & 0xFF)) return false;
      }
    }
    return true;
  };
  arena.ReleaseUnused();
  EXPECT_LT(arena.BytesKept(), arena.BytesReserved());
  EXPECT_GE(arena.BytesKept(), arena.BytesUsed());
  EXPECT_TRUE(intact());
  for (int i = 30000; i < 60000; ++i) {
    auto* at = static_cast<unsigned char*>(arena.Allocate(37, 1));
    std::memset(at, i & 0xFF, 37);
    places.push_back(at);
    ASSERT_EQ(Arena::OwnerOf(at), &owner);
  }
  EXPECT_TRUE(intact());
}

// A counted list takes no block when empty and otherwise reads back its
// elements, converted as the tree keeps them, from one block behind its
// 4-byte reference.
TEST(ArenaTest, CountedListsKeepTheirElementsAndTakeNothingWhenEmpty) {
  const int owner = 0;
  Arena arena;
  arena.SetOwner(&owner);
  const std::size_t usedBefore = arena.BytesUsed();
  const CountedSpan<std::uint32_t> none = arena.CopyCounted<std::uint32_t>(std::vector<std::uint32_t>{});
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.size(), 0u);
  EXPECT_EQ(none.begin(), none.end());
  EXPECT_EQ(none.size_bytes(), 0u);
  EXPECT_EQ(arena.BytesUsed(), usedBefore);

  for (std::size_t n : {1u, 2u, 300u}) {
    std::vector<std::uint16_t> from(n);
    for (std::size_t i = 0; i < n; ++i) from[i] = static_cast<std::uint16_t>(i * 7 + 1);
    const CountedSpan<std::uint32_t> list = arena.CopyCounted<std::uint32_t>(from);
    ASSERT_EQ(list.size(), n);
    EXPECT_FALSE(list.empty());
    EXPECT_EQ(list.size_bytes(), 4 + 4 * n);
    EXPECT_EQ(list.front(), 1u);
    EXPECT_EQ(list.back(), from.back());
    const std::span<const std::uint32_t> view = list;
    EXPECT_TRUE(std::equal(view.begin(), view.end(), from.begin(), from.end()));
    EXPECT_EQ(Arena::OwnerOf(list.data()), &owner);
  }
  static_assert(sizeof(CountedSpan<std::uint32_t>) == 4);
}

}  // namespace
}  // namespace quorvex::syntax
