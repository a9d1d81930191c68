// The Jsonnet worker process: the body of the internal subcommand with which
// the server starts this same program. The worker serves one request at a
// time from the socket on its standard input and output (evaluate a text,
// format a text), asking the server for every import, and runs the library
// on its main thread, with a large stack, under an address-space limit.
//
// Nothing of the worker ever reaches the server's standard output: the
// socket is moved off descriptors 0 and 1 at once, which then point at
// /dev/null, and std.trace output is discarded. The worker ends as soon as
// the server's end of the socket closes, even in the middle of a request.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex::evaluation {

// Not in the usage text: only the server starts workers.
inline constexpr std::string_view kWorkerSubcommand = "__jsonnet-worker";

// The stack the library runs on (the worker's soft stack limit; a thread's
// stack where the hard limit is lower). The library parses, formats and
// manifests recursively: an ordinary 8 MiB stack overflows at some thousand
// nested brackets, this one at some hundred thousand.
inline constexpr std::size_t kLibraryStackBytes = std::size_t{512} << 20;

// How much address space a worker under the memory limit `memoryBytes` may
// take beyond what it starts with: its evaluator stops itself once its heap
// passes the limit, so the rest is room for the stack's growth and for what
// an evaluation allocates beside its heap (the output's text).
inline std::uint64_t WorkerAddressSpaceBytes(std::uint64_t memoryBytes) {
  return memoryBytes + memoryBytes / 2 + kLibraryStackBytes;
}

// Runs the worker; `args` are the subcommand's arguments: the memory limit
// in bytes. Does not return.
[[noreturn]] void RunWorker(const std::vector<std::string>& args);

}  // namespace quorvex::evaluation
