// Whole-document formatting through the Jsonnet library's formatter: the
// options record, the call itself and the range of the edit that replaces
// the whole document. Pure functions; any thread (each call uses its own library
// context; the library calls themselves run one at a time on a shared
// large-stack thread).
//
// The library cannot be told to leave out implicit plus: it always writes
// `a {…}` for `a + {…}`, so the ImplicitPlus setting is accepted and has no
// effect. It has no switches for the three strip options either; they are
// always off.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// The formatted text, or the formatter's error (a text that does not parse,
// an indent width out of range). `fileName` only appears in error texts.
support::Result<std::string> Format(const std::string& fileName, const std::string& text,
                                    const FormatOptions& options);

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
