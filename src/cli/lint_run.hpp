// A lint run over many files: the workspace is the current directory, its
// imports resolved the way the server resolves them (its search paths, the
// library paths given, the jsonnet-bundler and Tanka project directories);
// files are spread over `Jobs` threads, each with its own evaluation machine,
// all sharing one importer and one cache of trees. The findings do not depend
// on the number of threads: they come back grouped by file in the order the
// files were given.
#pragma once

#include <string>
#include <vector>

#include "cli/file_lint.hpp"
#include "cli/finding.hpp"

namespace quorvex::cli {

struct LintSettings {
  // As given on the command line, left to right; the right-most wins.
  std::vector<std::string> JPaths;
  EvaluationSettings Evaluation;
  unsigned Jobs = 1;
};

struct LintResults {
  std::vector<Finding> Findings;
  // "PATH: why" for files that could not be read.
  std::vector<std::string> Problems;
};

// `workerProgram` is this program's binary, started for evaluations.
LintResults LintFiles(const std::vector<std::string>& files, const LintSettings& settings,
                      const std::string& workerProgram);

// The workspace the server would have with the current directory as its
// root and `jpaths` (left to right, right-most winning) as library paths.
LintWorkspace CurrentWorkspace(const std::vector<std::string>& jpaths, const std::string& workerProgram);

}  // namespace quorvex::cli
