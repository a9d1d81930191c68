#include "evaluation/worker_main.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

#include "evaluation/formatter.hpp"
#include "evaluation/library_format.hpp"
#include "evaluation/worker_evaluation.hpp"
#include "evaluation/worker_channel.hpp"
#include "evaluation/worker_limits.hpp"
#include "support/discard_buffer.hpp"
#include "syntax/tree_region.hpp"

namespace quorvex::evaluation {
namespace {

int channel = -1;

// glibc's largest mmap threshold (half the size of a thread arena's heap:
// 32 MiB on 64-bit targets), the ceiling of its dynamic threshold.
constexpr int kMmapThresholdBytes = static_cast<int>((std::size_t{4} << 20) * sizeof(long));

// This program, which the worker runs again to take a larger stack.
constexpr const char* kSelfProgram = "/proc/self/exe";

[[noreturn]] void Fatal(const char* what) {
  std::fprintf(stderr, "jsonnet worker: %s: %s\n", what, std::strerror(errno));
  ::_exit(70);
}

// Sends a message; a server that is gone ends the worker.
void Send(const WorkerMessage& m) {
  if (!SendAll(channel, EncodeMessage(m))) ::_exit(0);
}

WorkerMessage Receive(MessageReader& reader) {
  auto got = ReceiveMessage(channel, reader);
  if (!got) {
    if (got.error().cause == support::ErrorCause::kEndOfInput) ::_exit(0);
    std::fprintf(stderr, "jsonnet worker: %s\n", got.error().message.c_str());
    ::_exit(71);
  }
  return std::move(*got);
}

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "jsonnet worker: %s\n", what);
  ::_exit(72);
}

// The stack the evaluator may use: the library's, less room for the frames
// below it and for the library's own fallback.
constexpr std::size_t kEvaluatorStackBytes = kLibraryStackBytes - (std::size_t{64} << 20);

// Serves requests until the server goes; `memoryBytes` is the evaluation's
// memory limit.
[[noreturn]] void Serve(std::uint64_t memoryBytes) {
  MessageReader reader;
  WorkerEvaluation evaluation([&reader](std::string_view dir, std::string_view path) {
    Send(WorkerMessage{MessageKind::kImport, {std::string(dir), std::string(path)}});
    WorkerMessage a = Receive(reader);
    if (a.kind != MessageKind::kImportAnswer || a.fields.empty()) Broken("expected an import answer");
    if (a.fields[0] == "1" && a.fields.size() == 3) return LibraryVM::Imported{true, a.fields[1], a.fields[2]};
    if (a.fields[0] == "0" && a.fields.size() == 2) return LibraryVM::Imported{false, {}, a.fields[1]};
    Broken("malformed import answer");
  }, memoryBytes, kEvaluatorStackBytes);
  for (;;) {
    WorkerMessage req = Receive(reader);
    if (req.kind == MessageKind::kEvaluate && req.fields.size() >= 3) {
      char* end = nullptr;
      const long long ms = std::strtoll(req.fields[2].c_str(), &end, 10);
      if (req.fields[2].empty() || *end != '\0' || ms < 0) Broken("malformed time limit");
      auto args = DecodeExternalArgs(req.fields.begin() + 3, req.fields.end());
      if (!args) Broken("malformed external arguments");
      WorkerEvaluation::Answer a =
          evaluation.Evaluate(req.fields[0], req.fields[1], *args, std::chrono::milliseconds(ms));
      const std::string status = a.timedOut ? std::string(kTimedOut) : a.ok ? "1" : "0";
      Send(WorkerMessage{MessageKind::kLibraryAnswer, {status, std::move(a.text)}});
    } else if (req.kind == MessageKind::kFormat && req.fields.size() == 3) {
      auto options = DecodeFormatOptions(req.fields[2]);
      if (!options) Broken("malformed format options");
      auto out = LibraryFormat(req.fields[0], req.fields[1], *options);
      Send(WorkerMessage{MessageKind::kLibraryAnswer,
                         {out ? "1" : "0", out ? std::move(*out) : std::move(out.error().message)}});
    } else {
      Broken("unexpected request");
    }
  }
}

void* ServeOnThread(void* memoryBytes) { Serve(*static_cast<const std::uint64_t*>(memoryBytes)); }

