// `quorvex lint` over many files against one `jsonnetfmt -i` process
// rewriting a copy of the same files (it reads, parses and prints each one),
// on the reference package's Jsonnet files and on a generated tree of 4000
// files, 2000 of which import one large library and a small neighbour. Lint runs on every core and on
// one (how well it spreads), and `quorvex fmt -i` beside them. Each time is
// the fastest of three rounds; the table holds ratios measured in this run.
// Standard output holds the table only.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "reference_source.hpp"

extern char** environ;

namespace quorvex::bench {
namespace {

namespace fs = std::filesystem;

// A set of files: the originals, and where each run gets its copy.
struct FileSet {
  std::string name;
  fs::path original;   // a directory holding only the files measured
  size_t files = 0;
  size_t bytes = 0;
};

std::vector<FileSet>& Sets() {
  static auto* sets = new std::vector<FileSet>();
  return *sets;
}
fs::path scratch;

// Runs `args` in `cwd`, output discarded; the exit status, or -1.
int Run(const std::vector<std::string>& args, const fs::path& cwd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int status = 0;
  const bool ok = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
                  waitpid(pid, &status, 0) == pid && WIFEXITED(status);
  posix_spawn_file_actions_destroy(&actions);
  return ok ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> FilesOf(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) out.push_back(fs::relative(e.path(), dir).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A fresh copy of the set, outside the measured time.
fs::path FreshCopy(const FileSet& set) {
  const fs::path copy = scratch / ("copy-" + set.name);
  fs::remove_all(copy);
  fs::copy(set.original, copy, fs::copy_options::recursive);
  return copy;
}

void Measure(benchmark::State& state, const FileSet* set, const std::string& what) {
  const std::vector<std::string> files = FilesOf(set->original);
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path copy = FreshCopy(*set);
    std::vector<std::string> args;
    if (what == "jsonnetfmt") {
      args = {"jsonnetfmt", "-i"};
      args.insert(args.end(), files.begin(), files.end());
    } else if (what == "fmt") {
      args = {QUORVEX_BINARY, "fmt", "-i", "."};
    } else {
      args = {QUORVEX_BINARY, "lint", "-j", what == "lint-1" ? "1" : std::to_string(std::thread::hardware_concurrency()), "."};
    }
    state.ResumeTiming();
    const int status = Run(args, copy);
    // Lint says 1 for findings; anything else is a failure.
    if (status != 0 && !(status == 1 && what.starts_with("lint"))) {
      state.SkipWithError(("exit status " + std::to_string(status)).c_str());
      break;
    }
  }
}

// ---- The sets -----------------------------------------------------------------

// The reference package's files that `jsonnetfmt` can format (one that it
// cannot would stop its run), copied into `dir`.
void CopyReferenceFiles(const fs::path& source, const fs::path& dir, FileSet& set) {
  for (const auto& e : fs::recursive_directory_iterator(source)) {
    const auto ext = e.path().extension();
    if (!e.is_regular_file() || (ext != ".jsonnet" && ext != ".libsonnet")) continue;
    const fs::path rel = fs::relative(e.path(), source);
    // Hidden and vendor directories are left out of lint's walk.
    bool skipped = false;
    for (const auto& part : rel.parent_path()) {
      const std::string p = part.string();
      skipped = skipped || p == "vendor" || (!p.empty() && p[0] == '.');
    }
    if (skipped || Run({"jsonnetfmt", e.path().string()}, source) != 0) continue;
    fs::create_directories((dir / rel).parent_path());
    fs::copy_file(e.path(), dir / rel);
    ++set.files;
    set.bytes += fs::file_size(e.path());
  }
}

// 40 directories of 50 files; each file imports the shared library and its
// neighbour and uses both, with a few findings among them.
void GenerateTree(const fs::path& dir, FileSet& set) {
  const auto write = [&](const fs::path& rel, const std::string& text) {
    fs::create_directories((dir / rel).parent_path());
    std::ofstream(dir / rel) << text;
    ++set.files;
    set.bytes += text.size();
  };
  std::string lib = "{\n";
  for (int i = 0; i < 2000; ++i) {
    lib += "  f" + std::to_string(i) + "(name, replicas=1):: { name: name, replicas: replicas, labels: { app: name, n: '" +
           std::to_string(i) + "' } },\n";
  }
  lib += "}\n";
  write("lib/common.libsonnet", lib);
  for (int d = 0; d < 40; ++d) {
    for (int f = 0; f < 50; ++f) {
      const std::string me = fmt::format("d{}/f{}", d, f);
      std::string text = "local common = import '../lib/common.libsonnet';\n";
      text += "local peer = import 'f" + std::to_string((f + 1) % 50) + ".libsonnet';\n";
      text += f % 7 == 0 ? "local unused = 1;\n" : "";
      text += "{\n";
      for (int k = 0; k < 20; ++k) {
        text += "  item" + std::to_string(k) + ": common.f" + std::to_string((d * 50 + f + k) % 2000) + "('" + me +
                "', " + std::to_string(k) + ") + { port: " + std::to_string(8000 + k) +
                ", peer: std.length(std.objectFields(peer)) },\n";
      }
      text += "}\n";
      write(me + ".jsonnet", text);
      write(me + ".libsonnet", "{ a: 1, b: [1, 2, 3], c: 'x' }\n");
    }
  }
}

// ---- The table ----------------------------------------------------------------

struct Measured {
  std::optional<double> seconds;
  std::string error;
};

class Collector : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration) continue;
      const std::string& full = r.run_name.function_name;
      Measured& m = results[full.substr(0, full.find('@'))];
      std::fprintf(stderr, "measured: %s\n", full.c_str());
      if (r.error_occurred) {
        m.error = r.error_message;
        continue;
      }
      const double seconds = r.real_accumulated_time / static_cast<double>(r.iterations);
      if (!m.seconds || seconds < *m.seconds) m.seconds = seconds;
    }
  }
  std::map<std::string, Measured> results;
};

