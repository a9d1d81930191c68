// Columns in UTF-16 code units, the protocol's unit, against byte columns,
// the unit of the syntax tree and of every position inside the server. The
// server converts at its edge: request positions on the way in, ranges of
// answers and diagnostics on the way out. Bytes that are not valid UTF-8
// count one unit each, as editors show each as one replacement character.
// Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "support/line_starts.hpp"

namespace quorvex::support {

// The byte length and the UTF-16 code units of the character at s[i].
std::pair<size_t, int> Utf8Char(std::string_view s, size_t i);

// The lines of a text (split at line feeds), for column conversions. Keeps a
// view of the text: the text must outlive it. Lines are 0-based here.
class TextLines {
 public:
  // Counts the lines of `text`; std::length_error for 4 GiB or more.
  explicit TextLines(std::string_view text);
  // Shares `starts`, those of `text` (a tree's line table's).
  TextLines(std::string_view text, LineStarts starts) : text_(text), starts_(std::move(starts)) {}

  // The line's bytes without its line feed; empty past the last line.
  std::string_view Line(size_t line) const;
  // The whole text the lines are of.
  std::string_view Text() const { return text_; }
  // The number of lines (a text ending in a line feed ends with an empty one).
  size_t Count() const { return starts_->size(); }

  // The byte offset of a 0-based line and byte column, clamped to the text.
  size_t Offset(size_t line, size_t byteColumn) const;
  // The 0-based line and byte column of a byte offset (clamped to the text).
  std::pair<size_t, size_t> LineColumn(size_t offset) const;

  // The UTF-16 column of a byte column (both 0-based). A byte column inside
  // a character counts that character as not yet reached; bytes past the end
  // of the line count one unit each.
  uint32_t Utf16Column(size_t line, size_t byteColumn) const;

  // The byte column of a UTF-16 column (both 0-based). A column inside a
  // surrogate pair lands on the character's first byte; units past the end
  // of the line count one byte each, so positions beyond a line stay beyond.
  size_t ByteColumn(size_t line, uint32_t utf16Column) const;

 private:
  std::string_view text_;
  LineStarts starts_;  // the offset of each line's first byte
};

}  // namespace quorvex::support
