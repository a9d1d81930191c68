#include "syntax/tree_region.hpp"

#include <sys/mman.h>

#include <bit>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

namespace quorvex::syntax {

char* TreeRegion::base_ = nullptr;

namespace {

constexpr int kClasses = std::countr_zero(TreeRegion::kBytes) + 1;

// Blocks are never merged again: one returned is split to serve smaller
// ones, so the stretch used stays within a few times the most held at once.
struct Blocks {
  std::mutex lock;
  std::once_flag reserved;
  // The offset of the stretch not handed out yet. The first block stays
  // unused: offset 0 is the null reference.
  std::size_t next = TreeRegion::kMinBlock;
  std::vector<std::size_t> free[kClasses];
};

Blocks& State() {
  static Blocks* blocks = new Blocks();  // never freed: trees may outlive statics
  return *blocks;
}

int ClassOf(std::size_t bytes) { return std::countr_zero(bytes); }

}  // namespace

std::size_t TreeRegion::BlockBytes(std::size_t size) {
  return size <= kMinBlock ? kMinBlock : std::bit_ceil(size);
}

void TreeRegion::Reserve() {
  Blocks& s = State();
  std::call_once(s.reserved, [] {
    // Without memory behind it (PROT_NONE is not counted as committed), and
    // aligned for huge pages.
    void* p = ::mmap(nullptr, kBytes + kAlignCap, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    const auto at = (reinterpret_cast<std::uintptr_t>(p) + kAlignCap - 1) & ~(kAlignCap - 1);
    base_ = reinterpret_cast<char*>(at);
  });
  if (base_ == nullptr) throw std::bad_alloc();
}

void* TreeRegion::Take(std::size_t size) {
  Reserve();
  const std::size_t bytes = BlockBytes(size);
  const int want = ClassOf(bytes);
  Blocks& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  for (int c = want; c < kClasses; ++c) {
    if (s.free[c].empty()) continue;
    const std::size_t at = s.free[c].back();
    s.free[c].pop_back();
    // The upper halves go back, one per smaller class down to the one asked.
    for (int k = c - 1; k >= want; --k) s.free[k].push_back(at + (std::size_t{1} << k));
    return base_ + at;
  }
  // What alignment skips stays unused address space, with no memory behind it.
  std::size_t at = s.next;
  const std::size_t align = bytes < kAlignCap ? bytes : kAlignCap;
  at = (at + align - 1) & ~(align - 1);
  if (at + bytes > kBytes) throw std::bad_alloc();
  if (::mprotect(base_ + at, bytes, PROT_READ | PROT_WRITE) != 0) throw std::bad_alloc();
  s.next = at + bytes;
  return base_ + at;
}

void TreeRegion::GiveBack(void* block, std::size_t size) {
  if (block == nullptr) return;
  const std::size_t bytes = BlockBytes(size);
  // The pages go back to the system; the block reads as zeros when reused.
  ::madvise(block, bytes, MADV_DONTNEED);
  Blocks& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  s.free[ClassOf(bytes)].push_back(static_cast<char*>(block) - base_);
}

}  // namespace quorvex::syntax
