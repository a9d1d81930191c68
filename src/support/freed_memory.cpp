#include "support/freed_memory.hpp"

#include <malloc.h>

namespace quorvex::support {

void ReturnFreedMemoryPromptly() {
  // Setting either bound turns the allocator's raising of both off, so both
  // are set: the mmap threshold to the highest it would reach by itself.
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 8 << 20);
}

}  // namespace quorvex::support
