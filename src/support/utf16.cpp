/*
 * Maps between byte offsets, lines and columns, using the table of line starts to find a line and
 * Utf8Char to step through it. Both column conversions take the same steps and stop before a
 * character that the wanted column falls inside. They scan from the start of the line, so their
 * cost grows with the column.
 */
#include "support/utf16.hpp"

#include <algorithm>

namespace quorvex::support {

std::pair<size_t, int> Utf8Char(std::string_view s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  size_t n = 0;
  int units = 1;
  if (c < 0x80) {
    return {1, 1};
  } else if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    // Code points from 0x10000 up take four bytes in UTF-8 and a surrogate pair in UTF-16.
    units = 2;
  } else {
    return {1, 1};
  }
  // A sequence cut off by the end of the text counts as single bytes, which also keeps the loop
  // below in bounds.
  if (i + n > s.size()) return {1, 1};
  for (size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return {1, 1};
  }
  return {n, units};
}

TextLines::TextLines(std::string_view text) : text_(text), starts_(CountLineStarts(text)) {}

std::string_view TextLines::Line(size_t line) const {
  const std::vector<std::uint32_t>& starts = *starts_;
  if (line >= starts.size()) return {};
  const size_t start = starts[line];
  // The byte before the next line's start is this line's feed, hence the minus one; the last line
  // has none and runs to the end of the text.
  const size_t end = line + 1 < starts.size() ? starts[line + 1] - 1 : text_.size();
  return text_.substr(start, end - start);
}

size_t TextLines::Offset(size_t line, size_t byteColumn) const {
  if (line >= starts_->size()) return text_.size();
  // The column is not held to its line: a large one runs on into later lines, up to the end of the
  // text.
  const size_t at = (*starts_)[line] + byteColumn;
  return at > text_.size() ? text_.size() : at;
}

std::pair<size_t, size_t> TextLines::LineColumn(size_t offset) const {
  if (offset > text_.size()) offset = text_.size();
  const std::vector<std::uint32_t>& starts = *starts_;
  const auto next = std::upper_bound(starts.begin(), starts.end(), offset);
  const auto line = static_cast<size_t>(next - starts.begin()) - 1;
  return {line, offset - starts[line]};
}

uint32_t TextLines::Utf16Column(size_t line, size_t byteColumn) const {
  const std::string_view s = Line(line);
  uint64_t units = 0;
  size_t pos = 0;
  while (pos < s.size() && pos < byteColumn) {
    const auto [n, u] = Utf8Char(s, pos);
    if (pos + n > byteColumn) break;  // the column falls inside this character
    pos += n;
    units += static_cast<uint64_t>(u);
  }
  if (byteColumn > s.size()) units += byteColumn - s.size();
  return units > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(units);
}

size_t TextLines::ByteColumn(size_t line, uint32_t utf16Column) const {
  const std::string_view s = Line(line);
  uint32_t units = 0;
  size_t pos = 0;
  while (pos < s.size() && units < utf16Column) {
    const auto [n, u] = Utf8Char(s, pos);
    // For "a😀" and column 2, "a" brings the count to 1 and the emoji would make it 3, so the
    // answer is byte 1.
    if (units + static_cast<uint32_t>(u) > utf16Column) break;  // inside a surrogate pair
    pos += n;
    units += static_cast<uint32_t>(u);
  }
  // In the line "ab", column 5 leaves 3 units over and gives byte column 2 + 3 = 5.
  if (pos >= s.size() && units < utf16Column) pos = s.size() + (utf16Column - units);
  return pos;
}

}  // namespace quorvex::support
