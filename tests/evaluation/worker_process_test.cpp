// Evaluation in a worker process: the library's crashes, hangs and runaway
// allocations end the worker with an error that says how, the next request
// gets a fresh worker, a worker serves many requests, the limits and the
// caller's stop are obeyed, and the library has a stack for deep texts.
#include "evaluation/worker_process.hpp"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "evaluation/formatter.hpp"
#include "evaluation/jsonnet_vm.hpp"

namespace quorvex::evaluation {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using Clock = std::chrono::steady_clock;

class NoImports : public Importer {
 public:
  support::Result<ImportResult> Import(std::string_view, std::string_view path) override {
    return support::Fail(std::string("no ") + std::string(path));
  }
};

// Texts that crash the library; the worker's evaluator gives them their
// errors instead.
constexpr const char* kAbort = "std.parseYaml('')";
constexpr const char* kSegfault = "std.makeArray(3, std.length)";
constexpr const char* kEndless = "local f(n) = if n == 0 then 0 else f(n - 1) + f(n - 1); f(60)";
constexpr const char* kHugeAllocation = "std.length(std.makeArray(1e10, function(i) i))";
// Ten million elements: some hundred MiB.
constexpr const char* kGrowing = "std.length(std.range(1, 1e7))";

// The library parses recursively: an ordinary 8 MiB stack overflows at some
// thousand nested brackets, the worker's at some hundred thousand.
std::string Nested(size_t depth) { return "std.length(" + std::string(depth, '[') + std::string(depth, ']') + ")"; }
constexpr size_t kPastAnOrdinaryStack = 50'000;
constexpr size_t kPastTheWorkersStack = 400'000;

class WorkerTest : public ::testing::Test {
 protected:
  const WorkerFailure* Failure(const std::expected<std::string, EvaluationError>& got) {
    if (got) return nullptr;
    return std::get_if<WorkerFailure>(&got.error());
  }
  JsonnetVM vm_{std::make_shared<NoImports>(), QUORVEX_BINARY};
};

TEST_F(WorkerTest, OneWorkerServesEveryRequestOfAMachine) {
  for (int i = 0; i < 3; ++i) {
    auto got = vm_.Evaluate("/ws/a.jsonnet", "1 + " + std::to_string(i));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, std::to_string(1 + i) + "\n");
  }
  EXPECT_EQ(vm_.worker().Starts(), 1);
  EXPECT_GT(vm_.worker().Pid(), 0);
}

TEST_F(WorkerTest, ACrashEndsTheWorkerWithItsSignalAndTheNextRequestGetsAFreshOne) {
  struct Case {
    const char* name;
    std::string text;
    const char* says;
    int signal;  // sent to the worker while it runs the text; 0: none
  } cases[] = {
      {"abort", kEndless, "evaluation failed: the Jsonnet worker was killed by signal SIGABRT", SIGABRT},
      {"segfault", kEndless, "evaluation failed: the Jsonnet worker was killed by signal SIGSEGV", SIGSEGV},
      // The stack's growth is bounded: the library, which words the
      // evaluator's static errors, overflows on this text.
      {"stack overflow", Nested(kPastTheWorkersStack),
       "evaluation failed: the Jsonnet worker was killed by signal SIGSEGV", 0},
  };
  int starts = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(vm_.Evaluate("/ws/a.jsonnet", "{}"));
    EXPECT_EQ(vm_.worker().Starts(), ++starts);
    std::thread crash;
    if (c.signal != 0) {
      crash = std::thread([pid = vm_.worker().Pid(), signal = c.signal] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::kill(pid, signal);
      });
    }
    auto got = vm_.Evaluate("/ws/a.jsonnet", c.text);
    if (crash.joinable()) crash.join();
    const WorkerFailure* failure = Failure(got);
    ASSERT_TRUE(failure) << (got ? *got : formatRuntimeError(got.error()));
    EXPECT_EQ(failure->kind, WorkerFailure::Kind::kDied);
    EXPECT_THAT(failure->Message, StartsWith(c.says));
    EXPECT_EQ(formatRuntimeError(got.error()), failure->Message);
    EXPECT_EQ(vm_.worker().Pid(), -1) << "reaped";
  }
  auto after = vm_.Evaluate("/ws/a.jsonnet", "{ ok: true }");
  ASSERT_TRUE(after);
  EXPECT_EQ(*after, "{\n   \"ok\": true\n}\n");
}

