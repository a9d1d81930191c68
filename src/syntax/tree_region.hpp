// The one stretch of address space that every tree's arena takes its blocks
// from, so that the nodes of all trees refer to each other by 32-bit offsets
// from its start (see `Ref`): a tree parsed again by one field shares the
// earlier tree's nodes, which lie in another arena. The stretch is reserved
// once, without memory behind it; a block gets memory when first handed out
// and gives its pages back when returned. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvex::syntax {

class TreeRegion {
 public:
  // Offsets count units of 4 bytes: 16 GiB of trees at once.
  static constexpr std::size_t kUnit = 4;
  static constexpr std::size_t kBytes = std::size_t{1} << 34;
  // The smallest block; every block is a power of two of at least this,
  // aligned to its size (up to kAlignCap).
  static constexpr std::size_t kMinBlock = 4096;
  static constexpr std::size_t kAlignCap = std::size_t{2} << 20;

  // The start of the stretch: set before the first block is handed out,
  // never changed after.
  static char* Base() { return base_; }

  // A block of at least `size` bytes (its size is then BlockBytes(size)).
  // Throws std::bad_alloc when the stretch is full.
  static void* Take(std::size_t size);
  // Returns a block that Take handed out for `size` bytes.
  static void GiveBack(void* block, std::size_t size);
  static std::size_t BlockBytes(std::size_t size);

  // Reserves the stretch now rather than at the first tree: a process that
  // then limits its address space (an evaluation worker) has it counted.
  static void Reserve();

 private:
  static char* base_;
};

}  // namespace quorvex::syntax
