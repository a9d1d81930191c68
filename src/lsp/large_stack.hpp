// Runs a call of the Jsonnet library on a thread of its own with a large
// stack. The library parses, formats and manifests recursively, so a deeply
// nested text (some thousand brackets) overflows an ordinary 8 MiB stack and
// kills the whole server; on this stack it takes a nesting some hundred
// thousand levels deep. The caller waits for the call to finish.
//
// Threads: any; the call runs on a new thread while the caller blocks.
#pragma once

#include <cstddef>
#include <functional>

namespace quorvex::lsp {

inline constexpr std::size_t kLibraryStackBytes = std::size_t{512} << 20;

// Runs `fn` on a thread with a kLibraryStackBytes stack and waits for it. When
// no such thread can be made, runs it on the calling thread. An exception of
// `fn` is rethrown to the caller.
void RunOnLargeStack(const std::function<void()>& fn);

}  // namespace quorvex::lsp
