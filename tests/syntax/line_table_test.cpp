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

TEST(LineTableTest, SplicedIsTheTableOfTheEditedText) {
  struct Edit {
    const char* name;
    std::string before;
    std::uint32_t begin, oldEnd;
    std::string typed;
  };
  const std::string text = "a: 1,\nbb: 22,\nccc: 333,\n";
  const Edit edits[] = {
      {"WithinALine", text, 9, 9, "222"},
      {"LineBreakTyped", text, 9, 9, "\n  "},
      {"LineBreaksPasted", text, 6, 6, "x: 1,\ny: 2,\n\n"},
      {"LineBreakDeleted", text, 5, 6, ""},
      {"LinesDeletedAndTyped", text, 3, 17, "9\nq: 1"},
      {"AtTheStart", text, 0, 0, "\n"},
      {"AtTheEnd", text, static_cast<std::uint32_t>(text.size()), static_cast<std::uint32_t>(text.size()), "\nz"},
      {"EverythingReplaced", text, 0, static_cast<std::uint32_t>(text.size()), "one\ntwo"},
  };
  for (const Edit& e : edits) {
    const std::string after = e.before.substr(0, e.begin) + e.typed + e.before.substr(e.oldEnd);
    const LineTable spliced =
        LineTable(e.before).Spliced(after, e.begin, e.oldEnd, e.begin + static_cast<std::uint32_t>(e.typed.size()));
    const LineTable fresh(after);
    EXPECT_EQ(spliced.Lines(), fresh.Lines()) << e.name;
    for (std::uint32_t offset = 0; offset <= after.size(); ++offset) {
      EXPECT_EQ(spliced.At(offset), fresh.At(offset)) << e.name << " at " << offset;
    }
  }
}

}  // namespace
}  // namespace quorvex::syntax
