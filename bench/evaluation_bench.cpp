// Overhead of the server's evaluation and formatting paths over the Jsonnet
// library's own calls, on a small text and on the largest files of the
// reference source that evaluate without external variables.
//
// Pairs measured in the same run (compare each pair's times for the ratio):
// - BM_LibraryEvaluate: what the `jsonnet` command does per file: a new
//   library machine with its default importer, evaluate the text, in this
//   process.
// - BM_ServerEvaluate: the evaluate path with the document's machine already
//   current (the common case: the same document after each keystroke): the
//   machine's lock, the text sent to the machine's worker process (started
//   once, before the timing), imports answered through the cached importer,
//   the output or error sent back.
// - BM_ServerEvaluateFreshMachine: the same after switching documents, so the
//   machine and its import caches are new (the importer reads the disk); the
//   new machine takes over the idle worker of the one it replaces.
// - BM_ServerEvaluateNewWorker: a machine whose worker process is started
//   for this evaluation (what happens when the replaced machine is still in
//   use elsewhere, or after a worker died).
// - BM_LibraryFormat / BM_ServerFormat: jsonnetfmt's work (a library context,
//   default options, format the text) against the server's Formatter (its
//   worker started once) with the options of the default configuration and
//   the whole-document edit range.
// - BM_ImportASTAfterSwitch/shared and /unshared: the tree of a 1 MB library
//   imported by a document right after the server switched to it from
//   another one (a new machine), with the tree cache shared by machines and
//   without it (every new machine parses the library again).
//
// The machine the benchmarks run on is shared, so wall times are noisy. The
// server benchmarks also report the CPU time their worker process spent per
// iteration (counter worker_cpu_ms): the CPU column plus that is the path's
// whole CPU cost, to set against the CPU column of the library's own call.
//
// The same pairs run on two of the reference package's own benchmarks that
// allocate heavily: bench.04 (a string built by 20000 concatenations, each a
// new copy of up to 400 KB) and bench.02 (hundreds of thousands of small
// objects). They are where the worker's allocator set-up shows. There the
// `jsonnet` command itself runs too (BM_JsonnetCommand, its CPU time in the
// counter command_cpu_ms): a fresh process, whose heap starts empty, where
// the library's call in this process inherits this process's heap.
//
// The reference source is taken from the build directory (fetched with
// scripts/fetch-jsonnet-source.sh when missing).
#include <benchmark/benchmark.h>
extern "C" {
#include <libjsonnet.h>
#include <libjsonnet_fmt.h>
}

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "evaluation/formatter.hpp"
#include "evaluation/overlay_importer.hpp"
#include "evaluation/root_fs.hpp"
#include "evaluation/tree_cache.hpp"
#include "evaluation/vm_cache.hpp"
#include "evaluation/worker_limits.hpp"
#include "generated_document.hpp"
#include "reference_source.hpp"
#include "overlay/overlay.hpp"
#include "server/configuration.hpp"
#include "server/formatter_options.hpp"
#include "support/uri.hpp"
#include "syntax/parse.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quorvex;
using bench::ReadFile;
using bench::ReferenceSource;

struct Input {
  std::string path;
  std::string text;
};

// Evaluates with a fresh library machine and its default importer.
bool LibraryEvaluate(const Input& in, std::string* out) {
  JsonnetVm* vm = jsonnet_make();
  int error = 0;
  char* r = jsonnet_evaluate_snippet(vm, in.path.c_str(), in.text.c_str(), &error);
  if (out != nullptr) *out = r;
  jsonnet_realloc(vm, r, 0);
  jsonnet_destroy(vm);
  return error == 0;
}

// The largest files (and their sizes) that evaluate and format cleanly.
std::vector<Input> PickInputs(const fs::path& source, size_t count) {
  std::vector<Input> all;
  for (const char* dir : {"test_suite", "examples"}) {
    for (const auto& e : fs::recursive_directory_iterator(source / dir)) {
      if (e.is_regular_file() && e.path().extension() == ".jsonnet") {
        all.push_back({e.path().string(), ReadFile(e.path().string())});
      }
    }
  }
  std::sort(all.begin(), all.end(), [](const Input& a, const Input& b) { return a.text.size() > b.text.size(); });
  std::vector<Input> picked;
  for (auto& in : all) {
    if (picked.size() == count) break;
    if (!LibraryEvaluate(in, nullptr) || !syntax::ParseValid(in.path, in.text)) continue;
    picked.push_back(std::move(in));
  }
  return picked;
}

// CPU seconds (user and system) a process has used so far.
double ProcessCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  double utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stod(field);
    if (i == 15) stime = std::stod(field);
  }
  return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Reports the worker's CPU time per iteration from the two readings.
void ReportWorkerCpu(benchmark::State& state, double before, double after) {
  state.counters["worker_cpu_ms"] =
      benchmark::Counter((after - before) * 1000.0 / static_cast<double>(state.iterations()));
}

