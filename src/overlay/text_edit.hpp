// Text edits over line/column ranges and the applier that performs them on a
// document text. Lines and columns are 1-based; lines end at line feeds.
// Editors count columns in UTF-16 code units, the syntax tree counts bytes:
// the applier takes either and always reports byte columns and offsets.
// Pure functions on values; safe to call from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/error.hpp"

namespace quorvex::overlay {

struct Point {
  int line = 0;         // 1-based
  int column = 0;       // 1-based
  int64_t offset = -1;  // byte offset into the text; -1 until the applier computes it
};

struct Range {
  std::string file;  // left empty by the server
  Point start;
  Point end;
};

struct TextEdit {
  Range range;
  std::string newText;
  // The new text replaces the whole document and the range is ignored (a
  // protocol change event without a range).
  bool wholeText = false;
};

// How the columns of an edit are counted.
enum class ColumnUnit {
  kUtf16,  // UTF-16 code units within the line (the protocol's default)
  kByte,   // bytes within the line
};

// The byte offset of (line, column) in `text`.
//
// Lines 1..N exist, where N is the number of line feeds plus one; line N+1
// names the end of the text and takes only column 1. Columns start at 1.
// - kUtf16: the column must lie within its line (at most one past the last
//   character before the line feed) and not between the two halves of a
//   surrogate pair. Bytes that are not valid UTF-8 count one unit each.
// - kByte: offset = start of the line + column - 1, accepted while it lies
//   within the text (its end included), so a column past the end of a short
//   line lands on a later line.
// Anything else is an error: positions are never clamped.
support::Result<int64_t> PointOffset(std::string_view text, int line, int column, ColumnUnit unit);

// A text after one edit, and that edit with byte columns and byte offsets
// (both relative to the text before the edit).
struct AppliedEdit {
  std::string text;
  TextEdit edit;
};

// Replaces the range of `edit` in `text` with its new text. Any offsets
// already in the edit are ignored: line and column are what counts. Fails,
// leaving nothing changed, when a position lies outside the text or the end
// comes before the start. A wholeText edit always applies; its returned range
// runs from the start to the end of the old text (the end as a position on
// the last line).
support::Result<AppliedEdit> ApplyEdit(std::string_view text, const TextEdit& edit, ColumnUnit unit);

}  // namespace quorvex::overlay
