// A formatting run over files with the server's formatter (the Jsonnet
// library's, in a worker process): print one file's result, rewrite the
// files that change, or list them. A file the library cannot format (a
// syntax error, a crash, too deep, a NUL byte) is reported on standard
// error and left as it is; the other files go on.
#pragma once

#include <string>
#include <vector>

#include "evaluation/formatter.hpp"

namespace quorvex::cli {

enum class FmtMode { kPrint, kInPlace, kTest };

struct FmtSettings {
  evaluation::FormatOptions Options;
  FmtMode Mode = FmtMode::kPrint;
};

// `jsonnetfmt`'s defaults: indent 2, at most 2 blank lines, single quotes,
// "//" comments, pretty field names, padded objects, sorted imports.
evaluation::FormatOptions JsonnetfmtDefaults();

struct FmtOutcome {
  bool Unreadable = false;  // some file could not be read
  bool Failed = false;      // some file could not be formatted or written
  bool Changed = false;     // some file's text differs from its formatted text
};

// Formats `files` ("-" is standard input, in print mode) with the formatter
// running `workerProgram`; prints results on standard output and problems
// on standard error.
FmtOutcome FormatFiles(const std::vector<std::string>& files, const FmtSettings& settings,
                       const std::string& workerProgram);

// Replaces the file's contents with `text` without ever leaving it half
// written: a temporary file beside the file (the link's target for a
// symbolic link) with the file's permissions, renamed over it.
support::Status ReplaceFile(const std::string& path, const std::string& text);

}  // namespace quorvex::cli
