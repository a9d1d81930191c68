/*
 * Turns line and column positions into byte offsets and splices edits into a copy of the text.
 * PointOffset and ApplyEdit both go through locate, which asks findLine for the line's byte span
 * and then walks the column in bytes or UTF-16 units. A bad position travels back as an error
 * Result, before any output text is built. No state is kept between calls, so each position is
 * found by scanning from the start of the text.
 */
#include "overlay/text_edit.hpp"

#include <optional>
#include <utility>

#include <fmt/format.h>

#include "support/utf16.hpp"

namespace quorvex::overlay {
namespace {

struct LineSpan {
  size_t start = 0;       // offset of the line's first byte
  size_t end = 0;         // offset of its line feed, or the text's length
  bool pastLast = false;  // the line one past the last: the end of the text
};

std::optional<LineSpan> findLine(std::string_view text, int line) {
  if (line < 1) return std::nullopt;
  size_t start = 0;
  for (int l = 1; l < line; ++l) {
    const size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      if (l == line - 1) return LineSpan{text.size(), text.size(), true};
      return std::nullopt;
    }
    start = nl + 1;
  }
  const size_t nl = text.find('\n', start);
  return LineSpan{start, nl == std::string_view::npos ? text.size() : nl, false};
}

support::Error outside(int line, int column) {
  return support::Error(fmt::format("position line={} column={} lies outside the text", line, column));
}

struct Located {
  int64_t offset = 0;
  int byteColumn = 0;
};

support::Result<Located> locate(std::string_view text, int line, int column, ColumnUnit unit) {
  if (column < 1) return support::Fail(outside(line, column));
  const auto span = findLine(text, line);
  if (!span) return support::Fail(outside(line, column));
  if (span->pastLast) {
    if (column != 1) return support::Fail(outside(line, column));
    return Located{static_cast<int64_t>(text.size()), 1};
  }
  if (unit == ColumnUnit::kByte) {
    const int64_t offset = static_cast<int64_t>(span->start) + (static_cast<int64_t>(column) - 1);
    if (offset > static_cast<int64_t>(text.size())) return support::Fail(outside(line, column));
    return Located{offset, column};
  }
  const std::string_view content = text.substr(span->start, span->end - span->start);
  const int64_t want = static_cast<int64_t>(column) - 1;
  int64_t units = 0;
  size_t pos = 0;
  // For "a😀b", column 4 wants 3 units: 'a' adds 1 and the emoji 2, leaving pos at 5 and byte
  // column 6. Column 3 wants 2 units and fails, as the emoji would jump from 1 to 3.
  while (units < want) {
    if (pos >= content.size()) return support::Fail(outside(line, column));
    const auto [n, u] = support::Utf8Char(content, pos);
    if (units + u > want) return support::Fail(outside(line, column));  // inside a surrogate pair
    units += u;
    pos += n;
  }
  return Located{static_cast<int64_t>(span->start + pos), static_cast<int>(pos) + 1};
}

}  // namespace

support::Result<int64_t> PointOffset(std::string_view text, int line, int column, ColumnUnit unit) {
  auto at = locate(text, line, column, unit);
  if (!at) return support::Fail(std::move(at.error()));
  return at->offset;
}

support::Result<AppliedEdit> ApplyEdit(std::string_view text, const TextEdit& edit, ColumnUnit unit) {
  if (edit.wholeText) {
    AppliedEdit out{edit.newText, edit};
    int lastLine = 1;
    size_t lastStart = 0;
    for (size_t nl = text.find('\n'); nl != std::string_view::npos; nl = text.find('\n', nl + 1)) {
      ++lastLine;
      lastStart = nl + 1;
    }
    out.edit.range.start = {1, 1, 0};
    out.edit.range.end = {lastLine, static_cast<int>(text.size() - lastStart) + 1,
                          static_cast<int64_t>(text.size())};
    return out;
  }
  const Point& start = edit.range.start;
  const Point& end = edit.range.end;
  auto from = locate(text, start.line, start.column, unit);
  if (!from) return support::Fail(std::move(from.error()));
  // Equal positions make an insertion: the range is empty and the second scan is skipped.
  Located to = *from;
  if (end.line != start.line || end.column != start.column) {
    auto e = locate(text, end.line, end.column, unit);
    if (!e) return support::Fail(std::move(e.error()));
    to = *e;
  }
  // Offsets are compared, not lines, because byte columns can run past their line: in "ab\ncd",
  // 1:5 is offset 4 and 2:1 is offset 3, so that range is refused.
  if (to.offset < from->offset) {
    return support::Fail(fmt::format("range end line={} column={} comes before its start line={} column={}",
                                     end.line, end.column, start.line, start.column));
  }

  AppliedEdit out;
  out.text.reserve(text.size() - static_cast<size_t>(to.offset - from->offset) + edit.newText.size());
  out.text.append(text.substr(0, static_cast<size_t>(from->offset)));
  out.text.append(edit.newText);
  out.text.append(text.substr(static_cast<size_t>(to.offset)));
  out.edit = edit;
  // Lines stay as the caller gave them; columns and offsets are overwritten, and both refer to the
  // old text.
  out.edit.range.start.column = from->byteColumn;
  out.edit.range.start.offset = from->offset;
  out.edit.range.end.column = to.byteColumn;
  out.edit.range.end.offset = to.offset;
  return out;
}


}  // namespace quorvex::overlay
