#include "evaluation/worker_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "evaluation/worker_main.hpp"
#include "support/go_text.hpp"
#include "support/log.hpp"

extern char** environ;

namespace quorvex::evaluation {
namespace {

using Clock = std::chrono::steady_clock;

// How often a waiting request asks its caller whether to stop.
constexpr auto kStopPoll = std::chrono::milliseconds(20);
// How much of a dead worker's standard error is logged.
constexpr size_t kMaxLoggedOutput = 8192;

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The environment of a new worker: this process's, with the settings below.
std::vector<std::string> WorkerEnvironment(std::uint64_t memoryBytes) {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
  // Allocation-heavy evaluations take hundreds of megabytes that the worker
  // hands back between requests; faulted in again page by page, that costs
  // more than the evaluation itself. Huge pages for the allocator's memory
  // make it several times cheaper (the allocator reads this at start).
  // First in the list: a setting of the user's own comes later and wins.
  constexpr std::string_view kTunables = "GLIBC_TUNABLES=";
  constexpr std::string_view kHugePages = "glibc.malloc.hugetlb=1";
  auto tunables = std::find_if(env.begin(), env.end(), [&](const std::string& s) { return s.starts_with(kTunables); });
  if (tunables == env.end()) {
    env.push_back(std::string(kTunables).append(kHugePages));
  } else {
    tunables->insert(kTunables.size(), std::string(kHugePages).append(":"));
  }
  // In sanitizer builds the address-space limit cannot work (the sanitizer
  // reserves terabytes up front), so the sanitizer's own allocation limits
  // stand in for it; an allocation it refuses aborts the worker and a crash
  // ends it by its signal, as in other builds.
  if constexpr (kSanitizedBuild) {
    const std::uint64_t mb = std::max<std::uint64_t>(WorkerAddressSpaceBytes(memoryBytes) >> 20, 1);
    const std::string extra = fmt::format(
        "max_allocation_size_mb={0}:hard_rss_limit_mb={0}:abort_on_error=1:handle_segv=0:handle_abort=0:"
        "detect_leaks=0",
        mb);
#if defined(__SANITIZE_THREAD__)
    const std::string variable = "TSAN_OPTIONS=";
#else
    const std::string variable = "ASAN_OPTIONS=";
#endif
    auto it = std::find_if(env.begin(), env.end(), [&](const std::string& s) { return s.starts_with(variable); });
    if (it == env.end()) {
      env.push_back(variable + extra);
    } else {
      *it += ":" + extra;
    }
  }
  return env;
}

// The last non-empty line of `text`.
std::string LastLine(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  const size_t nl = text.rfind('\n');
  return std::string(nl == std::string_view::npos ? text : text.substr(nl + 1));
}

}  // namespace

std::string DescribeExit(int status) {
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    const char* abbrev = ::sigabbrev_np(sig);
    if (abbrev != nullptr) return fmt::format("was killed by signal SIG{}", abbrev);
    return fmt::format("was killed by signal {}", sig);
  }
  if (WIFEXITED(status)) return fmt::format("exited with status {}", WEXITSTATUS(status));
  return fmt::format("ended with wait status {}", status);
}

WorkerProcess::WorkerProcess(std::string program) : program_(std::move(program)) {}

WorkerProcess::~WorkerProcess() {
  if (pid_ >= 0) end(true);
}

