/*
 * Runs a VmHolder against real files in a temporary directory, read through an OverlayImporter.
 * The holder keeps one current machine, chosen by document URI: the same URI returns it, another
 * URI replaces it, and whoever still holds the old pointer can go on using it. A machine freezes
 * the imports it has read until it is replaced or Forget names the file, while parsed trees are
 * shared between machines as long as the text is unchanged. The later tests add threads and
 * processes: imports beside a running evaluation, two callers sharing one answer, and a worker
 * passed from one machine to the next.
 */
#include "evaluation/vm_cache.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <vector>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "evaluation/overlay_importer.hpp"
#include "support/uri.hpp"

namespace quorvex::evaluation {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Every test gets a new directory, importer and holder, so no frozen import or machine carries
// over from one test to another. The directory is removed in the destructor's body, while the
// members, machines included, still exist.
class VmCacheTest : public ::testing::Test {
 protected:
  VmCacheTest() {
    // The process id keeps test processes running side by side apart, and the counter keeps apart
    // the fixtures within one process.
    root_ = fs::temp_directory_path() / ("quorvex-vmcache-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(counter_++));
    fs::create_directories(root_);
    const std::string root = root_.string();
    importer_ = std::make_shared<OverlayImporter>(
        overlay_, support::PathToURI(root),
        [root](std::string_view name) -> support::Result<std::string> {
          // The file is opened anew on each call and nothing is remembered here, so an old value
          // seen after a Write comes from a layer above this callback. Names are relative to the
          // root, which is captured by value.
          std::ifstream in(root + "/" + std::string(name));
          if (!in) return support::Fail("open " + std::string(name) + ": no such file or directory");
          return std::string(std::istreambuf_iterator<char>(in), {});
        },
        std::vector<std::string>{});
  }
  ~VmCacheTest() override { fs::remove_all(root_); }

  // The stream is a temporary: it is flushed and closed at the end of the statement, so the next
  // read sees the whole text. It replaces earlier content but creates no directories.
  void Write(const std::string& rel, const std::string& text) { std::ofstream(root_ / rel) << text; }
  std::string Path(const std::string& rel) const { return (root_ / rel).string(); }
  std::string URI(const std::string& rel) const { return support::PathToURI(Path(rel)); }
  // A text that does not parse is recorded as a failure and yields an empty tree, because the
  // fatal ASSERT macros cannot be used in a function that returns a value.
  syntax::Tree Tree(const std::string& rel, const std::string& text) {
    auto t = syntax::ParseValid(Path(rel), text);
    EXPECT_TRUE(t) << t.error().Text();
    return t ? *t : syntax::Tree();
  }

  static inline int counter_ = 0;
  fs::path root_;
  overlay::Overlay overlay_;
  std::shared_ptr<OverlayImporter> importer_;
  // The machines start this program as their worker process.
  VmHolder holder_{QUORVEX_BINARY};
};

TEST_F(VmCacheTest, SameDocumentKeepsTheMachineAnotherOneReplacesIt) {
  testing::internal::CaptureStderr();
  auto a1 = holder_.Get(URI("a.jsonnet"), importer_);
  const std::string first = testing::internal::GetCapturedStderr();
  // The first Get logs as well: going from no document to a.jsonnet counts as a change. A silent
  // Get, as in the next step, is thus the sign that the machine was kept.
  EXPECT_THAT(first, HasSubstr("]flusing jsonnet vm cache (changed file to " + URI("a.jsonnet") + ")\n"));

  testing::internal::CaptureStderr();
  auto a2 = holder_.Get(URI("a.jsonnet"), importer_);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(a1, a2);
  EXPECT_EQ(a1->From(), URI("a.jsonnet"));

  testing::internal::CaptureStderr();
  auto b = holder_.Get(URI("b.jsonnet"), importer_);
  const std::string switched = testing::internal::GetCapturedStderr();
  // a1 is still held here, so its address cannot have been reused and different pointers do mean
  // different machines.
  EXPECT_NE(b, a1);
  EXPECT_THAT(switched, HasSubstr("flusing jsonnet vm cache (changed file to " + URI("b.jsonnet") + ")"));
  // The replaced machine still works for whoever holds it.
  auto out = a1->Evaluate(Tree("a.jsonnet", "{}"));
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "{ }\n");
}

TEST_F(VmCacheTest, ImportedFilesAreFrozenUntilTheMachineIsReplaced) {
  Write("lib.libsonnet", "{ v: 1 }");
  const auto doc = Tree("a.jsonnet", "(import 'lib.libsonnet').v");
  auto vm = holder_.Get(URI("a.jsonnet"), importer_);
  auto first = vm->Evaluate(doc);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, "1\n");

