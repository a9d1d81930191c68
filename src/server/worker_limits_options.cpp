#include "server/worker_limits_options.hpp"

#include <algorithm>
#include <cmath>

namespace quorvex::server {

evaluation::WorkerLimits WorkerLimitsOptions(const DiagConfiguration& diag) {
  evaluation::WorkerLimits limits;
  if (std::isfinite(diag.TimeLimitSeconds) && diag.TimeLimitSeconds > 0) {
    const double ms = std::clamp(diag.TimeLimitSeconds * 1000.0, 1.0, 86'400'000.0);
    limits.Time = std::chrono::milliseconds(static_cast<std::int64_t>(ms));
  }
  if (diag.MemoryLimitMiB > 0) {
    // Capped where the byte count would overflow; no machine has that much.
    limits.MemoryBytes = static_cast<std::uint64_t>(std::min<std::int64_t>(diag.MemoryLimitMiB, std::int64_t{1} << 40))
                         << 20;
  }
  return limits;
}

}  // namespace quorvex::server
