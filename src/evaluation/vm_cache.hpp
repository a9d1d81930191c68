// The server's one evaluation machine and the document it was made for
// (`vmCache`), and the holder that hands out the current one (`VmHolder`,
// owned by the server: its Get is the server's getVM).
//
// Threads: Get, Use and ImportAST may be called from any thread. VmHolder's
// `vmlock` is held only inside Get, never while a machine is used. A
// vmCache's `lock` is held for every use of its machine: a whole evaluation
// (Use) or one tree import (ImportAST). Under it the machine's importer takes
// its own lock, then the server importer's jpathLock and the overlay's locks;
// never the other way round. A replaced vmCache stays valid for whoever still
// holds it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "evaluation/cached_importer.hpp"
#include "evaluation/jsonnet_vm.hpp"
#include "syntax/parse.hpp"

namespace quorvex::evaluation {

struct ImportedAST {
  // Absent when the file cannot be imported or does not parse.
  std::optional<syntax::Tree> Tree;
  // The found-at path as a file URI; empty when the import failed or this
  // very call found the file unparseable.
  std::string URI;
};

class vmCache {
 public:
  // A fresh machine for the document `from`, with a new cachedImporter over
  // the server's importer.
  vmCache(std::string from, std::shared_ptr<Importer> serverImporter);

  const std::string& From() const { return from; }

  // Runs `action` with the machine while holding `lock`; returns its result.
  template <typename Action>
  auto Use(Action&& action) -> decltype(action(std::declval<JsonnetVM&>())) {
    std::lock_guard guard(lock);
    return action(vm);
  }

  // Evaluates a document's tree: its source text under its file name.
  std::expected<std::string, EvaluationError> Evaluate(const syntax::Tree& tree);

  // The tree of the file that `importPath` names from `importingFile`, parsed
  // with the front end once per found-at path for the machine's life.
  ImportedAST ImportAST(std::string_view importingFile, std::string_view importPath);

 private:
  std::mutex lock;
  const std::string from;
  const std::shared_ptr<cachedImporter> importer;
  JsonnetVM vm;
  // Kept trees by found-at path; absent for files that did not parse.
  std::map<std::string, std::optional<syntax::Tree>> trees;  // guarded by lock
};

class VmHolder {
 public:
  // getVM: the current machine when it was made for `uri`, else a fresh one
  // (written to the log) that becomes the current one.
  std::shared_ptr<vmCache> Get(const std::string& uri, const std::shared_ptr<Importer>& importer);

 private:
  std::mutex vmlock;
  std::shared_ptr<vmCache> vm;  // guarded by vmlock
};

}  // namespace quorvex::evaluation
