#include "evaluator/evaluator.hpp"

#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "evaluator/collector.hpp"
#include "evaluator/interpreter.hpp"
#include "syntax/parse.hpp"

namespace quorvex::evaluator {

// A range as the library prints it in traces and static errors.
std::string LibraryLocation(const syntax::LocationRange& loc) {
  std::ostringstream o;
  o << loc.file;
  if (loc.IsSet()) {
    if (!loc.file.empty()) o << ":";
    if (loc.begin.line == loc.end.line) {
      o << loc.begin.line << ":" << loc.begin.column;
      if (loc.begin.column != loc.end.column - 1) o << "-" << loc.end.column;
    } else {
      o << "(" << loc.begin.line << ":" << loc.begin.column << ")-(" << loc.end.line << ":" << loc.end.column << ")";
    }
  }
  return o.str();
}

namespace {

// The evaluation runs on a thread of its own with a large stack; deeper
// recursion than the stack allows fails as the frame limit does.
constexpr std::size_t kStackBytes = std::size_t{1} << 30;
constexpr std::size_t kStackMargin = std::size_t{64} << 20;
constexpr std::size_t kGuardBytes = std::size_t{64} << 10;

std::string ErrorText(const RuntimeError& e, unsigned max_trace) {
  if (e.message.starts_with("STATIC ERROR: ")) return e.message + "\n";
  std::string out = "RUNTIME ERROR: " + e.message + "\n";
  // A long trace loses its middle: with a limit of 20 and 50 frames, 0 to 9 and 40 to 49 are
  // printed with one "..." between them. An odd limit gives the extra frame to the lower part, and
  // 0 prints the whole trace.
  long max_above = max_trace / 2;
  long max_below = max_trace - max_above;
  long sz = static_cast<long>(e.trace.size());
  for (long i = 0; i < sz; ++i) {
    if (max_trace > 0 && i >= max_above && i < sz - max_below) {
      if (i == max_above) out += "\t...\n";
      continue;
    }
    out += '\t';
    out += LibraryLocation(e.trace[i].location);
    out += '\t';
    out += e.trace[i].name;
    out += '\n';
  }
  return out;
}

struct Job {
  const std::string* file;
  const std::string* text;
  const Options* options;
  std::chrono::steady_clock::time_point start;
  std::size_t stackBytes;
  Result result;
};

void Run(Job& job) {
  // The collector scans this thread's stack for the evaluation's values.
  CollectorThread collector;
  auto parsed = syntax::ParseValid(*job.file, *job.text);
  if (!parsed) {
    job.result.text = "STATIC ERROR: " + LibraryLocation(parsed.error().loc) + ": " + parsed.error().message + "\n";
    return;
  }
  Heap heap;
  heap.SetLimit(job.options->memoryLimit);
  if (job.options->timeLimit.count() > 0) heap.SetDeadline(job.start + job.options->timeLimit, job.options->timeLimit);
  char base;
  try {
    Interpreter in(*job.options, heap);
    in.SetStackBase(&base, job.stackBytes);
    Value v = in.ApplyTopLevelArgs(in.EvaluateFile(*parsed));
    job.result.text = in.ManifestTop(v, job.options->stringOutput) + "\n";
    job.result.ok = true;
  } catch (const RuntimeError& e) {
    job.result.text = ErrorText(e, job.options->maxTrace);
    job.result.frameLimit = e.frameLimit;
  } catch (const LimitExceeded& e) {
    job.result.text = "RUNTIME ERROR: " + e.message + "\n";
    job.result.timedOut = e.time;
  } catch (const std::bad_alloc&) {
    job.result.text = "RUNTIME ERROR: out of memory\n";
  } catch (const std::exception& e) {
    job.result.text = std::string("RUNTIME ERROR: ") + e.what() + "\n";
  }
  job.result.heapBytes = std::max(heap.PeakBytes(), Heap::InUse());
}

void* RunThread(void* arg) {
  Run(*static_cast<Job*>(arg));
  return nullptr;
}

}  // namespace

Result Evaluate(const std::string& file, const std::string& text, const Options& options) {
  // The time limit counts from the call, parsing included.
  Job job{&file, &text, &options, std::chrono::steady_clock::now(), kStackBytes - kStackMargin, {}};
  // A stack of its own, mapped anew (zeroed): a thread library's cached
  // stack holds what an earlier evaluation left in it, which the collector
  // would take for live values wherever this one has not written yet.
  void* stack = ::mmap(nullptr, kStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK,
                       -1, 0);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  bool started = false;
  pthread_t thread;
  if (stack != MAP_FAILED) {
    // The lowest page stays unmapped: an overflow faults there.
    ::mprotect(stack, kGuardBytes, PROT_NONE);
    pthread_attr_setstack(&attr, static_cast<char*>(stack) + kGuardBytes, kStackBytes - kGuardBytes);
    started = pthread_create(&thread, &attr, RunThread, &job) == 0;
  }
  pthread_attr_destroy(&attr);
  if (!started) {
    // Without its own stack the evaluation could overflow the caller's.
    if (stack != MAP_FAILED) ::munmap(stack, kStackBytes);
    job.result.text = "RUNTIME ERROR: could not start the evaluation's thread\n";
    return job.result;
  }
  pthread_join(thread, nullptr);
  ::munmap(stack, kStackBytes);
  return job.result;
}

// The size is passed on without taking off the margin, so the caller must leave room for it.
Result EvaluateOnThisThread(const std::string& file, const std::string& text, const Options& options,
                            std::size_t stackBytes) {
  Job job{&file, &text, &options, std::chrono::steady_clock::now(), stackBytes, {}};
  Run(job);
  return job.result;
}

Importer FileImporter(std::vector<std::string> library_paths) {
  return [paths = std::move(library_paths)](const std::string& from, const std::string& path)
             -> std::expected<ImportedFile, std::string> {
    namespace fs = std::filesystem;
    if (path.empty()) return std::unexpected(std::string("the empty string is not a valid filename"));
    std::vector<fs::path> candidates;
    if (!path.empty() && path[0] == '/') {
      candidates.emplace_back(path);
    } else {
      std::string dir = fs::path(from).parent_path().string();
      candidates.emplace_back(dir.empty() ? fs::path(path) : fs::path(dir) / path);
      // Library paths are tried from last to first: with {a, b}, a file in x importing "l" looks
      // at x/l, b/l, then a/l.
      for (auto it = paths.rbegin(); it != paths.rend(); ++it) candidates.emplace_back(fs::path(*it) / path);
    }
    for (const fs::path& c : candidates) {
      std::error_code ec;
      // With the error code, a path that can't be examined counts as no match instead of throwing.
      if (!fs::is_regular_file(c, ec)) continue;
      std::ifstream in(c, std::ios::binary);
      std::ostringstream ss;
      ss << in.rdbuf();
      return ImportedFile{c.string(), ss.str()};
    }
    return std::unexpected(std::string("no match locally or in the Jsonnet library paths."));
  };
}

}  // namespace quorvex::evaluator
