/*
 * Pins down how formatting options are read from settings texts and what the formatter makes of
 * Jsonnet texts under them. The helpers are called directly with tables of inputs, while the
 * formatting tests go through one shared Formatter, which returns either the new text or an error.
 * Those tests start from the same default options, and some then change fields, so the expected
 * text shows what the changed fields do.
 */
#include "evaluation/formatter.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quorvex::evaluation {
namespace {

// The options of the server's default settings.
FormatOptions DefaultOptions() {
  FormatOptions o;
  o.Indent = 2;
  o.MaxBlankLines = 2;
  o.Strings = StringStyle::kDouble;
  o.Comments = CommentStyle::kSlash;
  o.PrettyFieldNames = true;
  o.PadObjects = true;
  o.SortImports = true;
  o.ImplicitPlus = true;
  return o;
}

// A text picks a style when it equals the symbol exactly. Words such as "double", a doubled quote
// or a stray space, as in " '" and "// ", give kLeave.
TEST(FormatterOptions, StyleTextsMatchExactly) {
  struct {
    std::string text;
    StringStyle want;
  } strings[] = {{"\"", StringStyle::kDouble}, {"'", StringStyle::kSingle}, {"", StringStyle::kLeave},
                 {"single", StringStyle::kLeave}, {"double", StringStyle::kLeave}, {" '", StringStyle::kLeave},
                 {"''", StringStyle::kLeave}};
  for (const auto& c : strings) EXPECT_EQ(StringStyleFromText(c.text), c.want) << c.text;
  struct {
    std::string text;
    CommentStyle want;
  } comments[] = {{"#", CommentStyle::kHash}, {"//", CommentStyle::kSlash}, {"/*", CommentStyle::kLeave},
                  {"", CommentStyle::kLeave}, {"hash", CommentStyle::kLeave}, {"/", CommentStyle::kLeave},
                  {"// ", CommentStyle::kLeave}};
  for (const auto& c : comments) EXPECT_EQ(CommentStyleFromText(c.text), c.want) << c.text;
}

// The library's formatter runs in a worker process of the built binary.
support::Result<std::string> Format(const std::string& fileName, const std::string& text, const FormatOptions& o) {
  // Built at the first call and kept until the process ends, so the tests here share one Formatter
  // and it has to go on working after a call that failed.
  static Formatter formatter(QUORVEX_BINARY);
  return formatter.Format(fileName, text, o);
}

TEST(FormatterOptions, TabSizeReplacesOnlyAnIndentOfZeroOrLess) {
  struct {
    int indent;
    uint32_t tabSize;
    int want;
  } cases[] = {{0, 4, 4}, {3, 8, 3}, {0, 0, 0}, {-2, 8, 8}, {0, 4000000000u, 2147483647}};
  // 4000000000 does not fit in an int, so it is held at 2147483647 instead of turning negative.
  for (const auto& c : cases) {
    FormatOptions o;
    o.Indent = c.indent;
    EXPECT_EQ(WithTabSize(o, c.tabSize).Indent, c.want) << c.indent << " " << c.tabSize;
  }
}

TEST(Format, AppliesTheOptions) {
  // The four line ends after the brace make three blank lines: a limit of 2 keeps two of them, the
  // limit of 1 further down keeps one.
  const std::string text = "{\n\n\n\n  'a': \"x\", # note\n  b: [1,2],\n}\n";
  FormatOptions o = DefaultOptions();
  auto got = Format("/ws/a.jsonnet", text, o);
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(*got, "{\n\n\n  a: \"x\",  // note\n  b: [1, 2],\n}\n");

  o.Indent = 4;
  o.Strings = StringStyle::kLeave;
  o.Comments = CommentStyle::kHash;
  o.PadArrays = true;
  o.PrettyFieldNames = false;
  o.MaxBlankLines = 1;
  got = Format("/ws/a.jsonnet", text, o);
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(*got, "{\n\n    'a': \"x\",  # note\n    b: [ 1, 2 ],\n}\n");
}

// Both values of the option give the same text: the plus before an object literal goes away even
// when it is false.
TEST(Format, ImplicitPlusIsAlwaysWrittenImplicitly) {
  for (bool implicitPlus : {true, false}) {
    FormatOptions o = DefaultOptions();
    o.ImplicitPlus = implicitPlus;
    auto got = Format("/ws/a.jsonnet", "local a = {}; a + { b: 1 }\n", o);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, "local a = {}; a { b: 1 }\n");
  }
}

TEST(Format, ErrorsInsteadOfText) {
  const FormatOptions o = DefaultOptions();
  auto bad = Format("/ws/a.jsonnet", "{ a: ", o);
  ASSERT_FALSE(bad);
  EXPECT_THAT(bad.error().message, ::testing::StartsWith("STATIC ERROR: /ws/a.jsonnet:"));
  // A negative indent and one just above kMaxIndent give an error, while kMaxIndent itself is
  // still accepted.
  for (int indent : {-1, kMaxIndent + 1}) {
    FormatOptions wide = o;
    wide.Indent = indent;
    EXPECT_FALSE(Format("/ws/a.jsonnet", "{ a: { b: 1 } }", wide)) << indent;
  }
  FormatOptions widest = o;
  widest.Indent = kMaxIndent;
  EXPECT_TRUE(Format("/ws/a.jsonnet", "{ a: { b: 1 } }", widest));
}

// The line is the number of line feeds plus one, counted from 0: "a\nb\nc" and "a\nb\n" both have
// two and give 3. An edit that ends there covers the whole text.
TEST(WholeDocumentEnd, OneLinePastTheLastLine) {
  EXPECT_EQ(WholeDocumentEnd(""), (DocumentEnd{1, 0}));
  EXPECT_EQ(WholeDocumentEnd("a\nb\nc"), (DocumentEnd{3, 0}));
  EXPECT_EQ(WholeDocumentEnd("a\nb\n"), (DocumentEnd{3, 0}));
  EXPECT_EQ(WholeDocumentEnd("a\r\nb\r\n"), (DocumentEnd{3, 0}));
}


// An ordinary 8 MiB stack overflows in the library at a few thousand levels.
TEST(Format, DeeplyNestedTextsDoNotOverflowTheStack) {
  const int depth = 20000;
  const std::string text = std::string(depth, '[') + std::string(depth, ']');
  auto got = Format("/ws/a.jsonnet", text, DefaultOptions());
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, text + "\n");
}

}  // namespace
}  // namespace quorvex::evaluation
