/*
 * Builds the failure value for a worker request that overran its time limit; the message names the
 * activity and the limit, not the time used.
 */
#include "evaluation/worker_failure.hpp"

#include <fmt/format.h>

#include "support/go_text.hpp"

namespace quorvex::evaluation {

WorkerFailure TimeLimitFailure(std::string_view activity, std::chrono::milliseconds limit) {
  return WorkerFailure{WorkerFailure::Kind::kTimeLimit,
                       fmt::format("{} stopped: it ran longer than the time limit of {}", activity,
                                   support::FormatDuration(limit))};
}

}  // namespace quorvex::evaluation
