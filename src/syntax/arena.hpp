// A bump allocator that owns the nodes, fodder and decoded strings of one
// tree. Only trivially destructible objects live in it; everything is freed at
// once with the arena. Filled by one thread while parsing, read-only after.
//
// Its blocks are cut into aligned chunks of kChunk bytes, each starting with
// the arena's owner (the tree's source), so that whatever lies in a chunk
// finds its owner from its own address (OwnerOf) instead of keeping a
// pointer: nodes are small and never span two chunks. Anything larger than a
// chunk gets a block of its own, which holds no owner and so no node.
// Blocks come from the one region of all trees (TreeRegion), so that nodes
// refer to each other by 32-bit offsets.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "syntax/compact_view.hpp"
#include "syntax/tree_region.hpp"

namespace quorvex::syntax {

class Arena {
 public:
  static constexpr std::size_t kChunk = 4096;

  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() {
    for (const Block& b : blocks_) TreeRegion::GiveBack(b.at, b.size);
  }

  // The owner written at the start of every chunk from now on; set before the
  // first allocation.
  void SetOwner(const void* owner) { owner_ = owner; }
  // The owner of the arena whose chunk holds `p`, an object of at most a
  // chunk allocated by Allocate.
  static const void* OwnerOf(const void* p) {
    return *reinterpret_cast<const void* const*>(reinterpret_cast<std::uintptr_t>(p) & ~(kChunk - 1));
  }

  void* Allocate(std::size_t size, std::size_t align) {
    if (size + align > kChunk - kHeader) return AllocateAlone(size, align);
    std::size_t p = (used_ + align - 1) & ~(align - 1);
    // Within the current chunk, else at the start of the next one (a place
    // in a chunk's first bytes is in a chunk not begun yet).
    if (cur_ == nullptr || p % kChunk < kHeader || (p + size - 1) / kChunk != p / kChunk || p + size > cap_) {
      std::size_t next = (used_ + kChunk - 1) & ~(kChunk - 1);
      if (cur_ == nullptr || next + kChunk > cap_) {
        Grow();
        next = 0;
      }
      std::memcpy(cur_ + next, &owner_, sizeof owner_);
      used_ = next + kHeader;
      p = (used_ + align - 1) & ~(align - 1);
    }
    used_ = p + size;
    return cur_ + p;
  }

