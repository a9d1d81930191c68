// `quorvex fmt [options] PATH...`: the server's formatter with `jsonnetfmt`'s
// options and defaults, so the output is byte for byte that of `jsonnetfmt`.
// Without a mode it prints one file's result; `-i` rewrites the files that
// change, `--test` lists them. Exit status 0, 1 when `--test` finds a file
// that would change or a file cannot be formatted or written, 2 for a usage
// error or a path that cannot be read.
#pragma once

#include <string>
#include <vector>

namespace quorvex::cli {

int RunFmtCommand(const std::vector<std::string>& args, const std::string& workerProgram);

std::string FmtUsage();

}  // namespace quorvex::cli
