// The worker's evaluation against the library's own answers: the same text
// for outputs, runtime errors and imports; the library's text for static
// errors and for errors soon at the frame limit; the limits end the
// evaluation with its own errors.
#include "evaluation/worker_evaluation.hpp"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorvex::evaluation {
namespace {

// Imports answered from a table keyed by "directory|path", as the server
// would answer them; every question asked is kept.
struct Files {
  std::map<std::string, LibraryVM::Imported> table;
  std::vector<std::string> asked;
  LibraryVM::ImportFn Fn() {
    return [this](std::string_view dir, std::string_view path) {
      asked.push_back(std::string(dir) + "|" + std::string(path));
      auto it = table.find(asked.back());
      return it == table.end() ? LibraryVM::Imported{false, {}, "not found"} : it->second;
    };
  }
};

constexpr std::uint64_t kMemory = std::uint64_t{1} << 30;
constexpr std::size_t kStack = std::size_t{4} << 20;  // the test's own thread

TEST(WorkerEvaluationTest, AnswersAsTheLibraryDoes) {
  Files files;
  files.table["/ws/|lib.libsonnet"] = {true, "/ws/lib.libsonnet", "{ v: import 'sub/x.libsonnet' }"};
  files.table["/ws/|sub/x.libsonnet"] = {true, "/ws/sub/x.libsonnet", "[1, error 'in x']"};
  files.table["/ws/|bad.libsonnet"] = {true, "/ws/bad.libsonnet", "{ a: }"};
  ExternalArgs args;
  args.ExtVars["name"] = "value";
  args.ExtCode["code"] = "{ n: 1 }";
  const std::string texts[] = {
      "{ b: [1, 'two', { c: null }], a: std.extVar('name'), d: std.extVar('code') }",
      "local f(x) = if x == 0 then error 'bottom' else f(x - 1); f(3)",
      "(import 'lib.libsonnet').v[1]",
      "import 'missing.libsonnet'",
      "import 'bad.libsonnet'",
      "{ a: }",
      "local f(x) = f(x + 1) + 1; f(0)",
  };
  Files libraryFiles = files;
  WorkerEvaluation ours(files.Fn(), kMemory, kStack);
  LibraryVM library(libraryFiles.Fn());
  for (const std::string& text : texts) {
    WorkerEvaluation::Answer got = ours.Evaluate("/ws/main.jsonnet", text, args, {});
    LibraryVM::Answer want = library.Evaluate("/ws/main.jsonnet", text, args);
    EXPECT_EQ(got.ok, want.ok) << text;
    EXPECT_EQ(got.text, want.text) << text;
    EXPECT_FALSE(got.timedOut) << text;
  }
  // Imports are asked from the importing file's directory, as the library asks.
  EXPECT_EQ(files.asked.front(), "/ws/|lib.libsonnet");
  EXPECT_EQ(files.asked[1], "/ws/|sub/x.libsonnet");
}

TEST(WorkerEvaluationTest, LimitsEndTheEvaluationWithTheirOwnErrors) {
  Files files;
  WorkerEvaluation small(files.Fn(), std::uint64_t{16} << 20, kStack);
  WorkerEvaluation::Answer memory = small.Evaluate("/ws/a.jsonnet", "std.length(std.range(1, 1e7))", {}, {});
  EXPECT_FALSE(memory.ok);
  EXPECT_FALSE(memory.timedOut);
  EXPECT_EQ(memory.text, "RUNTIME ERROR: the evaluation used more than the memory limit of 16 MiB\n");

  WorkerEvaluation roomy(files.Fn(), kMemory, kStack);
  WorkerEvaluation::Answer time = roomy.Evaluate("/ws/a.jsonnet", "local f(x) = f(x + 1) tailstrict; f(0)", {},
                                                 std::chrono::milliseconds(100));
  EXPECT_FALSE(time.ok);
  EXPECT_TRUE(time.timedOut);
  EXPECT_EQ(time.text, "RUNTIME ERROR: the evaluation took longer than the time limit of 100 ms\n");
}

}  // namespace
}  // namespace quorvex::evaluation
