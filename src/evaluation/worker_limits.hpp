// The limits a Jsonnet worker process runs under: how long one request may
// take before the worker is killed, and how much address space the worker
// may take beyond what it holds when it starts, the growth of the library's
// stack included (its allocations fail past that, inside the worker). Plain
// value; any thread.
#pragma once

#include <chrono>
#include <cstdint>

namespace quorvex::evaluation {

// Sanitizer builds reserve terabytes of address space up front, so there an
// address-space limit cannot work; the sanitizer's allocation limits stand
// in for it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif

struct WorkerLimits {
  std::chrono::milliseconds Time{30'000};
  std::uint64_t MemoryBytes = std::uint64_t{4} << 30;

  friend bool operator==(const WorkerLimits&, const WorkerLimits&) = default;
};

}  // namespace quorvex::evaluation
