// The evaluator's entry point: a Jsonnet file's text becomes the JSON text the
// `jsonnet` command prints, or the error text it prints. Each call is
// independent (its values its own, in the process's collected heap) and may
// run on any thread; the standard library's tree is parsed once per process
// and shared.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace quorvex::evaluator {

// A found import: the path it resolved to (the name used in messages and
// for imports from it) and the file's bytes.
struct ImportedFile {
  std::string path;
  std::string text;
};

// Resolves `path` as imported by the file `from`; an error is the message
// text of the failure.
using Importer = std::function<std::expected<ImportedFile, std::string>(const std::string& from, const std::string& path)>;

// A value given from outside: a string, or Jsonnet code.
struct External {
  std::string value;
  bool isCode = false;
};

struct Options {
  std::map<std::string, External> extVars;
  std::map<std::string, External> topLevelArgs;
  Importer importer;  // none: every import fails
  // Receives each std.trace line ("TRACE: file:line text"), as the command
  // writes them to standard error; none: they are dropped.
  std::function<void(const std::string&)> trace;
  bool stringOutput = false;  // `-S`: the result must be a string, printed raw
  unsigned maxStack = 500;    // frames of calls, thunks and fields
  unsigned maxTrace = 20;     // frames printed in an error's trace
  // Bytes of live values the evaluation may hold (what a collection leaves;
  // the collected heap is shared by the process's evaluations); 0: no limit.
  std::size_t memoryLimit = 0;
  // How long the evaluation may run, from its start; 0: no limit.
  std::chrono::milliseconds timeLimit{0};
};

struct Result {
  bool ok = false;
  // The output as the command prints it (with its final newline), or the
  // error text ("RUNTIME ERROR: ..." with its trace, or the static error).
  std::string text;
  // Whether it failed by passing the time limit.
  bool timedOut = false;
  // Whether it failed after reaching the frame limit: where frames stand at
  // the limit can differ from the library's deep in a long trace.
  bool frameLimit = false;
  // The most the collected heap had in use at the evaluation's checks (every
  // so many bytes allocated) and at its end.
  std::size_t heapBytes = 0;
};

Result Evaluate(const std::string& file, const std::string& text, const Options& options);

// The same on the calling thread, for a caller that has a large stack of its
// own: the evaluation fails as the frame limit does once it has used
// `stackBytes` of the stack below this call.
Result EvaluateOnThisThread(const std::string& file, const std::string& text, const Options& options,
                            std::size_t stackBytes);

// The importer of the `jsonnet` command: relative to the importing file's
// directory, then the library paths in order.
Importer FileImporter(std::vector<std::string> library_paths);

}  // namespace quorvex::evaluator
