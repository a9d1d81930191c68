// What editing features read beside the node ranges: the range of each
// bind's and parameter's name, the punctuation after a point of the text
// (NextToken), and the lines of comments that stand alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/next_token.hpp"
#include "syntax/parse.hpp"
#include "syntax/range_text.hpp"
#include "tree_dump.hpp"

namespace quorvex::syntax {
namespace {

// The name ranges of every bind and parameter of a text, in pre-order, as
// range texts without the file name.
std::vector<std::string> NameRanges(const std::string& text) {
  auto tree = ParseValid("", text);
  EXPECT_TRUE(tree.has_value()) << tree.error().Text();
  std::vector<std::string> out;
  if (!tree) return out;
  auto add = [&](std::string_view name, const Node* owner, Extent e) {
    const Range r = owner->RangeOf(e);
    out.push_back(std::string(name) + "@" + RangeText(LocationRange{"", r.begin, r.end}));
  };
  for (const Node* n : testing::Nodes(tree->Root())) {
    if (const auto* l = n->As<Local>()) {
      for (const Bind& b : l->binds) add(b.name, n, b.nameExtent);
    } else if (const auto* o = n->As<Object>()) {
      for (const Bind& b : o->locals) add(b.name, n, b.nameExtent);
    } else if (const auto* f = n->As<Function>()) {
      for (const Param& p : f->params) add(p.name, n, p.nameExtent);
    }
  }
  return out;
}

TEST(NameRange, EveryKindOfBinding) {
  using V = std::vector<std::string>;
  EXPECT_EQ(NameRanges("local x = 1, yy = 2; x"), (V{"x@1:7-8", "yy@1:14-16"}));
  EXPECT_EQ(NameRanges("local f(a, b=1) = a; f"), (V{"f@1:7-8", "a@1:9-10", "b@1:12-13"}));
  // Object locals: the name, not the `local` member; "$" has none.
  EXPECT_EQ(NameRanges("{\n  local  h = 1,\n  a: h }"), (V{"h@2:10-11", "$@"}));
  EXPECT_EQ(NameRanges("function(p = 1) p"), (V{"p@1:10-11"}));
  EXPECT_EQ(NameRanges("[v for v in []]"), (V{"v@1:8-9"}));
  EXPECT_EQ(NameRanges("{[k]: 1 for k in []}"), (V{"k@1:13-14", "$@"}));
}

TEST(NextToken, PunctuationPastWhitespaceAndComments) {
  const std::string text = "local a = 1 /* , */ ,\n  // ; here\n  b = 2;\nb";
  // From the end of `1` (1:12): the comma after the block comment.
  auto t = NextToken(text, 11, {1, 12});
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->kind, TokenKind::kComma);
  EXPECT_EQ(t->begin, (Location{1, 21}));
  EXPECT_EQ(text.substr(t->beginOffset, t->endOffset - t->beginOffset), ",");
  // From the end of `2` on line 3: the semicolon, past nothing.
  const std::size_t two = text.find("2;");
  t = NextToken(text, two + 1, {3, 8});
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->kind, TokenKind::kSemicolon);
  EXPECT_EQ(t->begin, (Location{3, 8}));
  // The end of the text, and points that cannot be.
  t = NextToken(text, text.size(), {4, 2});
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->kind, TokenKind::kEndOfFile);
  EXPECT_FALSE(NextToken(text, text.size() + 1, {4, 3}).has_value());
  EXPECT_FALSE(NextToken(text, 0, {1, 5}).has_value());
  EXPECT_FALSE(NextToken("a /* open", 1, {1, 2}).has_value());
}

TEST(OwnLineComments, OnlyCommentsAloneOnTheirLine) {
  const std::string text =
      "// one\n"
      "# two\n"
      "{\n"
      "  a: 1,  // trailing\n"
      "    // five\n"
      "  b: '// not a comment',\n"
      "  /* block */ // seven\n"
      "  c: |||\n"
      "    // text\n"
      "  |||,\n"
      "}\n"
      "// twelve";
  auto tree = ParseValid("c", text);
  ASSERT_TRUE(tree.has_value()) << tree.error().Text();
  const auto lines = tree->OwnLineComments();
  EXPECT_EQ(std::vector<int>(lines.begin(), lines.end()), (std::vector<int>{1, 2, 5, 7, 12}));
}

}  // namespace
}  // namespace quorvex::syntax
