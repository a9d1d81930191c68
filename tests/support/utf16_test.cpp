#include "support/utf16.hpp"

#include <gtest/gtest.h>

namespace quorvex::support {
namespace {

// "aé😀b": a (1 byte, 1 unit), é (2, 1), 😀 (4, 2), b (1, 1).
const std::string kText = "first\na\xC3\xA9\xF0\x9F\x98\x80" "b\nlast";

TEST(TextLinesTest, ColumnsBothWays) {
  const TextLines lines(kText);
  EXPECT_EQ(lines.Line(1), "a\xC3\xA9\xF0\x9F\x98\x80" "b");
  EXPECT_EQ(lines.Line(3), "");
  struct Case {
    size_t byteColumn;
    uint32_t utf16;
  } cases[] = {{0, 0}, {1, 1}, {3, 2}, {7, 4}, {8, 5}, {10, 7} /* past the end: one unit per byte */};
  for (const auto& c : cases) {
    EXPECT_EQ(lines.Utf16Column(1, c.byteColumn), c.utf16) << c.byteColumn;
    EXPECT_EQ(lines.ByteColumn(1, c.utf16), c.byteColumn) << c.utf16;
  }
  // Inside a character: a byte column counts it as not reached; a UTF-16
  // column between the halves of the pair lands on the emoji's first byte.
  EXPECT_EQ(lines.Utf16Column(1, 2), 1u);
  EXPECT_EQ(lines.ByteColumn(1, 3), 3u);
  // Single-byte lines and lines past the end change nothing.
  EXPECT_EQ(lines.Utf16Column(0, 4), 4u);
  EXPECT_EQ(lines.ByteColumn(2, 9), 9u);
  EXPECT_EQ(lines.ByteColumn(7, 2), 2u);
}

TEST(TextLinesTest, InvalidBytesCountOneUnitEach) {
  const TextLines lines("\xFF\xC3x");
  EXPECT_EQ(lines.Utf16Column(0, 3), 3u);
  EXPECT_EQ(lines.ByteColumn(0, 2), 2u);
}

TEST(TextLinesTest, OffsetsAndLinesBothWays) {
  const TextLines lines("ab\n\ncd\n");
  EXPECT_EQ(lines.Count(), 4u);
  struct Case {
    size_t line, column, offset;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{0, 2, 2}, Case{1, 0, 3}, Case{2, 1, 5}, Case{3, 0, 7}}) {
    EXPECT_EQ(lines.Offset(c.line, c.column), c.offset) << c.line << ":" << c.column;
    EXPECT_EQ(lines.LineColumn(c.offset), std::make_pair(c.line, c.column)) << c.offset;
  }
  // Beyond the text: clamped to its end.
  EXPECT_EQ(lines.Offset(9, 0), 7u);
  EXPECT_EQ(lines.Offset(2, 40), 7u);
  EXPECT_EQ(lines.LineColumn(99), std::make_pair(size_t{3}, size_t{0}));
}

}  // namespace
}  // namespace quorvex::support
