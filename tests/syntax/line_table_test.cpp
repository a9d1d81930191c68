// Offsets become lines and columns and back through a text's line table,
// wherever the search for the line starts.
#include "syntax/line_table.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvex::syntax {
namespace {

// Every offset of `text` (and the one past its end), counted by hand.
void ExpectEveryOffset(const std::string& text) {
  const LineTable lines(text);
  int line = 1;
  int column = 1;
  for (std::size_t offset = 0; offset <= text.size(); ++offset) {
    const Location at = lines.At(static_cast<std::uint32_t>(offset));
    ASSERT_EQ(at, (Location{line, column})) << "offset " << offset << " of " << ::testing::PrintToString(text);
    ASSERT_EQ(lines.Offset(at), offset);
    if (offset < text.size() && text[offset] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
}

TEST(LineTableTest, EveryOffsetOfTexts) {
  const std::string texts[] = {
      "",
      "x",
      "\n",
      "\n\n\n",
      "one line without a break",
      "a\nbc\n\ndef\n",
      "crlf\r\nlines\r\n",
      // Lines of very different lengths, so that the first guess is far off.
      std::string(5000, 'a') + "\n" + std::string(40, '\n') + "b\n" + std::string(3000, 'c'),
      std::string(200, '\n') + std::string(10000, 'z') + "\nend",
  };
  for (const std::string& text : texts) ExpectEveryOffset(text);
}

TEST(LineTableTest, MovedIsTheTableOfTheEditedText) {
  const std::string before = "a: 1,\nbb: 22,\nccc: 333,\n";
  const std::string after = "a: 1,\nbb: 22222,\nccc: 333,\n";
  const LineTable moved = LineTable(before).Moved(2, 3);
  const LineTable fresh(after);
  for (std::uint32_t offset = 0; offset <= after.size(); ++offset) {
    EXPECT_EQ(moved.At(offset), fresh.At(offset)) << offset;
  }
  EXPECT_EQ(moved.Lines(), fresh.Lines());
}

}  // namespace
}  // namespace quorvex::syntax
