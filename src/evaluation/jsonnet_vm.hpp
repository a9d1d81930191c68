// One evaluation machine of the Jsonnet library, set up the way the server
// evaluates: at most 500 stack frames, every frame of a runtime error kept,
// no external variables, top-level arguments or native functions, and imports
// answered by the given importer. std.trace output goes to std::cerr, which
// the server points at a discarding buffer; nothing here writes to stdout.
//
// Threads: a machine is not safe for concurrent use; its owner serialises
// Evaluate (vmCache::Use does). The importer may be shared with other machines.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "evaluation/importer.hpp"
#include "evaluation/large_stack.hpp"
#include "evaluation/runtime_error.hpp"

struct JsonnetVm;

namespace quorvex::evaluation {

inline constexpr unsigned kMaxStackFrames = 500;

class JsonnetVM {
 public:
  explicit JsonnetVM(std::shared_ptr<Importer> importer);
  ~JsonnetVM();
  JsonnetVM(const JsonnetVM&) = delete;
  JsonnetVM& operator=(const JsonnetVM&) = delete;

  // Evaluates `text` as the file `fileName` (its directory is where its
  // imports are resolved from; its name appears in error frames). Returns the
  // library's multi-line JSON with its final line feed.
  std::expected<std::string, EvaluationError> Evaluate(const std::string& fileName, const std::string& text);

  Importer& importer() const { return *importer_; }

 private:
  static char* importCallback(void* ctx, const char* base, const char* rel, char** foundHere, int* success);

  JsonnetVm* vm_;
  std::shared_ptr<Importer> importer_;
  LargeStackWorker worker_;  // runs every library call of this machine
};

// Sorts the library's error text into a runtime error or another error.
EvaluationError ClassifyLibraryError(std::string_view text);

}  // namespace quorvex::evaluation
