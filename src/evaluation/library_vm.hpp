// The Jsonnet library's evaluation machine, as a worker process runs it: at
// most 500 stack frames, every frame of a runtime error kept, the external
// variables and top-level arguments of each request, no native functions,
// and imports answered by the given function (the worker asks the server). std.trace output goes
// to std::cerr, which the worker points at a discarding buffer.
//
// Only the worker process makes these: the library may abort, crash or run
// without end on some inputs, which must never happen inside the server.
//
// Threads: not safe for concurrent use; the worker runs one call at a time.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "evaluation/external_args.hpp"

struct JsonnetVm;

namespace quorvex::evaluation {

inline constexpr unsigned kMaxStackFrames = 500;

class LibraryVM {
 public:
  struct Imported {
    bool ok = false;
    std::string foundAt;  // when ok
    std::string text;     // the contents when ok, else the error message
  };
  using ImportFn = std::function<Imported(std::string_view importingDir, std::string_view importPath)>;

  // The library's answer: its output, or its error text (ok false).
  struct Answer {
    bool ok = false;
    std::string text;
  };

  explicit LibraryVM(ImportFn imports);
  ~LibraryVM();
  LibraryVM(const LibraryVM&) = delete;
  LibraryVM& operator=(const LibraryVM&) = delete;

  // Evaluates `text` as the file `fileName` (its directory is where its
  // imports are resolved from; its name appears in error frames).
  Answer Evaluate(const std::string& fileName, const std::string& text, const ExternalArgs& args = {});

 private:
  // A machine set up as above with `args`; the library cannot take back an
  // external variable once given, so other arguments take a new machine.
  void remake(const ExternalArgs& args);

  static char* importCallback(void* ctx, const char* base, const char* rel, char** foundHere, int* success);

  JsonnetVm* vm_ = nullptr;
  ImportFn imports_;
  ExternalArgs args_;  // those vm_ was given
};

}  // namespace quorvex::evaluation