  template <typename T, typename... Args>
  T* New(Args&&... args) {
    static_assert(std::is_trivially_destructible_v<T>);
    static_assert(sizeof(T) + alignof(T) <= kChunk - kHeader, "an object that finds its owner fits a chunk");
    return new (Allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
  }

  // A copy of the elements, owned by the arena.
  template <typename T>
  std::span<const T> Copy(std::span<const T> items) {
    return CopyAs<T>(items);
  }
  template <typename T>
  std::span<const T> Copy(const std::vector<T>& items) {
    return CopyAs<T>(std::span<const T>(items));
  }
  // The elements converted to `To` (pointers to the references a tree keeps),
  // owned by the arena.
  template <typename To, typename From>
  std::span<const To> CopyAs(std::span<const From> items) {
    static_assert(std::is_trivially_destructible_v<To>);
    if (items.empty()) return {};
    To* out = static_cast<To*>(Allocate(sizeof(To) * items.size(), alignof(To)));
    if constexpr (std::is_same_v<To, From> && std::is_trivially_copyable_v<To>) {
      std::memcpy(static_cast<void*>(out), items.data(), sizeof(To) * items.size());
    } else {
      for (std::size_t i = 0; i < items.size(); ++i) ::new (out + i) To(items[i]);
    }
    return {out, items.size()};
  }
  template <typename To, typename From>
  std::span<const To> CopyAs(const std::vector<From>& items) {
    return CopyAs<To>(std::span<const From>(items));
  }

  // The same as a counted span: for lists that are mostly empty, which then
  // take no block at all.
  template <typename To, typename From>
  CountedSpan<To> CopyCounted(std::span<const From> items) {
    static_assert(std::is_trivially_destructible_v<To> && alignof(To) <= alignof(std::uint32_t));
    if (items.empty()) return {};
    auto* block = static_cast<std::uint32_t*>(
        Allocate(sizeof(std::uint32_t) + sizeof(To) * items.size(), alignof(std::uint32_t)));
    *block = compact_detail::Count(items.size());
    To* out = reinterpret_cast<To*>(block + 1);
    for (std::size_t i = 0; i < items.size(); ++i) ::new (out + i) To(items[i]);
    return CountedSpan<To>(block);
  }
  template <typename To, typename From>
  CountedSpan<To> CopyCounted(const std::vector<From>& items) {
    return CopyCounted<To>(std::span<const From>(items));
  }

  std::string_view CopyString(std::string_view s) {
    if (s.empty()) return {};
    char* out = static_cast<char*>(Allocate(s.size(), 1));
    std::memcpy(out, s.data(), s.size());
    return {out, s.size()};
  }

  // Gives the pages of the current block that nothing was allocated in back
  // to the system, once the tree is complete: blocks double, so up to half
  // of the last one would otherwise stay resident for as long as the tree
  // (a huge page is faulted in whole). Allocating again afterwards is
  // still correct: those pages come back, zeroed.
  void ReleaseUnused() {
    if (cur_ == nullptr || cap_ < kReleaseAtLeast) return;
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(cur_) + used_ + page - 1) & ~(page - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(cur_) + cap_) & ~(page - 1);
    if (from < to && madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED) == 0) released_ = to - from;
  }

  // Bytes taken by objects (with alignment and the chunks' owners), and
  // bytes of all blocks.
  std::size_t BytesUsed() const { return usedTotal_ + used_; }
  std::size_t BytesReserved() const { return reserved_; }
  // Those of all blocks but the pages given back.
  std::size_t BytesKept() const { return reserved_ - released_; }

 private:
  static constexpr std::size_t kHeader = sizeof(void*);

  // A block of its own for an object larger than a chunk.
  void* AllocateAlone(std::size_t size, std::size_t align) {
    if (align > TreeRegion::kMinBlock) throw std::bad_alloc();
    void* block = TreeRegion::Take(size);
    blocks_.push_back({block, size});
    usedTotal_ += size;
    // Only the pages it spans can ever be resident, not the rest of its block.
    reserved_ += (size + TreeRegion::kMinBlock - 1) & ~(TreeRegion::kMinBlock - 1);
    return block;
  }

  void Grow() {
    std::size_t size = cur_ == nullptr ? kFirstBlock : cap_ * 2;
    if (size > kMaxBlock) size = kMaxBlock;
    void* block = TreeRegion::Take(size);
    // Big trees fault in their memory one huge page at a time, not 4 KB.
    if (size >= kHugePage) madvise(block, size, MADV_HUGEPAGE);
    blocks_.push_back({block, size});
    usedTotal_ += used_;
    released_ = 0;  // the block given back to was filled up since
    cur_ = static_cast<char*>(block);
    cap_ = size;
    used_ = 0;
    reserved_ += size;
  }

  static constexpr std::size_t kFirstBlock = kChunk;
  static constexpr std::size_t kReleaseAtLeast = 256 << 10;
  static constexpr std::size_t kHugePage = 2 << 20;
  static constexpr std::size_t kMaxBlock = 8 << 20;
  const void* owner_ = nullptr;
  struct Block {
    void* at;
    std::size_t size;
  };
  std::vector<Block> blocks_;
  char* cur_ = nullptr;
  std::size_t cap_ = 0;
  std::size_t used_ = 0;
  std::size_t usedTotal_ = 0;
  std::size_t reserved_ = 0;
  std::size_t released_ = 0;
};

}  // namespace quorvex::syntax
