/*
 * Runs ApplyEdit and PointOffset on small literal texts and checks the text, byte columns and
 * offsets that come back. One table-driven test feeds rows with UTF-16 columns through ApplyEdit;
 * the other tests cover byte columns, offsets that contradict the position, whole-text edits and
 * huge positions. Lines and columns count from 1, offsets from 0 in bytes. An accepted edit
 * returns with its range restated in bytes, so input and output columns differ after non-ASCII
 * text.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "overlay/text_edit.hpp"

namespace quorvex::overlay {
namespace {

// Offsets are -1 because ApplyEdit derives them from line and column. The end is exclusive:
// columns 2 to 4 cover units 2 and 3.
TextEdit edit(int sl, int sc, int el, int ec, std::string text) {
  TextEdit e;
  e.range.start = {sl, sc, -1};
  e.range.end = {el, ec, -1};
  e.newText = std::move(text);
  return e;
}

// The columns inside `edit` are UTF-16 units, while startCol and endCol are bytes. In "replace
// emoji", units 2 to 4 become byte columns 2 to 6, as the emoji has 2 units but 4 bytes.
struct EditCase {
  const char* name;
  std::string text;
  TextEdit edit;
  std::optional<std::string> want;  // none: the edit is refused
  // Byte columns and offsets of the applied edit (when accepted).
  int startCol = 0, endCol = 0;
  int64_t startOff = 0, endOff = 0;
};

// Columns of these edits count UTF-16 code units, as editors send them.
TEST(ApplyEditTest, Utf16Columns) {
  const std::string e = "\xC3\xA9";             // é: 2 bytes, 1 unit
  const std::string cjk = "\xE4\xB8\xAD";       // 中: 3 bytes, 1 unit
  const std::string emoji = "\xF0\x9F\x98\x80";  // 😀: 4 bytes, 2 units
  // One position beyond the last line is accepted: column 1 of the line after it, meaning the end
  // of the text. For "abc" that is (2, 1) at offset 3; (2, 2) and (3, 1) are refused.
  const EditCase cases[] = {
      {"ascii insert", "abc\ndef", edit(2, 2, 2, 2, "X"), "abc\ndXef", 2, 2, 5, 5},
      {"insert at line start", "abc\ndef", edit(2, 1, 2, 1, "X"), "abc\nXdef", 1, 1, 4, 4},
      {"insert at line end", "abc\ndef", edit(1, 4, 1, 4, "X"), "abcX\ndef", 4, 4, 3, 3},
      {"after accent", e + " = 1", edit(1, 2, 1, 2, "x"), e + "x = 1", 3, 3, 2, 2},
      {"after two accents", "a" + e + e + "b", edit(1, 4, 1, 4, "."), "a" + e + e + ".b", 6, 6, 5, 5},
      {"after cjk", cjk + "x", edit(1, 2, 1, 2, "."), cjk + ".x", 4, 4, 3, 3},
      {"after emoji", "a" + emoji + "b", edit(1, 4, 1, 4, "."), "a" + emoji + ".b", 6, 6, 5, 5},
      {"replace emoji", "a" + emoji + "b", edit(1, 2, 1, 4, "x"), "axb", 2, 6, 1, 5},
      {"emoji on earlier line", emoji + "\n" + emoji + "z", edit(2, 3, 2, 4, "Z"), emoji + "\n" + emoji + "Z", 5, 6,
       9, 10},
      {"invalid byte is one unit", "a\xFF" "b", edit(1, 3, 1, 3, "."), "a\xFF.b", 3, 3, 2, 2},
      {"delete across lines", "ab\ncd\nef", edit(1, 2, 3, 1, ""), "aef", 2, 1, 1, 6},
      {"delete line feed", "ab\ncd", edit(1, 3, 2, 1, ""), "abcd", 3, 1, 2, 3},
      {"end of text after last line", "abc", edit(2, 1, 2, 1, "\nx"), "abc\nx", 1, 1, 3, 3},
      {"end of text after final line feed", "abc\n", edit(3, 1, 3, 1, "x"), "abc\nx", 1, 1, 4, 4},
      {"empty last line", "abc\n", edit(2, 1, 2, 1, "x"), "abc\nx", 1, 1, 4, 4},
      {"empty text", "", edit(1, 1, 1, 1, "x"), "x", 1, 1, 0, 0},
      {"whole text", "ab\ncd", edit(1, 1, 3, 1, "new"), "new", 1, 1, 0, 5},
      {"carriage return is part of the line", "ab\r\ncd", edit(1, 3, 1, 3, "X"), "abX\r\ncd", 3, 3, 2, 2},
      // Refused: positions outside the text are never clamped.
      {"column past line end", "ab\ncd", edit(1, 4, 1, 4, "X"), std::nullopt},
      {"column past end of last line", "ab\ncd", edit(2, 4, 2, 4, "X"), std::nullopt},
      {"inside surrogate pair", "a" + emoji + "b", edit(1, 3, 1, 3, "X"), std::nullopt},
      {"end inside surrogate pair", "a" + emoji + "b", edit(1, 1, 1, 3, "X"), std::nullopt},
      {"column past accented line", e + e, edit(1, 4, 1, 4, "X"), std::nullopt},
      {"line two past the end", "abc", edit(3, 1, 3, 1, "X"), std::nullopt},
      {"past last line with column", "abc", edit(2, 2, 2, 2, "X"), std::nullopt},
      {"line zero", "abc", edit(0, 1, 0, 1, "X"), std::nullopt},
      {"column zero", "abc", edit(1, 0, 1, 0, "X"), std::nullopt},
      {"end before start", "abcdef", edit(1, 4, 1, 2, "X"), std::nullopt},
      {"end far beyond", "abc", edit(1, 1, 9, 1, ""), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = ApplyEdit(c.text, c.edit, ColumnUnit::kUtf16);
    if (!c.want) {
      // The streamed got->text is evaluated only when the assertion fails, which is when a value
      // exists. A failed ASSERT also leaves the whole test, so later rows do not run.
      ASSERT_FALSE(got.has_value()) << got->text;
      EXPECT_NE(got.error().message.find("line="), std::string::npos) << got.error().message;
      continue;
    }
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(got->text, *c.want);
    EXPECT_EQ(got->edit.range.start.line, c.edit.range.start.line);
    EXPECT_EQ(got->edit.range.end.line, c.edit.range.end.line);
    EXPECT_EQ(got->edit.range.start.column, c.startCol);
    EXPECT_EQ(got->edit.range.end.column, c.endCol);
    EXPECT_EQ(got->edit.range.start.offset, c.startOff);
    EXPECT_EQ(got->edit.range.end.offset, c.endOff);
    EXPECT_EQ(got->edit.newText, c.edit.newText);
  }
}

TEST(ApplyEditTest, ByteColumnsCountBytes) {
  const std::string text = "a\xC3\xA9z";  // aéz
  // Byte column 4 is the `z`, since é fills columns 2 and 3. In UTF-16 units the same place would
  // be column 3.
  auto got = ApplyEdit(text, edit(1, 4, 1, 4, "."), ColumnUnit::kByte);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->text, "a\xC3\xA9.z");
  EXPECT_EQ(got->edit.range.start.column, 4);
  EXPECT_EQ(got->edit.range.start.offset, 3);
}

TEST(ApplyEditTest, GivenOffsetsAreRecomputed) {
  TextEdit e = edit(2, 1, 2, 1, "X");
  e.range.start.offset = 0;
  e.range.end.offset = 99;
  auto got = ApplyEdit("ab\ncd", e, ColumnUnit::kUtf16);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->text, "ab\nXcd");
  EXPECT_EQ(got->edit.range.start.offset, 3);
  EXPECT_EQ(got->edit.range.end.offset, 3);
}

TEST(ApplyEditTest, WholeTextIgnoresTheRange) {
  TextEdit e = edit(40, 9, 1, 1, "new\n");
  e.wholeText = true;
  auto got = ApplyEdit("ab\nc\xC3\xA9", e, ColumnUnit::kUtf16);
  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_EQ(got->text, "new\n");
  EXPECT_EQ(got->edit.range.start.line, 1);
  EXPECT_EQ(got->edit.range.start.column, 1);
  EXPECT_EQ(got->edit.range.start.offset, 0);
  EXPECT_EQ(got->edit.range.end.line, 2);
  EXPECT_EQ(got->edit.range.end.column, 4);  // after the two bytes of "é"
  EXPECT_EQ(got->edit.range.end.offset, 6);
}


TEST(PointOffsetTest, HugeColumnDoesNotOverflow) {
  // 2147483647 is the largest 32-bit int, so adding one to it before the bounds check would be
  // signed overflow.
  EXPECT_FALSE(PointOffset("abc", 1, 2147483647, ColumnUnit::kByte).has_value());
  EXPECT_FALSE(PointOffset("abc", 1, 2147483647, ColumnUnit::kUtf16).has_value());
  EXPECT_FALSE(PointOffset("abc", 2147483647, 1, ColumnUnit::kUtf16).has_value());
}

}  // namespace
}  // namespace quorvex::overlay
