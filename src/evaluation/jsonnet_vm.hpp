// One evaluation machine as the server sees it: a Jsonnet worker process
// (started on the first evaluation and kept for the next ones) and the
// importer that answers the imports the library asks for while it
// evaluates. The library itself runs only in the worker, set up the way the
// server evaluates (see library_vm.hpp); a crash, a hang or a runaway
// allocation there becomes a WorkerFailure here, and the next evaluation
// starts a fresh worker.
//
// Threads: a machine is not safe for concurrent use; its owner serialises
// Evaluate (vmCache::Use does). The importer may be shared with other
// machines; it is called on the thread that evaluates.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "evaluation/external_args.hpp"
#include "evaluation/importer.hpp"
#include "evaluation/library_vm.hpp"
#include "evaluation/runtime_error.hpp"
#include "evaluation/worker_limits.hpp"
#include "evaluation/worker_process.hpp"

namespace quorvex::evaluation {

class JsonnetVM {
 public:
  // `workerProgram` is this program's binary, started as the worker.
  JsonnetVM(std::shared_ptr<Importer> importer, std::string workerProgram);
  // Continues with the worker of a machine that is no longer used: a worker
  // keeps nothing of the machine it served (every import is asked anew).
  JsonnetVM(std::shared_ptr<Importer> importer, std::unique_ptr<WorkerProcess> worker);

  // Evaluates `text` as the file `fileName` (its directory is where its
  // imports are resolved from; its name appears in error frames). Returns the
  // library's multi-line JSON with its final line feed. `stop`, when given,
  // is asked every few milliseconds whether the result is still wanted.
  std::expected<std::string, EvaluationError> Evaluate(const std::string& fileName, const std::string& text,
                                                       const WorkerLimits& limits = {},
                                                       const WorkerProcess::StopCheck& stop = {},
                                                       const ExternalArgs& args = {});

  // The found-at paths of the files the last evaluation imported.
  const std::vector<std::string>& LastImports() const { return lastImports_; }

  Importer& importer() const { return *importer_; }
  const WorkerProcess& worker() const { return *worker_; }
  // Hands the worker over to another machine; this one gets a new worker
  // object (not started) for any later evaluation.
  std::unique_ptr<WorkerProcess> TakeWorker();

 private:
  // The answer to one import question of the worker.
  WorkerMessage answerImport(const WorkerMessage& question);

  std::shared_ptr<Importer> importer_;
  std::unique_ptr<WorkerProcess> worker_;  // never null
  std::vector<std::string> lastImports_;
};

// Sorts the library's error text into a runtime error or another error.
EvaluationError ClassifyLibraryError(std::string_view text);

}  // namespace quorvex::evaluation