std::expected<void, WorkerFailure> WorkerProcess::start(std::uint64_t memoryBytes, std::string_view activity) {
  auto cannot = [&](std::string_view what) {
    return std::unexpected(WorkerFailure{WorkerFailure::Kind::kCannotStart,
                                         fmt::format("{} failed: cannot start the Jsonnet worker: {}", activity, what)});
  };
  if (program_.empty()) return cannot("no worker program is set");
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    return cannot(fmt::format("socketpair: {}", std::strerror(errno)));
  }
  int err[2];
  if (::pipe2(err, O_CLOEXEC) != 0) {
    const int e = errno;
    ::close(sv[0]);
    ::close(sv[1]);
    return cannot(fmt::format("pipe: {}", std::strerror(e)));
  }

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, sv[1], 0);
  posix_spawn_file_actions_adddup2(&fa, sv[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  // The spawning thread may block signals; the worker starts with none blocked.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);

  const std::string memory = std::to_string(memoryBytes);
  std::vector<char*> argv = {const_cast<char*>(program_.c_str()), const_cast<char*>(kWorkerSubcommand.data()),
                             const_cast<char*>(memory.c_str()), nullptr};
  std::vector<std::string> env = WorkerEnvironment(memoryBytes);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program_.c_str(), &fa, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  ::close(sv[1]);
  ::close(err[1]);
  if (rc != 0) {
    ::close(sv[0]);
    ::close(err[0]);
    return cannot(fmt::format("{}: {}", program_, std::strerror(rc)));
  }
  ::fcntl(err[0], F_SETFL, ::fcntl(err[0], F_GETFL) | O_NONBLOCK);
  pid_ = pid;
  socket_ = sv[0];
  stderr_ = err[0];
  memoryBytes_ = memoryBytes;
  reader_ = MessageReader();
  ++starts_;
  return {};
}

std::string WorkerProcess::end(bool kill) {
  const pid_t pid = pid_;
  if (kill) ::kill(pid, SIGKILL);
  // A worker whose socket closed is on its way out; one that lingers is killed.
  int status = 0;
  pid_t got = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  while ((got = ::waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (got == 0) {
    ::kill(pid, SIGKILL);
    while ((got = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
  }
  return finish(got == pid ? std::optional<int>(status) : std::nullopt, !kill);
}

std::string WorkerProcess::finish(std::optional<int> status, bool log) {
  const pid_t pid = pid_;
  std::string how = status ? DescribeExit(*status) : std::string("ended (its status is unknown)");
  // What it wrote is in the pipe now that it is gone.
  std::string output;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(stderr_, buf, sizeof buf);
    if (n <= 0) break;
    output.append(buf, static_cast<size_t>(n));
    if (output.size() > 4 * kMaxLoggedOutput) output.erase(0, output.size() - kMaxLoggedOutput);
  }
  CloseFd(socket_);
  CloseFd(stderr_);
  pid_ = -1;

  if (log || !output.empty()) support::logf("jsonnet worker pid={} {}", pid, how);
  if (!output.empty()) {
    if (output.size() > kMaxLoggedOutput) output.erase(0, output.size() - kMaxLoggedOutput);
    size_t from = 0;
    while (from < output.size()) {
      size_t nl = output.find('\n', from);
      if (nl == std::string::npos) nl = output.size();
      if (nl > from) support::logf("jsonnet worker pid={} wrote: {}", pid, output.substr(from, nl - from));
      from = nl + 1;
    }
    const std::string last = LastLine(output);
    if (!last.empty()) how += " (" + last + ")";
  }
  return how;
}

WorkerFailure WorkerProcess::died(std::string_view activity) {
  return WorkerFailure{WorkerFailure::Kind::kDied,
                       fmt::format("{} failed: the Jsonnet worker {}", activity, end(false))};
}

std::expected<WorkerMessage, WorkerFailure> WorkerProcess::Exchange(const WorkerMessage& request,
                                                                    const WorkerLimits& limits,
                                                                    std::string_view activity, const Answerer& answer,
                                                                    const StopCheck& stop,
                                                                    std::chrono::milliseconds grace) {
  if (pid_ >= 0 && memoryBytes_ != limits.MemoryBytes) end(true);
  // A worker that died while idle (say, at the hands of the system's memory
  // killer) is no fault of this request: it gets a fresh one.
  if (int status = 0; pid_ >= 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) finish(status, true);
  if (pid_ < 0) {
    if (auto started = start(limits.MemoryBytes, activity); !started) return std::unexpected(started.error());
  }
  const auto deadline = Clock::now() + limits.Time + grace;
  // A worker that stops reading must not hold the server in a write either.
  const auto ms = std::max<std::chrono::milliseconds::rep>(limits.Time.count(), 1);
  timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
  ::setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);

  auto send = [&](const WorkerMessage& m) { return SendAll(socket_, EncodeMessage(m)); };
  auto broken = [&](std::string_view why) {
    const std::string how = end(true);
    support::logf("jsonnet worker: {} ({})", why, how);
    return std::unexpected(WorkerFailure{WorkerFailure::Kind::kDied,
                                         fmt::format("{} failed: the Jsonnet worker broke the conversation: {}",
                                                     activity, why)});
  };

  if (auto sent = send(request); !sent) {
    if (sent.error().message == "send: timed out") return broken("it stopped reading");
    return std::unexpected(died(activity));
  }
  for (;;) {
    auto next = reader_.Next();
    if (!next) return broken(next.error().message);
    if (*next) {
      WorkerMessage& msg = **next;
      if (msg.kind == MessageKind::kLibraryAnswer) return std::move(msg);
      if (!answer) return broken(fmt::format("unexpected message kind {}", static_cast<int>(msg.kind)));
      if (auto sent = send(answer(msg)); !sent) {
        if (sent.error().message == "send: timed out") return broken("it stopped reading");
        return std::unexpected(died(activity));
      }
      continue;
    }
    const auto now = Clock::now();
    if (now >= deadline) {
      end(true);
      return std::unexpected(TimeLimitFailure(activity, limits.Time));
    }
    if (stop && stop()) {
      end(true);
      return std::unexpected(
          WorkerFailure{WorkerFailure::Kind::kStopped, fmt::format("{} stopped: its result is no longer wanted", activity)});
    }
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    if (stop) wait = std::min<std::chrono::milliseconds>(wait, kStopPoll);
    pollfd pfd{socket_, POLLIN, 0};
    const int r = ::poll(&pfd, 1, static_cast<int>(std::min<std::chrono::milliseconds::rep>(wait.count(), INT32_MAX)));
    if (r < 0 && errno != EINTR) return broken(fmt::format("poll: {}", std::strerror(errno)));
    if (r <= 0) continue;
    auto n = ReceiveSome(socket_, reader_);
    if (!n || *n == 0) return std::unexpected(died(activity));
  }
}

}  // namespace quorvex::evaluation
