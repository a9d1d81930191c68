// The evaluation a worker process runs for the server: the project's own
// evaluator, which gives the `jsonnet` command's output and error texts and
// enforces the memory and time limits itself, with the library kept for the
// texts of static errors (our front end words and places them differently)
// and of errors soon at the frame limit (whose long traces differ deep down).
//
// Threads: runs on the worker's thread with the large stack; one call at a
// time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "evaluation/external_args.hpp"
#include "evaluation/library_vm.hpp"

namespace quorvex::evaluation {

class WorkerEvaluation {
 public:
  struct Answer {
    bool ok = false;
    bool timedOut = false;  // stopped at the time limit
    std::string text;       // the output, or the error text
  };

  // `memoryBytes`: the evaluation's heap limit; `stackBytes`: how much of
  // the calling thread's stack the evaluation may use.
  WorkerEvaluation(LibraryVM::ImportFn imports, std::uint64_t memoryBytes, std::size_t stackBytes);

  // The answer as the library would give it for `text` as the file
  // `fileName`, with the evaluator's own end at the limits; `timeLimit` 0:
  // none.
  Answer Evaluate(const std::string& fileName, const std::string& text, const ExternalArgs& args,
                             std::chrono::milliseconds timeLimit);

 private:
  LibraryVM::ImportFn imports_;
  LibraryVM library_;
  std::uint64_t memoryBytes_;
  std::size_t stackBytes_;
};

}  // namespace quorvex::evaluation