  Write("lib.libsonnet", "{ v: 2 }");
  // The file on disk already says 2, but the same URI gives the same machine, which answers from
  // what it read before.
  auto again = holder_.Get(URI("a.jsonnet"), importer_)->Evaluate(doc);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, "1\n");

  // The detour through b.jsonnet makes the holder drop its machine for a.jsonnet. The next Get for
  // a.jsonnet builds a new one with nothing frozen, although vm still holds the old one.
  holder_.Get(URI("b.jsonnet"), importer_);
  auto fresh = holder_.Get(URI("a.jsonnet"), importer_)->Evaluate(doc);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(*fresh, "2\n");
}

TEST_F(VmCacheTest, EvaluationUsesTheTreesTextAndName) {
  auto vm = holder_.Get(URI("a.jsonnet"), importer_);
  auto got = vm->Evaluate(Tree("a.jsonnet", "{ a: error 'x' }"));
  ASSERT_FALSE(got);
  // The name in the trace is the tree's own. In the text, error 'x' fills columns 6 to 14, and the
  // range 6-15 ends one past it.
  EXPECT_EQ(formatRuntimeError(got.error()),
            "RUNTIME ERROR: x\n    " + Path("a.jsonnet") + ":1:6-15: object <anonymous>\n    During manifestation: \n");
  // Use hands the machine to any action and returns what it returns.
  EXPECT_EQ(vm->Use([](JsonnetVM& m) { return m.Evaluate("/x/y.jsonnet", "1 + 1").value_or("failed"); }), "2\n");
}

TEST_F(VmCacheTest, ImportASTParsesEachFoundAtFileOnce) {
  Write("lib.libsonnet", "{ v: 1 }");
  fs::create_directories(root_ / "sub");
  auto vm = holder_.Get(URI("a.jsonnet"), importer_);
  // The importing file is never written to disk: its path only serves to resolve the relative
  // import.
  auto first = vm->ImportAST(Path("a.jsonnet"), "lib.libsonnet");
  ASSERT_TRUE(first.Tree);
  EXPECT_EQ(first.URI, URI("lib.libsonnet"));
  EXPECT_EQ(first.Tree->FileName(), Path("lib.libsonnet"));
  // Another import path from another directory lands on the same file: the same tree.
  auto second = vm->ImportAST(Path("sub/b.jsonnet"), "../lib.libsonnet");
  ASSERT_TRUE(second.Tree);
  EXPECT_EQ(*second.Tree, *first.Tree);

  auto missing = vm->ImportAST(Path("a.jsonnet"), "nope.libsonnet");
  // A file that is not found shows as no tree together with an empty URI. A file that is found but
  // broken has both, as the next test checks.
  EXPECT_FALSE(missing.Tree);
  EXPECT_EQ(missing.URI, "");
}

TEST_F(VmCacheTest, ImportASTOfAFileThatDoesNotParse) {
  // What can be read of it: its tree, with its errors.
  Write("bad.libsonnet", "{ v: 1, w: ");
  auto vm = holder_.Get(URI("a.jsonnet"), importer_);
  auto first = vm->ImportAST(Path("a.jsonnet"), "bad.libsonnet");
  ASSERT_TRUE(first.Tree);
  EXPECT_FALSE(first.Tree->Errors().empty());
  EXPECT_EQ(first.URI, URI("bad.libsonnet"));
  // The other spelling resolves to the same file, and the broken tree is reused like a good one
  // instead of being parsed again.
  auto later = vm->ImportAST(Path("a.jsonnet"), "./bad.libsonnet");
  ASSERT_TRUE(later.Tree);
  EXPECT_EQ(*later.Tree, *first.Tree);
}

}  // namespace
}  // namespace quorvex::evaluation

