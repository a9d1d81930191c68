// `quorvex lint [options] PATH...`: the server's diagnostics for every
// Jsonnet file under the paths, for continuous integration. Exit status 0
// without findings, 1 with any, 2 for a usage error or a path that cannot be
// read (the other files are still checked).
#pragma once

#include <string>
#include <vector>

namespace quorvex::cli {

inline constexpr int kExitClean = 0;
inline constexpr int kExitFindings = 1;
inline constexpr int kExitTrouble = 2;

// `args` follow the subcommand; `workerProgram` is this program's binary.
int RunLintCommand(const std::vector<std::string>& args, const std::string& workerProgram);

// The usage text of the command.
std::string LintUsage();

}  // namespace quorvex::cli
