// The diagnostics of one file as the server publishes them for it when it is
// opened with the linter on: its syntax and static errors, then the linter's
// findings on the rest of its tree (with the server's resolver over the
// workspace's importer), then, when evaluation is asked for and no finding is
// an error, the runtime error of evaluating it. A syntax or static error's
// message is the error alone, without the range text the server puts first.
// Where the server shows nothing for an evaluation that failed (no frame of
// the error lies in the file, or the library refused to evaluate), a check
// must still fail: one error at the start of the file says why. Ranges still
// count bytes.
//
// Threads: the workspace is shared by every thread; a FileLinter belongs to
// one thread and keeps one evaluation machine (its import answers, its
// worker process) for every file that thread lints.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "evaluation/external_args.hpp"
#include "evaluation/importer.hpp"
#include "evaluation/tree_cache.hpp"
#include "evaluation/vm_cache.hpp"
#include "evaluation/worker_limits.hpp"
#include "protocol/protocol.hpp"

namespace quorvex::cli {

struct LintWorkspace {
  std::shared_ptr<evaluation::Importer> Importer;
  // The trees of linted and imported files alike: a file is parsed once.
  std::shared_ptr<evaluation::TreeCache> Trees;
  std::string WorkerProgram;
};

struct EvaluationSettings {
  bool On = false;
  evaluation::WorkerLimits Limits;
  evaluation::ExternalArgs Args;  // the same for every file, as the server gives its settings' ones
};

class FileLinter {
 public:
  FileLinter(const LintWorkspace& workspace, EvaluationSettings evaluation);

  // `fileName` is the file's absolute path (the name the server gives an
  // open document); `text` its contents.
  std::vector<protocol::Diagnostic> Lint(const std::string& fileName, const std::string& text);

 private:
  void evaluate(const syntax::Tree& tree, std::vector<protocol::Diagnostic>& diags);

  const LintWorkspace& workspace_;
  const EvaluationSettings evaluation_;
  std::shared_ptr<evaluation::vmCache> machine_;
};

// Whether the file is one the server would evaluate for the command line:
// a ".jsonnet" file (libraries are evaluated through what imports them).
bool EvaluatedFile(const std::string& fileName);

}  // namespace quorvex::cli
