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
#include "evaluation/library_vm.hpp"
#include "evaluation/worker_channel.hpp"
#include "evaluation/worker_limits.hpp"
#include "support/discard_buffer.hpp"

namespace quorvex::evaluation {
namespace {

int channel = -1;

// glibc's largest mmap threshold (half the size of a thread arena's heap:
// 32 MiB on 64-bit targets), the ceiling of its dynamic threshold.
constexpr int kMmapThresholdBytes = static_cast<int>((std::size_t{4} << 20) * sizeof(long));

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

void* Serve(void*) {
  MessageReader reader;
  LibraryVM vm([&reader](std::string_view dir, std::string_view path) {
    Send(WorkerMessage{MessageKind::kImport, {std::string(dir), std::string(path)}});
    WorkerMessage a = Receive(reader);
    if (a.kind != MessageKind::kImportAnswer || a.fields.empty()) Broken("expected an import answer");
    if (a.fields[0] == "1" && a.fields.size() == 3) return LibraryVM::Imported{true, a.fields[1], a.fields[2]};
    if (a.fields[0] == "0" && a.fields.size() == 2) return LibraryVM::Imported{false, {}, a.fields[1]};
    Broken("malformed import answer");
  });
  for (;;) {
    WorkerMessage req = Receive(reader);
    if (req.kind == MessageKind::kEvaluate && req.fields.size() >= 2) {
      auto args = DecodeExternalArgs(req.fields.begin() + 2, req.fields.end());
      if (!args) Broken("malformed external arguments");
      LibraryVM::Answer a = vm.Evaluate(req.fields[0], req.fields[1], *args);
      Send(WorkerMessage{MessageKind::kLibraryAnswer, {a.ok ? "1" : "0", std::move(a.text)}});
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

// Pages of address space in use now.
std::uint64_t AddressSpaceBytes() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace

void RunWorker(const std::vector<std::string>& args) {
  std::uint64_t memoryBytes = 0;
  if (args.size() != 1 || (memoryBytes = std::strtoull(args[0].c_str(), nullptr, 10)) == 0) {
    std::fprintf(stderr, "jsonnet worker: expected the memory limit in bytes\n");
    ::_exit(2);
  }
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
  // allocator's default trimming the heap of the library's thread shrinks
  // after each one and is faulted in again by the next (several times the
  // cost of formatting a small text); keep some of it.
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

  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, kLibraryStackBytes) != 0 ||
      pthread_create(&thread, &attr, &Serve, nullptr) != 0) {
    Fatal("cannot start the library thread");
  }
  pthread_attr_destroy(&attr);

  // Past this much more address space, allocations fail inside the worker
  // (the library then aborts); the server reports the worker's end.
  if constexpr (!kSanitizedBuild) {
    const std::uint64_t limit = AddressSpaceBytes() + memoryBytes;
    const rlimit rl{limit, limit};
    if (::setrlimit(RLIMIT_AS, &rl) != 0) Fatal("setrlimit");
  }

  // Watch for the server's end: poll reports a hang-up even when asked for
  // nothing, without taking the requests the library thread reads.
  for (;;) {
    pollfd pfd{channel, 0, 0};
    const int r = ::poll(&pfd, 1, -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) ::_exit(0);
  }
}

}  // namespace quorvex::evaluation