struct Server {
  overlay::Overlay overlay;
  std::shared_ptr<evaluation::RootFS> rootFS;
  std::shared_ptr<evaluation::OverlayImporter> importer;
  evaluation::VmHolder holder;

  explicit Server(const std::string& root,
                  std::shared_ptr<evaluation::TreeCache> trees = std::make_shared<evaluation::TreeCache>())
      : rootFS(std::make_shared<evaluation::RootFS>(root)), holder(QUORVEX_BINARY, std::move(trees)) {
    auto fsys = rootFS;
    importer = std::make_shared<evaluation::OverlayImporter>(
        overlay, support::PathToURI(root), [fsys](std::string_view n) { return fsys->ReadFile(n); },
        std::vector<std::string>{});
  }
};

void BM_LibraryEvaluate(benchmark::State& state, const Input* in) {
  for (auto _ : state) {
    std::string out;
    if (!LibraryEvaluate(*in, &out)) state.SkipWithError(out.c_str());
    benchmark::DoNotOptimize(out);
  }
}

// The `jsonnet` command on the file, its output discarded.
void BM_JsonnetCommand(benchmark::State& state, const Input* in) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>("jsonnet"), const_cast<char*>(in->path.c_str()), nullptr};
  double cpu = 0;
  for (auto _ : state) {
    pid_t pid = -1;
    int status = 0;
    rusage usage{};
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ) != 0 || ::wait4(pid, &status, 0, &usage) != pid ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the jsonnet command failed");
      break;
    }
    cpu += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  posix_spawn_file_actions_destroy(&actions);
  state.counters["command_cpu_ms"] = benchmark::Counter(cpu * 1000.0 / static_cast<double>(state.iterations()));
}

// The server's limits, with room for the long benchmarks on a busy machine.
const evaluation::WorkerLimits kBenchLimits{std::chrono::minutes(10)};

void BM_ServerEvaluate(benchmark::State& state, const Input* in) {
  Server server(support::DirName(in->path));
  auto tree = syntax::ParseValid(in->path, in->text);
  const std::string uri = support::PathToURI(in->path);
  auto machine = server.holder.Get(uri, server.importer);
  if (!machine->Evaluate(*tree, kBenchLimits)) state.SkipWithError("evaluation failed");  // the worker starts
  const pid_t worker = machine->Use([](evaluation::JsonnetVM& vm) { return vm.worker().Pid(); });
  machine.reset();
  const double before = ProcessCpuSeconds(worker);
  for (auto _ : state) {
    auto got = server.holder.Get(uri, server.importer)->Evaluate(*tree, kBenchLimits);
    if (!got) state.SkipWithError("evaluation failed");
    benchmark::DoNotOptimize(got);
  }
  ReportWorkerCpu(state, before, ProcessCpuSeconds(worker));
}

void BM_ServerEvaluateFreshMachine(benchmark::State& state, const Input* in) {
  Server server(support::DirName(in->path));
  auto tree = syntax::ParseValid(in->path, in->text);
  const std::string uri = support::PathToURI(in->path);
  auto machine = server.holder.Get(uri, server.importer);
  if (!machine->Evaluate(*tree)) state.SkipWithError("evaluation failed");  // the worker starts
  const pid_t worker = machine->Use([](evaluation::JsonnetVM& vm) { return vm.worker().Pid(); });
  machine.reset();
  const double before = ProcessCpuSeconds(worker);
  for (auto _ : state) {
    server.holder.Get("file:///other.jsonnet", server.importer);
    auto got = server.holder.Get(uri, server.importer)->Evaluate(*tree);
    if (!got) state.SkipWithError("evaluation failed");
    benchmark::DoNotOptimize(got);
  }
  ReportWorkerCpu(state, before, ProcessCpuSeconds(worker));
}

void BM_ServerEvaluateNewWorker(benchmark::State& state, const Input* in) {
  Server server(support::DirName(in->path));
  auto tree = syntax::ParseValid(in->path, in->text);
  const std::string uri = support::PathToURI(in->path);
  for (auto _ : state) {
    evaluation::vmCache machine(uri, server.importer, QUORVEX_BINARY, nullptr);
    auto got = machine.Evaluate(*tree);
    if (!got) state.SkipWithError("evaluation failed");
    benchmark::DoNotOptimize(got);
  }
}

void BM_LibraryFormat(benchmark::State& state, const Input* in) {
  for (auto _ : state) {
    JsonnetVm* vm = jsonnet_make();
    jsonnet_fmt_string(vm, 'd');  // jsonnetfmt's defaults otherwise
    int error = 0;
    char* r = jsonnet_fmt_snippet(vm, in->path.c_str(), in->text.c_str(), &error);
    std::string out = r;
    jsonnet_realloc(vm, r, 0);
    jsonnet_destroy(vm);
    if (error) state.SkipWithError(out.c_str());
    benchmark::DoNotOptimize(out);
  }
}

