// The project's own evaluator against the `jsonnet` command on the reference
// package's benchmarks/ and perf_tests/ files: each file is evaluated in
// process and by one command process, the outputs compared, and a table of
// ratios (ours / command) and of peak memory printed after the runs. Our peak
// memory is that of a process of this program evaluating the file alone
// (`--run`), measured as the command's is, so that files do not share it.
//
// Usage: evaluator_bench [google benchmark flags]
//        evaluator_bench --run FILE   (prints our output, for checks by hand)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "evaluator/evaluator.hpp"
#include "reference_source.hpp"

namespace fs = std::filesystem;
using namespace quorvex;

namespace {

struct Measure {
  double oursSeconds = 0, commandSeconds = 0;
  long commandPeakKiB = 0;
  long oursPeakKiB = 0;
  std::size_t oursHeapBytes = 0;
  bool same = false;
  bool oursOk = false;
};
std::map<std::string, Measure> measures;

struct CommandRun {
  std::string output;
  long peakKiB = 0;
};

// The command's output (standard output, then standard error) and its peak
// resident memory, which GNU time reports when it is installed: a process
// spawned from this one would count this one's memory as its own.
CommandRun RunCommand(const fs::path& dir, std::vector<std::string> argv) {
  char outName[] = "/tmp/quorvex-evaluator-bench-XXXXXX";
  char memName[] = "/tmp/quorvex-evaluator-mem-XXXXXX";
  const int outFd = ::mkstemp(outName);
  const int memFd = ::mkstemp(memName);
  ::close(memFd);
  const bool timed = fs::exists("/usr/bin/time");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_adddup2(&actions, outFd, 2);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  if (timed) argv.insert(argv.begin(), {"/usr/bin/time", "-f", "%M", "-o", memName});
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  CommandRun r;
  if (::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(outFd);
  r.output = bench::ReadFile(outName);
  std::string mem = bench::ReadFile(memName);
  // GNU time writes "Command exited with non-zero status N" first on failure.
  if (auto nl = mem.rfind('\n', mem.size() > 1 ? mem.size() - 2 : 0); nl != std::string::npos && nl + 1 < mem.size())
    mem = mem.substr(nl + 1);
  r.peakKiB = std::atol(mem.c_str());
  ::unlink(outName);
  ::unlink(memName);
  return r;
}

std::string Ours(const fs::path& dir, const std::string& file, bool* ok, std::size_t* heap = nullptr) {
  evaluator::Options o;
  o.importer = evaluator::FileImporter({});
  fs::path previous = fs::current_path();
  fs::current_path(dir);
  evaluator::Result r = evaluator::Evaluate(file, bench::ReadFile(dir / file), o);
  fs::current_path(previous);
  *ok = r.ok;
  if (heap) *heap = r.heapBytes;
  return r.text;
}

void BM_Ours(benchmark::State& state, fs::path dir, std::string file) {
  bool ok = false;
  std::size_t heap = 0;
  for (auto _ : state) benchmark::DoNotOptimize(Ours(dir, file, &ok, &heap));
  auto& m = measures[file];
  m.oursOk = ok;
  m.oursHeapBytes = heap;
  state.SetLabel(ok ? "ok" : "error");
}

void BM_Command(benchmark::State& state, fs::path dir, std::string file) {
  CommandRun run;
  for (auto _ : state) run = RunCommand(dir, {"jsonnet", file});
  auto& m = measures[file];
  m.commandPeakKiB = run.peakKiB;
  m.oursPeakKiB = RunCommand(dir, {fs::read_symlink("/proc/self/exe").string(), "--run", file}).peakKiB;
  bool ok = false;
  m.same = Ours(dir, file, &ok) == run.output;
}

// Wall time per iteration of each run, kept for the ratio table.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      std::string name = r.benchmark_name();
      double seconds = r.GetAdjustedRealTime() / 1e9;  // reported in ns
      auto slash = name.find('/');
      if (slash == std::string::npos) continue;
      std::string file = name.substr(slash + 1);
      file = file.substr(0, file.find('/'));  // without "/iterations:1"
      if (name.starts_with("ours/")) measures[file].oursSeconds = seconds;
      if (name.starts_with("command/")) measures[file].commandSeconds = seconds;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--run") {
    bool ok = false;
    fs::path p = fs::absolute(argv[2]);
    std::cout << Ours(p.parent_path(), p.filename().string(), &ok);
    return ok ? 0 : 1;
  }
  fs::path source = bench::ReferenceSource();
  if (source.empty()) return 1;
  for (const char* sub : {"benchmarks", "perf_tests"}) {
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(source / sub))
      if (e.path().extension() == ".jsonnet") files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    for (const std::string& f : files) {
      if (f == "gen_big_object.jsonnet") continue;  // a generator, not a benchmark
      benchmark::RegisterBenchmark(("ours/" + f).c_str(), BM_Ours, source / sub, f)
          ->Unit(benchmark::kMillisecond)->Iterations(1);
      benchmark::RegisterBenchmark(("command/" + f).c_str(), BM_Command, source / sub, f)
          ->Unit(benchmark::kMillisecond)->Iterations(1);
    }
  }
  benchmark::Initialize(&argc, argv);
  Collector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-32s %12s %10s %14s %14s %14s\n", "file", "ours/command", "same text", "command peak", "our peak",
              "our heap");
  double logSum = 0, memLogSum = 0;
  int n = 0, memN = 0;
  for (const auto& [file, m] : measures) {
    if (m.commandSeconds <= 0 || m.oursSeconds <= 0) continue;
    double ratio = m.oursSeconds / m.commandSeconds;
    std::printf("%-32s %12.3f %10s %10ld KiB %10ld KiB %10zu KiB\n", file.c_str(), ratio, m.same ? "yes" : "NO",
                m.commandPeakKiB, m.oursPeakKiB, m.oursHeapBytes / 1024);
    if (m.same) {
      logSum += std::log(ratio);
      ++n;
    }
    if (m.commandPeakKiB > 0 && m.oursPeakKiB > 0) {
      memLogSum += std::log(static_cast<double>(m.oursPeakKiB) / static_cast<double>(m.commandPeakKiB));
      ++memN;
    }
  }
  if (n) std::printf("geometric mean of ours/command over the %d files with the same text: %.3f\n", n, std::exp(logSum / n));
  if (memN)
    std::printf("geometric mean of our peak / command peak over %d files: %.3f\n", memN, std::exp(memLogSum / memN));
  benchmark::Shutdown();
  return 0;
}