// Where the hard stack limit is lower than the worker's stack, the library
// runs on a thread with that stack instead. (In a child process: a hard
// limit, once lowered, stays.)
TEST(WorkerStackTest, UnderALowHardStackLimitDeepTextsStillEvaluate) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int status = 2;
    const rlimit low{8 << 20, 16 << 20};
    if (::setrlimit(RLIMIT_STACK, &low) == 0) {
      JsonnetVM vm(std::make_shared<NoImports>(), QUORVEX_BINARY);
      auto deep = vm.Evaluate("/ws/a.jsonnet", Nested(kPastAnOrdinaryStack));
      auto overflow = vm.Evaluate("/ws/a.jsonnet", Nested(kPastTheWorkersStack));
      const auto* failure = overflow ? nullptr : std::get_if<WorkerFailure>(&overflow.error());
      status = deep && *deep == "1\n" ? 0 : 3;
      if (status == 0 && (failure == nullptr || !failure->Message.starts_with(
                                                    "evaluation failed: the Jsonnet worker was killed by signal SIGSEGV"))) {
        status = 4;
      }
    }
    ::_exit(status);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << DescribeExit(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no lower limit, 3: the deep text failed, 4: no overflow";
}

// Say the system's memory killer took an idle worker: the next request is
// not to blame and gets a fresh worker.
TEST_F(WorkerTest, AWorkerThatDiedWhileIdleIsReplacedBeforeTheRequest) {
  ASSERT_TRUE(vm_.Evaluate("/ws/a.jsonnet", "{}"));
  const pid_t pid = vm_.worker().Pid();
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  // Until it can be reaped: a zombie whose other threads have all gone (the
  // leader turns zombie first, and waitpid reports it only after the rest).
  const std::string proc = "/proc/" + std::to_string(pid);
  for (int i = 0; i < 500; ++i) {
    std::ifstream stat(proc + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    std::error_code ec;
    const auto tasks = std::distance(std::filesystem::directory_iterator(proc + "/task", ec),
                                     std::filesystem::directory_iterator());
    if (text.find(") Z ") != std::string::npos && !ec && tasks <= 1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  auto got = vm_.Evaluate("/ws/a.jsonnet", "[1]");
  ASSERT_TRUE(got) << formatRuntimeError(got.error());
  EXPECT_EQ(*got, "[\n   1\n]\n");
  EXPECT_EQ(vm_.worker().Starts(), 2);
}

TEST_F(WorkerTest, ARequestPastTheTimeLimitIsKilledAndSaysSo) {
  WorkerLimits limits;
  limits.Time = std::chrono::milliseconds(300);
  const auto start = Clock::now();
  auto got = vm_.Evaluate("/ws/a.jsonnet", kEndless, limits);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  const WorkerFailure* failure = Failure(got);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, WorkerFailure::Kind::kTimeLimit);
  EXPECT_EQ(failure->Message, "evaluation stopped: it ran longer than the time limit of 300ms");
  EXPECT_TRUE(vm_.Evaluate("/ws/a.jsonnet", "{}"));
}

TEST_F(WorkerTest, TheCallerCanStopARequest) {
  const auto start = Clock::now();
  auto got = vm_.Evaluate("/ws/a.jsonnet", kEndless, {},
                          [&] { return Clock::now() - start > std::chrono::milliseconds(200); });
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  const WorkerFailure* failure = Failure(got);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, WorkerFailure::Kind::kStopped);
  EXPECT_TRUE(vm_.Evaluate("/ws/a.jsonnet", "{}"));
}

// What crashes the library is an error of the worker's evaluator, and the
// worker lives on.
TEST_F(WorkerTest, TextsThatCrashTheLibraryAreErrors) {
  const struct {
    const char* text;
    const char* answer;  // the output, or the start of the error
  } cases[] = {
      {kAbort, "null\n"},
      {kSegfault, "RUNTIME ERROR: "},
      {kHugeAllocation, "RUNTIME ERROR: array too long\n"},
  };
  ASSERT_TRUE(vm_.Evaluate("/ws/a.jsonnet", "{}"));
  const pid_t pid = vm_.worker().Pid();
  for (const auto& c : cases) {
    auto got = vm_.Evaluate("/ws/a.jsonnet", c.text);
    EXPECT_THAT(got ? *got : formatRuntimeError(got.error()), StartsWith(c.answer)) << c.text;
    if (!got) {
      EXPECT_TRUE(std::holds_alternative<RuntimeError>(got.error())) << c.text;
    }
  }
  EXPECT_EQ(vm_.worker().Pid(), pid);
}

TEST_F(WorkerTest, TheMemoryLimitIsTheOneOfTheRequest) {
  WorkerLimits small;
  small.MemoryBytes = std::uint64_t{128} << 20;
  auto failed = vm_.Evaluate("/ws/a.jsonnet", kGrowing, small);
  ASSERT_FALSE(failed) << *failed;
  EXPECT_EQ(formatRuntimeError(failed.error()),
            "RUNTIME ERROR: the evaluation used more than the memory limit of 128 MiB\n");

  WorkerLimits large;
  large.MemoryBytes = std::uint64_t{2} << 30;
  auto fine = vm_.Evaluate("/ws/a.jsonnet", kGrowing, large);
  ASSERT_TRUE(fine) << formatRuntimeError(fine.error());
  EXPECT_EQ(*fine, "10000000\n");
  // A request under another limit gets a worker started with that limit.
  // (Not the small one: a sanitized worker's own memory comes close to it.)
  WorkerLimits other;
  other.MemoryBytes = std::uint64_t{3} << 30;
  const int starts = vm_.worker().Starts();
  ASSERT_TRUE(vm_.Evaluate("/ws/a.jsonnet", "{}", other));
  EXPECT_EQ(vm_.worker().Starts(), starts + 1);
}

TEST(WorkerStartTest, NoProgramNoWorker) {
  JsonnetVM vm(std::make_shared<NoImports>(), "");
  auto got = vm.Evaluate("/ws/a.jsonnet", "{}");
  ASSERT_FALSE(got);
  const auto* failure = std::get_if<WorkerFailure>(&got.error());
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, WorkerFailure::Kind::kCannotStart);

  JsonnetVM missing(std::make_shared<NoImports>(), "/nonexistent/quorvex");
  got = missing.Evaluate("/ws/a.jsonnet", "{}");
  ASSERT_FALSE(got);
  EXPECT_THAT(formatRuntimeError(got.error()),
              HasSubstr("cannot start the Jsonnet worker: /nonexistent/quorvex: No such file or directory"));
}