namespace quorvex::evaluation {
namespace {

// An open document changed: every live machine reads that file afresh, the
// current one and a replaced one still in use; other answers stay frozen.
TEST_F(VmCacheTest, ForgetDropsOneFileFromEveryLiveMachine) {
  Write("lib.libsonnet", "{ v: 1 }");
  Write("other.libsonnet", "{ w: 1 }");
  const auto doc = Tree("a.jsonnet", "(import 'lib.libsonnet').v + (import 'other.libsonnet').w");
  // Holding this pointer keeps the machine alive after the next Get replaces it, so Forget has two
  // machines to reach.
  auto old = holder_.Get(URI("a.jsonnet"), importer_);
  ASSERT_EQ(old->Evaluate(doc).value_or("failed"), "2\n");
  auto current = holder_.Get(URI("b.jsonnet"), importer_);
  // This machine belongs to b.jsonnet yet evaluates a document named a.jsonnet: the URI given to
  // Get selects the machine and does not restrict what it evaluates.
  ASSERT_EQ(current->Evaluate(doc).value_or("failed"), "2\n");
  const auto firstTree = current->ImportAST(Path("b.jsonnet"), "lib.libsonnet").Tree;
  ASSERT_TRUE(firstTree);

  Write("lib.libsonnet", "{ v: 10 }");
  Write("other.libsonnet", "{ w: 10 }");
  EXPECT_EQ(current->Evaluate(doc).value_or("failed"), "2\n") << "frozen until forgotten";
  // Forget takes a file path, not a URI. Both files now hold 10, but only one is forgotten, so the
  // sum is 10 + 1 = 11; dropping everything would give 20.
  holder_.Forget(Path("lib.libsonnet"));
  for (auto* vm : {old.get(), current.get()}) {
    EXPECT_EQ(vm->Evaluate(doc).value_or("failed"), "11\n");
  }
  auto tree = current->ImportAST(Path("b.jsonnet"), "lib.libsonnet");
  ASSERT_TRUE(tree.Tree);
  EXPECT_FALSE(*tree.Tree == *firstTree);
  EXPECT_EQ(tree.Tree->Source(), "{ v: 10 }");
  EXPECT_EQ(holder_.Get(URI("b.jsonnet"), importer_), current) << "the machine is kept";
}

TEST_F(VmCacheTest, MachinesShareTheTreesOfUnchangedFiles) {
  Write("lib.libsonnet", "{ v: 1 }");
  auto first = holder_.Get(URI("a.jsonnet"), importer_)->ImportAST(Path("a.jsonnet"), "lib.libsonnet");
  ASSERT_TRUE(first.Tree);
  // The new machine has no frozen answers and reads the file itself; since path and text match, it
  // gets the tree parsed for the first machine.
  auto second = holder_.Get(URI("b.jsonnet"), importer_)->ImportAST(Path("b.jsonnet"), "lib.libsonnet");
  ASSERT_TRUE(second.Tree);
  EXPECT_EQ(*second.Tree, *first.Tree) << "a new machine reuses the tree";

  Write("lib.libsonnet", "{ v: 2 }");
  auto changed = holder_.Get(URI("a.jsonnet"), importer_)->ImportAST(Path("a.jsonnet"), "lib.libsonnet");
  ASSERT_TRUE(changed.Tree);
  EXPECT_FALSE(*changed.Tree == *first.Tree) << "other text, other tree";
  EXPECT_EQ(changed.Tree->Source(), "{ v: 2 }");

  // With a null tree cache nothing is shared between machines, so the same unchanged file gives
  // two separate trees.
  VmHolder unshared(QUORVEX_BINARY, nullptr);
  auto a = unshared.Get(URI("a.jsonnet"), importer_)->ImportAST(Path("a.jsonnet"), "lib.libsonnet");
  auto b = unshared.Get(URI("b.jsonnet"), importer_)->ImportAST(Path("b.jsonnet"), "lib.libsonnet");
  ASSERT_TRUE(a.Tree && b.Tree);
  EXPECT_FALSE(*a.Tree == *b.Tree);
}

// The analysis imports trees while an evaluation of the same machine runs.
TEST_F(VmCacheTest, ImportASTDoesNotWaitForAnEvaluation) {
  Write("lib.libsonnet", "{ v: 1 }");
  auto vm = holder_.Get(URI("a.jsonnet"), importer_);
  WorkerLimits limits;
  // The evaluation makes about 2^60 calls and will not finish by itself. Setting done is what
  // normally ends it; the time limit is the fallback that still lets join return.
  limits.Time = std::chrono::seconds(20);
  std::atomic<bool> done{false};
  std::thread evaluation([&] {
    vm->Evaluate(Tree("a.jsonnet", "local f(n) = if n == 0 then 0 else f(n - 1) + f(n - 1); f(60)"), limits,
                 [&] { return done.load(); });
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto start = std::chrono::steady_clock::now();
  auto got = vm->ImportAST(Path("a.jsonnet"), "lib.libsonnet");
  // The bound lies far below the 20 seconds the evaluation may take, so an import that waited for
  // it would fail here. The checks before the join are non-fatal on purpose: returning early would
  // destroy a joinable thread and end the process.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(got.Tree);
  done = true;
  evaluation.join();
}

// Two callers for one evaluation while the machine is busy with another:
// one of them evaluates and the other waits for its answer, whichever came
// first, rather than evaluating again after it.
TEST_F(VmCacheTest, CallersForOneEvaluationWaitingForTheMachineEvaluateOnce) {
  auto vm = holder_.Get(URI("a.jsonnet"), importer_);
  std::promise<void> busy;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::thread other([&] {
    // This thread occupies the machine until release is set. The busy promise is fulfilled inside
    // the action, so the wait below ends only once the machine is really taken.
    vm->Use([&](JsonnetVM&) {
      busy.set_value();
      released.wait();
      return 0;
    });
  });
  busy.get_future().wait();
  const std::string text = "std.length(std.range(1, 100000))";
  // Counts how often each caller's stop callback is asked. Only a caller that evaluates has its
  // callback polled, so a count above zero marks the one that did the work.
  std::atomic<int> checks[2] = {0, 0};
  std::optional<vmCache::Evaluated> got[2];
  std::vector<std::thread> callers;
  for (int i = 0; i < 2; ++i) {
    callers.emplace_back([&, i] {
      // Path, text, limits and external arguments are the same for both callers, which makes this
      // one evaluation. Each thread writes its own slot, and the slots are read only after the
      // joins.
      got[i] = vm->EvaluateOnce(Path("a.jsonnet"), text, WorkerLimits{}, [&checks, i] {
        ++checks[i];
        return false;
      }, ExternalArgs{});
    });
  }
  // Both wait for the machine before it is free (either may be first).
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  release.set_value();
  other.join();
  for (std::thread& t : callers) t.join();
  for (const auto& g : got) {
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->Output.value_or("failed"), "100000\n");
  }
  // A sum of 2 would mean that both evaluated, one after the other, and 0 that neither callback
  // was asked.
  EXPECT_EQ((checks[0] > 0 ? 1 : 0) + (checks[1] > 0 ? 1 : 0), 1) << "evaluations run: one per caller";
}

}  // namespace
}  // namespace quorvex::evaluation

namespace quorvex::evaluation {
namespace {

// A worker keeps nothing of its machine, so a new machine takes over the
// replaced one's worker unless someone still uses that machine.
TEST_F(VmCacheTest, ANewMachineTakesOverTheWorkerOfAnUnusedOne) {
  const auto doc = Tree("a.jsonnet", "{}");
  auto pidOf = [](const std::shared_ptr<vmCache>& vm) { return vm->Use([](JsonnetVM& m) { return m.worker().Pid(); }); };
  pid_t first = 0;
  {
    // The inner block matters: when it ends, the holder is the only owner of this machine, so its
    // worker is free to be taken over by the next Get.
    auto a = holder_.Get(URI("a.jsonnet"), importer_);
    ASSERT_TRUE(a->Evaluate(doc));
    first = pidOf(a);
  }
  auto b = holder_.Get(URI("b.jsonnet"), importer_);
  EXPECT_EQ(pidOf(b), first) << "taken over before any evaluation";
  ASSERT_TRUE(b->Evaluate(doc));
  EXPECT_EQ(pidOf(b), first);

  auto c = holder_.Get(URI("c.jsonnet"), importer_);  // b is still held here
  // Evaluating first makes sure that c has a running worker, so the different pid is that of a
  // second process.
  ASSERT_TRUE(c->Evaluate(doc));
  EXPECT_NE(pidOf(c), first);
  // The replaced machine keeps its worker as long as it is held, even after its successor has
  // started another.
  ASSERT_TRUE(b->Evaluate(doc));
  EXPECT_EQ(pidOf(b), first);
}

}  // namespace
}  // namespace quorvex::evaluation
