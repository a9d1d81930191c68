// The limits of the Jsonnet worker processes from the `diag` settings of the
// configuration. Pure; any thread.
#pragma once

#include "evaluation/worker_limits.hpp"
#include "server/configuration.hpp"

namespace quorvex::server {

// A setting of 0 or less (or not a finite number) takes the default: 30 s,
// 4 GiB. The time limit is at least 1 ms and at most a day.
evaluation::WorkerLimits WorkerLimitsOptions(const DiagConfiguration& diag);

}  // namespace quorvex::server
