// Whole-document formatting through the Jsonnet library's formatter: the
// options record, the Formatter that runs the library in a worker process of
// its own (the library's parser can overflow its stack or abort), and the
// range of the edit that replaces the whole document.
//
// Threads: the free functions are pure, any thread. Formatter::Format may be
// called from any thread; calls run one at a time on its worker.
//
// The library cannot be told to leave out implicit plus: it always writes
// `a {…}` for `a + {…}`, so the ImplicitPlus setting is accepted and has no
// effect. It has no switches for the three strip options either; they are
// always off.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "evaluation/worker_limits.hpp"
#include "evaluation/worker_process.hpp"
#include "support/error.hpp"

namespace quorvex::evaluation {

enum class StringStyle { kDouble, kSingle, kLeave };
enum class CommentStyle { kHash, kSlash, kLeave };

struct FormatOptions {
  int Indent = 0;  // spaces per level; the request's tab size replaces a value <= 0
  int MaxBlankLines = 0;
  StringStyle Strings = StringStyle::kLeave;
  CommentStyle Comments = CommentStyle::kLeave;
  bool PrettyFieldNames = false;
  bool PadArrays = false;
  bool PadObjects = false;
  bool SortImports = false;
  bool ImplicitPlus = false;
  bool StripEverything = false;
  bool StripComments = false;
  bool StripAllButComments = false;

  friend bool operator==(const FormatOptions&, const FormatOptions&) = default;
};

// Style texts match exactly: `"` / `'`, `#` / `//`; anything else leaves that
// kind of text as written.
StringStyle StringStyleFromText(std::string_view text);
CommentStyle CommentStyleFromText(std::string_view text);

// The indent a formatting request uses: the configured one, or the request's
// tab size when that is 0 or less.
FormatOptions WithTabSize(FormatOptions options, uint32_t tabSize);

// The options as one field of a worker message, and back (none for a text
// that is not such an encoding).
std::string EncodeFormatOptions(const FormatOptions& options);
std::optional<FormatOptions> DecodeFormatOptions(std::string_view text);

class Formatter {
 public:
  // `workerProgram` is this program's binary, started as a worker.
  explicit Formatter(std::string workerProgram);

  // The formatted text, or why there is none: the formatter's error (a text
  // that does not parse), an indent width out of range, a text holding a NUL
  // byte, or the worker's failure ("formatting failed: the Jsonnet worker was
  // killed by signal SIGSEGV"). `fileName` only appears in error texts.
  support::Result<std::string> Format(const std::string& fileName, const std::string& text,
                                      const FormatOptions& options, const WorkerLimits& limits = {});

  // The worker's process (for tests).
  const WorkerProcess& Worker() const { return worker_; }

 private:
  std::mutex lock_;  // one request at a time on the worker
  WorkerProcess worker_;
};

// End of an edit that replaces all of `text`: N line feeds put it at line
// N + 1, character 0 (0-based), one line past the last one.
struct DocumentEnd {
  uint32_t Line = 0;
  uint32_t Character = 0;
  friend bool operator==(const DocumentEnd&, const DocumentEnd&) = default;
};
DocumentEnd WholeDocumentEnd(std::string_view text);

// Indents above this are refused: the library builds every indentation as a
// string in memory and aborts the process when that fails.
inline constexpr int kMaxIndent = 1024;

}  // namespace quorvex::evaluation
