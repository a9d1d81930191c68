// The server's evaluation machine and the document it was made for
// (`vmCache`), and the holder that hands out the current one (`VmHolder`,
// owned by the server: its Get is the server's getVM).
//
// A machine keeps the importer's answers and the trees of the files it
// imported for its life, except that a change of an open document drops
// what every live machine kept of that file (Forget): imports see the
// newest text of open documents. Trees are shared between machines through
// a TreeCache keyed by path and text, so a new machine does not parse an
// unchanged library again.
//
// Threads: Get, Use, ImportAST and Forget may be called from any thread.
// VmHolder's `vmlock` is held only inside Get and Forget, never while a
// machine is used (Get takes the lock of the machine it replaces, to take
// its worker, only when no one else holds that machine). A vmCache's `lock` is held for every use of its machine's
// worker: a whole evaluation (Use). ImportAST never needs the worker: it
// takes the machine's importer lock and `treesLock`, each briefly, so a
// running evaluation does not hold up the analysis's imports. Under `lock`
// the machine's importer takes its own lock, then the server importer's
// jpathLock and the overlay's locks; never the other way round. A replaced
// vmCache stays valid for whoever still holds it.
#pragma once

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "evaluation/cached_importer.hpp"
#include "evaluation/jsonnet_vm.hpp"
#include "evaluation/tree_cache.hpp"
#include "syntax/parse.hpp"

namespace quorvex::evaluation {

struct ImportedAST {
  // Absent when the file cannot be imported (or is too large to parse); a
  // file that does not parse has its tree with its errors.
  std::optional<syntax::Tree> Tree;
  // The found-at path as a file URI; empty when the import failed or this
  // very call found the file without a tree.
  std::string URI;
  // The found-at path whenever the file was found, parsed or not.
  std::string FoundAt;
};

class vmCache {
 public:
  // A fresh machine for the document `from`, with a new cachedImporter over
  // the server's importer; its worker runs `workerProgram`. `sharedTrees`
  // may be null (every import is then parsed by this machine).
  vmCache(std::string from, std::shared_ptr<Importer> serverImporter, std::string workerProgram,
          std::shared_ptr<TreeCache> sharedTrees);
  // The same, continuing with the worker of a machine no longer used.
  vmCache(std::string from, std::shared_ptr<Importer> serverImporter, std::unique_ptr<WorkerProcess> worker,
          std::shared_ptr<TreeCache> sharedTrees);

  const std::string& From() const { return from; }

  // Runs `action` with the machine while holding `lock`; returns its result.
  template <typename Action>
  auto Use(Action&& action) -> decltype(action(std::declval<JsonnetVM&>())) {
    std::lock_guard guard(lock);
    return action(vm);
  }

  // One evaluation's answer and the files it imported.
  struct Evaluated {
    std::expected<std::string, EvaluationError> Output;
    std::vector<std::string> Imports;
  };
  // Evaluates `text` as the file `fileName` on the machine. A call for the
  // very evaluation that is running now, or waiting for the machine (same
  // file, text, limits and arguments), waits for its answer instead of
  // running it again, unless that one ends stopped.
  Evaluated EvaluateOnce(const std::string& fileName, const std::string& text, const WorkerLimits& limits,
                         const WorkerProcess::StopCheck& stop, const ExternalArgs& args);
  // Evaluates a document's tree: its source text under its file name.
  std::expected<std::string, EvaluationError> Evaluate(const syntax::Tree& tree, const WorkerLimits& limits = {},
                                                       const WorkerProcess::StopCheck& stop = {},
                                                       const ExternalArgs& args = {});

  // The tree of the file that `importPath` names from `importingFile`, parsed
  // with the front end once per found-at path for the machine's life (or
  // until Forget).
  ImportedAST ImportAST(std::string_view importingFile, std::string_view importPath);

  // Drops the contents and the tree kept for the found-at path `path`.
  void Forget(const std::string& path);

  // The machine's worker, for a machine that takes over (see JsonnetVM).
  std::unique_ptr<WorkerProcess> TakeWorker();

 private:
  std::mutex lock;
  const std::string from;
  const std::shared_ptr<cachedImporter> importer;
  const std::shared_ptr<TreeCache> sharedTrees;
  JsonnetVM vm;  // guarded by lock
  std::mutex treesLock;
  // Kept trees by found-at path; absent for files that did not parse.
  std::map<std::string, std::optional<syntax::Tree>> trees;  // guarded by treesLock
  std::uint64_t forgets = 0;  // guarded by treesLock; a tree read before a Forget is not kept

  // The evaluation running now, for callers that ask for the same one.
  struct Flight {
    std::string fileName, text;
    WorkerLimits limits;
    ExternalArgs args;
    std::shared_future<Evaluated> answer;
  };
  std::mutex flightLock;  // taken alone, briefly
  std::shared_ptr<const Flight> flight;  // guarded by flightLock
};

class VmHolder {
 public:
  // Machines run their workers from `workerProgram` and share `sharedTrees`
  // (null: no sharing).
  explicit VmHolder(std::string workerProgram = {},
                    std::shared_ptr<TreeCache> sharedTrees = std::make_shared<TreeCache>());

  // getVM: the current machine when it was made for `uri`, else a fresh one
  // (written to the log) that becomes the current one. The fresh machine
  // takes over the worker process of the one it replaces when no one else
  // holds that one any more: switching documents then costs no process
  // start.
  std::shared_ptr<vmCache> Get(const std::string& uri, const std::shared_ptr<Importer>& importer);

  // Forget of every machine still alive, the current one and replaced ones
  // still in use.
  void Forget(const std::string& path);

  // The next Get makes a fresh machine whatever its document: the importer's
  // answers kept so far are no longer right (the library paths changed).
  void Renew();

 private:
  const std::string workerProgram;
  const std::shared_ptr<TreeCache> sharedTrees;
  std::mutex vmlock;
  std::shared_ptr<vmCache> vm;                   // guarded by vmlock
  bool renew = false;                            // guarded by vmlock
  std::vector<std::weak_ptr<vmCache>> machines;  // every machine made, while alive; guarded by vmlock
};

}  // namespace quorvex::evaluation