void BM_ServerFormat(benchmark::State& state, const Input* in) {
  const auto options = evaluation::WithTabSize(server::FormatterOptions(server::defaultConfiguration().Fmt), 2);
  evaluation::Formatter formatter(QUORVEX_BINARY);
  if (!formatter.Format(in->path, in->text, options)) state.SkipWithError("formatting failed");  // the worker starts
  const double before = ProcessCpuSeconds(formatter.Worker().Pid());
  for (auto _ : state) {
    auto got = formatter.Format(in->path, in->text, options);
    if (!got) state.SkipWithError(got.error().message.c_str());
    auto end = evaluation::WholeDocumentEnd(in->text);
    benchmark::DoNotOptimize(got);
    benchmark::DoNotOptimize(end);
  }
  ReportWorkerCpu(state, before, ProcessCpuSeconds(formatter.Worker().Pid()));
}

// A workspace holding a 1 MB library and a document importing it.
struct LibraryWorkspace {
  fs::path dir;
  LibraryWorkspace() {
    dir = fs::temp_directory_path() / ("quorvex-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "lib.libsonnet") << bench::GenerateDocument(1 << 20);
  }
  ~LibraryWorkspace() { fs::remove_all(dir); }
};

void BM_ImportASTAfterSwitch(benchmark::State& state, bool shared) {
  static LibraryWorkspace ws;
  Server server(ws.dir.string(), shared ? std::make_shared<evaluation::TreeCache>() : nullptr);
  const std::string doc = (ws.dir / "main.jsonnet").string();
  const std::string uri = support::PathToURI(doc);
  server.holder.Get(uri, server.importer)->ImportAST(doc, "lib.libsonnet");  // fills the shared cache, if any
  for (auto _ : state) {
    server.holder.Get("file:///other.jsonnet", server.importer);
    auto got = server.holder.Get(uri, server.importer)->ImportAST(doc, "lib.libsonnet");
    if (!got.Tree) state.SkipWithError("import failed");
    benchmark::DoNotOptimize(got);
  }
}

// A small document without imports.
const Input& SmallInput(const fs::path& source) {
  static const Input small{(source / "small.jsonnet").string(),
                           "local f(x) = x * 2;\n{ name: 'small', values: [f(i) for i in std.range(1, 10)], ok: true }\n"};
  return small;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Like the server: std.trace output goes nowhere. The importer's trace lines
  // are written (they are part of the path's cost), to /dev/null.
  std::cerr.rdbuf(nullptr);
  const int devnull = ::open("/dev/null", O_WRONLY);
  if (devnull >= 0) ::dup2(devnull, 2);
  const fs::path source = ReferenceSource();
  if (source.empty()) {
    std::cout << "the jsonnet source package is not available; nothing to measure\n";
    return 0;
  }
  static std::vector<Input> inputs = PickInputs(source, 3);
  inputs.insert(inputs.begin(), SmallInput(source));
  for (const auto& in : inputs) {
    const std::string name = fs::relative(in.path, source).string();
    benchmark::RegisterBenchmark(("BM_LibraryEvaluate/" + name).c_str(), BM_LibraryEvaluate, &in);
    benchmark::RegisterBenchmark(("BM_ServerEvaluate/" + name).c_str(), BM_ServerEvaluate, &in);
    benchmark::RegisterBenchmark(("BM_ServerEvaluateFreshMachine/" + name).c_str(), BM_ServerEvaluateFreshMachine,
                                 &in);
    benchmark::RegisterBenchmark(("BM_ServerEvaluateNewWorker/" + name).c_str(), BM_ServerEvaluateNewWorker, &in);
    benchmark::RegisterBenchmark(("BM_LibraryFormat/" + name).c_str(), BM_LibraryFormat, &in);
    benchmark::RegisterBenchmark(("BM_ServerFormat/" + name).c_str(), BM_ServerFormat, &in);
  }
  // Allocation-heavy evaluations: seconds each, so one iteration is enough.
  static std::vector<Input> allocating;
  for (const char* name : {"bench.04.jsonnet", "bench.02.jsonnet"}) {
    const fs::path p = source / "benchmarks" / name;
    if (fs::is_regular_file(p)) allocating.push_back({p.string(), ReadFile(p)});
  }
  for (const auto& in : allocating) {
    const std::string name = fs::relative(in.path, source).string();
    benchmark::RegisterBenchmark(("BM_JsonnetCommand/" + name).c_str(), BM_JsonnetCommand, &in)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_LibraryEvaluate/" + name).c_str(), BM_LibraryEvaluate, &in)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_ServerEvaluate/" + name).c_str(), BM_ServerEvaluate, &in)
        ->Unit(benchmark::kMillisecond);
  }
  // Formatting a large document: the text crosses the socket both ways.
  static const Input generated{(source / "generated-1MB.jsonnet").string(), bench::GenerateDocument(1 << 20)};
  benchmark::RegisterBenchmark("BM_LibraryFormat/generated-1MB", BM_LibraryFormat, &generated)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_ServerFormat/generated-1MB", BM_ServerFormat, &generated)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_ImportASTAfterSwitch/shared", BM_ImportASTAfterSwitch, true)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_ImportASTAfterSwitch/unshared", BM_ImportASTAfterSwitch, false)
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