// Pages of address space in use now.
std::uint64_t AddressSpaceBytes() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Gives the main thread the library's stack: a soft stack limit of
// kLibraryStackBytes, which the kernel honours only from the next exec on
// (it leaves room below the stack when it lays out a new program). So the
// first start raises the limit and runs this program again, once. The
// library then runs single-threaded on the main arena, where the allocator
// takes no locks. False when the hard limit is lower: the library gets a
// thread with such a stack instead.
bool MainThreadHasLibraryStack(const std::vector<std::string>& args) {
  rlimit rl{};
  if (::getrlimit(RLIMIT_STACK, &rl) != 0) return false;
  if (rl.rlim_cur == kLibraryStackBytes) return true;
  if (rl.rlim_max != RLIM_INFINITY && rl.rlim_max < kLibraryStackBytes) return false;
  // Also lowered from unlimited: the stack's growth stays bounded.
  rl.rlim_cur = kLibraryStackBytes;
  if (::setrlimit(RLIMIT_STACK, &rl) != 0) return false;
  std::vector<char*> argv = {const_cast<char*>(kSelfProgram), const_cast<char*>(kWorkerSubcommand.data())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(kSelfProgram, argv.data());
  return false;
}

// The kernel raises SIGIO for every event on the socket (O_ASYNC); a poll
// asked for nothing tells the server's hang-up apart from a message.
void ExitOnHangUp(int) {
  const int saved = errno;
  pollfd pfd{channel, 0, 0};
  if (::poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) ::_exit(0);
  errno = saved;
}

// Ends the worker when the server goes, even in the middle of a request.
void WatchForHangUp() {
  struct sigaction sa {};
  sa.sa_handler = &ExitOnHangUp;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  if (::sigaction(SIGIO, &sa, nullptr) != 0) Fatal("sigaction");
  if (::fcntl(channel, F_SETOWN, ::getpid()) != 0 ||
      ::fcntl(channel, F_SETFL, ::fcntl(channel, F_GETFL) | O_ASYNC) != 0) {
    Fatal("O_ASYNC");
  }
  ExitOnHangUp(SIGIO);  // gone before the watch began
}

// Past WorkerAddressSpaceBytes more address space, allocations (and the
// growth of the main thread's stack) fail inside the worker (the library
// then aborts, or dies of SIGSEGV); the server reports the worker's end.
void LimitAddressSpace(std::uint64_t memoryBytes) {
  if constexpr (!kSanitizedBuild) {
    // The trees' region is address space without memory behind it: counted
    // now, not refused once the limit is set.
    syntax::TreeRegion::Reserve();
    const std::uint64_t limit = AddressSpaceBytes() + WorkerAddressSpaceBytes(memoryBytes);
    const rlimit rl{limit, limit};
    if (::setrlimit(RLIMIT_AS, &rl) != 0) Fatal("setrlimit");
  }
}

}  // namespace

void RunWorker(const std::vector<std::string>& args) {
  std::uint64_t memoryBytes = 0;
  if (args.size() != 1 || (memoryBytes = std::strtoull(args[0].c_str(), nullptr, 10)) == 0) {
    std::fprintf(stderr, "jsonnet worker: expected the memory limit in bytes\n");
    ::_exit(2);
  }
  const bool onMainThread = MainThreadHasLibraryStack(args);
  // The socket leaves descriptors 0 and 1, so that nothing written to
  // standard output can reach it.
  channel = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
  if (channel < 0) Fatal("dup");
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0) Fatal("/dev/null");
  // The server drains this pipe only when the worker ends: drop what does not
  // fit rather than block on it.
  ::fcntl(2, F_SETFL, ::fcntl(2, F_GETFL) | O_NONBLOCK);
  ::signal(SIGPIPE, SIG_IGN);
  // A crash of the library is expected here now and then: writing a core of
  // a process with a stack this large would take seconds and litter disks.
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  // Every request builds and frees the library's structures anew. With the
  // allocator's default trimming the heap shrinks after each one and is
  // faulted in again by the next (several times the cost of formatting a
  // small text); keep some of it.
  // Setting these turns off the allocator's own raising of its mmap
  // threshold, which would leave every block over 128 KiB a fresh mapping,
  // faulted in page by page and unmapped on free: string building, which
  // copies its growing text on each step, then runs several times slower
  // than in the `jsonnet` command. So the threshold is set too, to the
  // highest value the allocator would reach by itself.
  ::mallopt(M_MMAP_THRESHOLD, kMmapThresholdBytes);
  ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
  ::mallopt(M_TOP_PAD, 16 << 20);
  static support::DiscardBuffer discard;
  std::cerr.rdbuf(&discard);
  std::clog.rdbuf(&discard);
  WatchForHangUp();

  if (onMainThread) {
    LimitAddressSpace(memoryBytes);
    Serve(memoryBytes);
  }
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, kLibraryStackBytes) != 0 ||
      pthread_create(&thread, &attr, &ServeOnThread, &memoryBytes) != 0) {
    Fatal("cannot start the library thread");
  }
  pthread_attr_destroy(&attr);
  // Counted with the thread's stack, which is all mapped by now.
  LimitAddressSpace(memoryBytes);
  pthread_join(thread, nullptr);
  ::_exit(0);
}

}  // namespace quorvex::evaluation
