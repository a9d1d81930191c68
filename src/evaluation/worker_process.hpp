// One Jsonnet worker process seen from the server: this program started with
// the internal worker subcommand, joined to the server by a socket on its
// standard input and output. The worker is started on the first request and
// kept for the next ones; a worker that dies, runs past the time limit or is
// stopped by its caller is killed and reaped, and the next request starts a
// fresh one. Whatever the worker writes to its standard error is kept in a
// pipe and logged when it ends.
//
// Threads: not safe for concurrent use; the owner serialises Exchange (a
// machine's lock, the formatter's lock). Workers die with the server: the
// worker leaves as soon as its socket reports that the server's end closed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "evaluation/worker_channel.hpp"
#include "evaluation/worker_failure.hpp"
#include "evaluation/worker_limits.hpp"

namespace quorvex::evaluation {

class WorkerProcess {
 public:
  // `program` is this program's binary; empty means that no worker can be
  // started (every request then fails).
  explicit WorkerProcess(std::string program);
  // Kills and reaps the worker.
  ~WorkerProcess();
  WorkerProcess(const WorkerProcess&) = delete;
  WorkerProcess& operator=(const WorkerProcess&) = delete;

  // Answers a question the worker asks during a request.
  using Answerer = std::function<WorkerMessage(const WorkerMessage& question)>;
  // Polled while waiting (every few milliseconds): true stops the request.
  using StopCheck = std::function<bool()>;

  // Sends `request` and returns the worker's kLibraryAnswer. Questions the
  // worker asks meanwhile go to `answer` (without one, a question is a broken
  // conversation). The time limit counts from the send; the worker is
  // killed `grace` after it (a worker that enforces the limit itself gets
  // the time to answer); a worker started under another memory limit is
  // replaced first. `activity` ("evaluation", "formatting") begins the
  // failure's message.
  std::expected<WorkerMessage, WorkerFailure> Exchange(const WorkerMessage& request, const WorkerLimits& limits,
                                                       std::string_view activity, const Answerer& answer = {},
                                                       const StopCheck& stop = {},
                                                       std::chrono::milliseconds grace = {});

  const std::string& Program() const { return program_; }
  // The running worker's process id, or -1 when none runs.
  pid_t Pid() const { return pid_; }
  // How many workers this object has started.
  int Starts() const { return starts_; }

 private:
  std::expected<void, WorkerFailure> start(std::uint64_t memoryBytes, std::string_view activity);
  // Kills the worker when `kill` (else gives it a moment to end by itself),
  // reaps it, logs its end and what it wrote; returns "killed by signal
  // SIGSEGV" or the like, with its last line of output when there was one.
  std::string end(bool kill);
  // The rest of end once the worker is reaped (`status` none when unknown).
  std::string finish(std::optional<int> status, bool log);
  WorkerFailure died(std::string_view activity);

  const std::string program_;
  pid_t pid_ = -1;
  int socket_ = -1;
  int stderr_ = -1;
  std::uint64_t memoryBytes_ = 0;  // the limit the running worker started with
  MessageReader reader_;
  int starts_ = 0;
};

// "was killed by signal SIGSEGV", "exited with status 3" for a wait status.
std::string DescribeExit(int waitStatus);

}  // namespace quorvex::evaluation