TEST(WorkerFormatTest, AFormatterCrashIsAnErrorAndTheNextTextIsFormatted) {
  Formatter formatter(QUORVEX_BINARY);
  FormatOptions o;
  o.Indent = 2;
  // Deep enough to overflow even the worker's large stack.
  const std::string deep = std::string(400'000, '[') + std::string(400'000, ']');
  auto crashed = formatter.Format("/ws/a.jsonnet", deep, o);
  ASSERT_FALSE(crashed);
  EXPECT_THAT(crashed.error().message, StartsWith("formatting failed: the Jsonnet worker was killed by signal SIGSEGV"));
  auto fine = formatter.Format("/ws/a.jsonnet", "{a:1}", o);
  ASSERT_TRUE(fine) << fine.error().message;
  EXPECT_EQ(*fine, "{a: 1}\n");
  EXPECT_EQ(formatter.Worker().Starts(), 2);
}

TEST(DescribeExitTest, SignalsByNameExitsByStatus) {
  EXPECT_EQ(DescribeExit(SIGSEGV), "was killed by signal SIGSEGV");  // a wait status of a signal is the number
  EXPECT_EQ(DescribeExit(SIGKILL), "was killed by signal SIGKILL");
  EXPECT_EQ(DescribeExit(3 << 8), "exited with status 3");
  EXPECT_EQ(DescribeExit(0), "exited with status 0");
}

}  // namespace
}  // namespace quorvex::evaluation
