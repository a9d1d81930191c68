/*
 * Checks the two directions between the error text of libjsonnet and a structured RuntimeError.
 * Parsing splits the text into a message and stack frames with source ranges; formatting writes
 * the frames back in the same order, one indented line per frame. Range text must survive the
 * round trip unchanged, since the tests compare it character by character.
 */
#include "evaluation/runtime_error.hpp"

#include <gtest/gtest.h>

namespace quorvex::evaluation {
namespace {

syntax::LocationRange R(std::string file, int l1, int c1, int l2, int c2) {
  return syntax::LocationRange{std::move(file), {l1, c1}, {l2, c2}};
}
// Builds the location of a frame that has no position: the text goes where a file name would, and
// both positions keep their defaults.
syntax::LocationRange Label(std::string text) { return syntax::LocationRange{std::move(text), {}, {}}; }

// Texts as the library writes them (taken from real runs of libjsonnet 0.18).
TEST(ParseRuntimeError, ReadsMessageAndFramesInLibraryOrder) {
  const std::string text =
      "RUNTIME ERROR: boom\n"
      "\t/ws/a.jsonnet:1:29-54\tfunction <f>\n"
      "\t/ws/a.jsonnet:2:6\tobject <anonymous>\n"
      "\tstd.jsonnet:(1020:9)-(1022:3)\tthunk <array_element>\n"
      "\t/ws/b.jsonnet:1:1-9\t\n"
      "\tDuring manifestation\t\n";
  auto got = ParseRuntimeError(text);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Message, "boom");
  const std::vector<StackFrame> want = {
      {"function <f>", R("/ws/a.jsonnet", 1, 29, 1, 54)},
      {"object <anonymous>", R("/ws/a.jsonnet", 2, 6, 2, 7)},  // "L:C" is one byte
      {"thunk <array_element>", R("std.jsonnet", 1020, 9, 1022, 3)},
      {"", R("/ws/b.jsonnet", 1, 1, 1, 9)},
      {"", Label("During manifestation")},
  };
  EXPECT_EQ(got->StackTrace, want);
}

TEST(ParseRuntimeError, MessagesOverSeveralLinesAndEdgeShapes) {
  // The message runs up to the first line that has the shape of a frame, and one line feed before
  // that line is dropped. So "ends in a break\n\n" keeps one of its two line feeds, and "\tb"
  // stays in the message because no second tab follows.
  struct Case {
    std::string text;
    std::string message;
    size_t frames;
  } cases[] = {
      {"RUNTIME ERROR: first\nsecond line\n\t/a.jsonnet:1:1-3\tfunction <f>\n", "first\nsecond line", 1},
      {"RUNTIME ERROR: ends in a break\n\n\t/a.jsonnet:1:1-3\t\n", "ends in a break\n", 1},
      {"RUNTIME ERROR: no frames\n", "no frames", 0},
      {"RUNTIME ERROR: no line feed at all", "no line feed at all", 0},
      {"RUNTIME ERROR: \n\tDuring manifestation\t\n", "", 1},
      {"RUNTIME ERROR: a\n\tb\n\t/a.jsonnet:1:1-3\t\n", "a\n\tb", 1},  // a tab-led line without a second tab
  };
  for (const auto& c : cases) {
    auto got = ParseRuntimeError(c.text);
    ASSERT_TRUE(got) << c.text;
    EXPECT_EQ(got->Message, c.message) << c.text;
    EXPECT_EQ(got->StackTrace.size(), c.frames) << c.text;
  }
}

TEST(ParseRuntimeError, OtherTextsAreNotRuntimeErrors) {
  EXPECT_FALSE(ParseRuntimeError("STATIC ERROR: /a.jsonnet:1:1: unexpected end of file.\n"));
  EXPECT_FALSE(ParseRuntimeError(""));
  // The prefix is matched with its case, so the lower-case form is refused.
  EXPECT_FALSE(ParseRuntimeError("runtime error: x\n"));
}

TEST(FrameRangeText, RoundTripsEveryLibraryForm) {
  // The position is taken from the end of the text, so colons in the path do no harm:
  // C:/odd:name.jsonnet:10:11-13 must come back whole.
  for (const std::string text : {"/ws/a.jsonnet:3:5", "/ws/a.jsonnet:3:5-9", "/ws/a.jsonnet:(3:5)-(4:2)",
                                 "3:5-9", "7:1", "(1:2)-(3:4)", "During manifestation", "",
                                 "C:/odd:name.jsonnet:10:11-13"}) {
    auto got = ParseRuntimeError("RUNTIME ERROR: m\n\t" + text + "\tn\n");
    ASSERT_TRUE(got);
    ASSERT_EQ(got->StackTrace.size(), 1u) << text;
    EXPECT_EQ(FrameRangeText(got->StackTrace[0].Loc), text);
  }
  // End columns are exclusive: 5 to 6 covers one byte and is written as "3:5", while 5 to 9 needs
  // the "3:5-9" form. A range over two lines takes the bracketed form.
  EXPECT_EQ(FrameRangeText(R("/a", 3, 5, 3, 6)), "/a:3:5");
  EXPECT_EQ(FrameRangeText(R("/a", 3, 5, 3, 9)), "/a:3:5-9");
  EXPECT_EQ(FrameRangeText(R("/a", 3, 5, 4, 2)), "/a:(3:5)-(4:2)");
  EXPECT_EQ(FrameRangeText(R("", 3, 5, 3, 9)), "3:5-9");
  EXPECT_EQ(FrameRangeText(Label("During manifestation")), "During manifestation");
}

TEST(FormatRuntimeError, ListsEveryFrameInLibraryOrder) {
  RuntimeError e{"boom\nsecond",
                 {{"function <f>", R("/ws/a.jsonnet", 1, 29, 1, 54)},
                  {"object <anonymous>", R("/ws/a.jsonnet", 2, 6, 2, 7)},
                  {"", Label("During manifestation")}}};
  // A frame without a name still gets its colon and space, which is why the last line ends in ":
  // ".
  EXPECT_EQ(formatRuntimeError(e),
            "RUNTIME ERROR: boom\nsecond\n"
            "    /ws/a.jsonnet:1:29-54: function <f>\n"
            "    /ws/a.jsonnet:2:6: object <anonymous>\n"
            "    During manifestation: \n");
  EXPECT_EQ(formatRuntimeError(RuntimeError{"x", {}}), "RUNTIME ERROR: x\n");
}

TEST(FormatRuntimeError, OtherErrorsAreTheirMessage) {
  // A plain error passes through as it is, with no prefix and no line feed added.
  EXPECT_EQ(formatRuntimeError(support::Error("STATIC ERROR: /a.jsonnet:1:1: unexpected end of file.")),
            "STATIC ERROR: /a.jsonnet:1:1: unexpected end of file.");
}

}  // namespace
}  // namespace quorvex::evaluation