std::string Ratio(const Measured& of, const Measured& to) {
  if (!of.error.empty()) return "failed: " + of.error;
  if (!of.seconds || !to.seconds || *to.seconds <= 0) return "n/a";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3g", *of.seconds / *to.seconds);
  return buf;
}

}  // namespace
}  // namespace quorvex::bench

int main(int argc, char** argv) {
  using namespace quorvex::bench;
  scratch = fs::temp_directory_path() / ("quorvex-lint-bench-" + std::to_string(getpid()));
  fs::create_directories(scratch);
  if (const fs::path source = ReferenceSource(); !source.empty()) {
    FileSet set{"reference", scratch / "reference"};
    CopyReferenceFiles(source, set.original, set);
    Sets().push_back(set);
  }
  FileSet generated{"generated", scratch / "generated"};
  GenerateTree(generated.original, generated);
  Sets().push_back(generated);

  const std::vector<std::string> kinds = {"jsonnetfmt", "lint", "lint-1", "fmt"};
  for (int round = 1; round <= 3; ++round) {
    for (const FileSet& set : Sets()) {
      for (const std::string& kind : kinds) {
        const std::string name = set.name + "/" + kind + "@" + std::to_string(round);
        benchmark::RegisterBenchmark(name.c_str(), Measure, &set, kind)->UseRealTime()->Iterations(1);
      }
    }
  }
  benchmark::Initialize(&argc, argv);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);

  std::printf("\nquorvex lint and fmt as a ratio to one `jsonnetfmt -i` process over a copy of the same\n"
              "files, times measured in this run (the fastest of three rounds), %u cores:\n\n",
              std::thread::hardware_concurrency());
  std::printf("%-44s %12s %12s\n", "", "reference", "generated");
  const auto row = [&](const std::string& label, const std::string& kind) {
    std::printf("%-44s", label.c_str());
    for (const char* set : {"reference", "generated"}) {
      const auto it = collector.results.find(std::string(set) + "/" + kind);
      const auto fmtIt = collector.results.find(std::string(set) + "/jsonnetfmt");
      std::printf(" %12s", it == collector.results.end() || fmtIt == collector.results.end()
                               ? "n/a"
                               : Ratio(it->second, fmtIt->second).c_str());
    }
    std::printf("\n");
  };
  row("quorvex lint, every core", "lint");
  row("quorvex lint -j 1", "lint-1");
  row("quorvex fmt -i", "fmt");
  row("jsonnetfmt -i (reference)", "jsonnetfmt");
  for (const FileSet& set : Sets()) {
    std::printf("\n%s: %zu files, %.1f MB", set.name.c_str(), set.files, static_cast<double>(set.bytes) / (1 << 20));
  }
  std::printf("\n");
  fs::remove_all(scratch);
  return 0;
}
