// Why a request to a Jsonnet worker process gave no answer: the worker died
// (a signal or an exit of its own), ran past the time limit, was stopped by
// its caller, or could not be started. Plain value; any thread.
#pragma once

#include <chrono>
#include <string>

namespace quorvex::evaluation {

struct WorkerFailure {
  enum class Kind {
    kDied,         // the process ended (signal or exit) before it answered
    kTimeLimit,    // killed after running longer than the time limit
    kStopped,      // killed because the caller no longer wanted the answer
    kCannotStart,  // no process could be started, or it spoke nonsense
  };
  Kind kind = Kind::kDied;
  // A whole sentence for the user, such as "evaluation failed: the Jsonnet
  // worker was killed by signal SIGSEGV".
  std::string Message;

  friend bool operator==(const WorkerFailure&, const WorkerFailure&) = default;
};

// "<activity> stopped: it ran longer than the time limit of 30s".
WorkerFailure TimeLimitFailure(std::string_view activity, std::chrono::milliseconds limit);

}  // namespace quorvex::evaluation
