// A bump allocator that owns the nodes, fodder and decoded strings of one
// tree. Only trivially destructible objects live in it; everything is freed at
// once with the arena. Filled by one thread while parsing, read-only after.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorvex::syntax {

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() {
    for (void* b : blocks_) std::free(b);
  }

  void* Allocate(std::size_t size, std::size_t align) {
    std::size_t p = (used_ + align - 1) & ~(align - 1);
    if (p + size > cap_) {
      Grow(size + align);
      p = (used_ + align - 1) & ~(align - 1);
    }
    used_ = p + size;
    return cur_ + p;
  }

  template <typename T, typename... Args>
  T* New(Args&&... args) {
    static_assert(std::is_trivially_destructible_v<T>);
    return new (Allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
  }

  // A copy of the elements, owned by the arena.
  template <typename T>
  std::span<const T> Copy(std::span<const T> items) {
    static_assert(std::is_trivially_destructible_v<T> && std::is_trivially_copyable_v<T>);
    if (items.empty()) return {};
    T* out = static_cast<T*>(Allocate(sizeof(T) * items.size(), alignof(T)));
    std::memcpy(static_cast<void*>(out), items.data(), sizeof(T) * items.size());
    return {out, items.size()};
  }
  template <typename T>
  std::span<const T> Copy(const std::vector<T>& items) {
    return Copy(std::span<const T>(items));
  }

  std::string_view CopyString(std::string_view s) {
    if (s.empty()) return {};
    char* out = static_cast<char*>(Allocate(s.size(), 1));
    std::memcpy(out, s.data(), s.size());
    return {out, s.size()};
  }

  // Bytes taken by objects (with alignment), and bytes of all blocks.
  std::size_t BytesUsed() const { return usedTotal_ + used_; }
  std::size_t BytesReserved() const { return reserved_; }

 private:
  void Grow(std::size_t atLeast) {
    std::size_t size = blocks_.empty() ? kFirstBlock : cap_ * 2;
    if (size > kMaxBlock) size = kMaxBlock;
    if (size < atLeast) size = atLeast;
    void* block;
    if (size >= kHugePage) {
      // Big trees fault in their memory one huge page at a time, not 4 KB.
      size = (size + kHugePage - 1) & ~(kHugePage - 1);
      block = std::aligned_alloc(kHugePage, size);
      if (block != nullptr) madvise(block, size, MADV_HUGEPAGE);
    } else {
      block = std::malloc(size);
    }
    if (block == nullptr) throw std::bad_alloc();
    blocks_.push_back(block);
    usedTotal_ += used_;
    cur_ = static_cast<char*>(block);
    cap_ = size;
    used_ = 0;
    reserved_ += size;
  }

  static constexpr std::size_t kFirstBlock = 4096;
  static constexpr std::size_t kHugePage = 2 << 20;
  static constexpr std::size_t kMaxBlock = 8 << 20;
  std::vector<void*> blocks_;
  char* cur_ = nullptr;
  std::size_t cap_ = 0;
  std::size_t used_ = 0;
  std::size_t usedTotal_ = 0;
  std::size_t reserved_ = 0;
};

}  // namespace quorvex::syntax
