// Tokens, string values, numbers, operators and the fodder with its comment
// lines, as the lexer records them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "syntax/lexer.hpp"
#include "syntax/parse.hpp"
#include "tree_dump.hpp"
#include "syntax/range_text.hpp"

namespace quorvex::syntax {
namespace {

// "kind:text@L:C-E" per token, up to the end of the file.
std::vector<std::string> Lex(std::string_view text) {
  // Declared before the lexer, which is given a reference to it, so that it is destroyed after it.
  // The returned strings are copies and do not depend on either.
  Arena arena;
  Lexer lexer(text, arena);
  std::vector<std::string> out;
  // Ends only when Next reports the end of the file. That token is left out, so a text with
  // nothing but comments gives an empty list.
  for (;;) {
    Token t = lexer.Next();
    if (t.kind == TokenKind::kEndOfFile) break;
    // Takes the decoded value but the range of the source spelling: 'a\'b' yields a'b, three
    // characters, with the range 1-7 for the six that were written.
    out.push_back(std::string(t.value) + "@" + RangeText({"", t.begin, t.end}));
  }
  return out;
}

using Tokens = std::vector<std::string>;

struct LexCase {
  const char* text;
  // Values are given after decoding, so a string token appears here without its quotes and with
  // its escapes resolved.
  Tokens tokens;
};
void PrintTo(const LexCase& c, std::ostream* os) { *os << testing::CaseName(c.text); }


// Keeps no lexer or arena between cases; Lex creates both anew for each text.
class LexTest : public ::testing::TestWithParam<LexCase> {};

TEST_P(LexTest, TokensAndRanges) { EXPECT_EQ(Lex(GetParam().text), GetParam().tokens) << GetParam().text; }

// Operators are not simply the longest run of symbols: "=-" splits in two, while "+:::" stays
// whole. A number ends after a leading zero, so 01 is 0 at 3-4 and 1 at 4-5. Text blocks lose the
// indentation of their first non-blank line, so a line indented by four under one indented by two
// keeps two blanks. The form |||- also drops the final line break, and an empty line at the start
// is kept.
INSTANTIATE_TEST_SUITE_P(
    Tokens, LexTest,
    ::testing::Values(
        LexCase{"x=-1", {"x@1:1-2", "=@1:2-3", "-@1:3-4", "1@1:4-5"}},
        LexCase{"a!=!b", {"a@1:1-2", "!=@1:2-4", "!@1:4-5", "b@1:5-6"}},
        LexCase{"{a+::: 1}", {"{@1:1-2", "a@1:2-3", "+:::@1:3-7", "1@1:8-9", "}@1:9-10"}},
        LexCase{"a[::-1]", {"a@1:1-2", "[@1:2-3", "::@1:3-5", "-@1:5-6", "1@1:6-7", "]@1:7-8"}},
        LexCase{"1+/*c*/2", {"1@1:1-2", "+@1:2-3", "2@1:8-9"}},
        LexCase{"1//c\n+2", {"1@1:1-2", "+@2:1-2", "2@2:2-3"}},
        LexCase{"$.a", {"$@1:1-2", ".@1:2-3", "a@1:3-4"}},
        LexCase{"0 01 1.5e-3 2E+2 3e4", {"0@1:1-2", "0@1:3-4", "1@1:4-5", "1.5e-3@1:6-12", "2E+2@1:13-17", "3e4@1:18-21"}},
        LexCase{"importbin importstr import tailstrict", {"importbin@1:1-10", "importstr@1:11-20", "import@1:21-27", "tailstrict@1:28-38"}},
        LexCase{"'a\\'b' \"c\\\"d\"", {"a'b@1:1-7", "c\"d@1:8-14"}},
        LexCase{"'\\u00e9\\n\\t\\/'", {"é\n\t/@1:1-15"}},
        LexCase{"'\\uD83D\\uDE00'", {"😀@1:1-15"}},
        LexCase{"@'a''b' @\"c\"\"d\" @'\\n'", {"a'b@1:1-8", "c\"d@1:9-16", "\\n@1:17-22"}},
        LexCase{"'two\nlines' x", {"two\nlines@(1:1)-(2:7)", "x@2:8-9"}},
        LexCase{"|||\n  a\n    b\n\n  c\n|||", {"a\n  b\n\nc\n@(1:1)-(6:4)"}},
        LexCase{"|||-\n  a\n  b\n|||", {"a\nb@(1:1)-(4:4)"}},
        LexCase{"|||  \n\n\ta\n|||", {"\na\n@(1:1)-(4:4)"}},
        LexCase{"|||\r\n  a\r\n|||", {"a\r\n@(1:1)-(3:4)"}},
        LexCase{"x // comment at the end", {"x@1:1-2"}}));

struct LexErrorCase {
  const char* text;
  const char* error;  // range text and message
};
void PrintTo(const LexErrorCase& c, std::ostream* os) { *os << testing::CaseName(c.text); }


class LexErrorTest : public ::testing::TestWithParam<LexErrorCase> {};

// Lexical errors surface through the same two calls as grammar errors, so no lexer is driven
// directly here.
TEST_P(LexErrorTest, LocatedError) {
  auto r = ParseValid("e", GetParam().text);
  ASSERT_FALSE(r.has_value()) << GetParam().text;
  EXPECT_EQ(r.error().Text(), GetParam().error);
  // Any text has its tree, whose first error is the one ParseValid reports.
  const Tree any = Parse("e", GetParam().text);
  ASSERT_TRUE(any.Root());
  // Fatal, since the next line reads the first element.
  ASSERT_FALSE(any.Errors().empty());
  EXPECT_EQ(any.Errors().front().Text(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, LexErrorTest,
    ::testing::Values(
        LexErrorCase{"1.", "e:1:1 malformed number: end of file after the decimal point"},
        LexErrorCase{"1.x", "e:1:1 malformed number: 'x' after the decimal point"},
        LexErrorCase{"1e", "e:1:1 malformed number: end of file after the exponent marker"},
        LexErrorCase{"x + 1e+", "e:1:5 malformed number: end of file after the exponent sign"},
        LexErrorCase{"'abc", "e:1:1 unterminated string"},
        LexErrorCase{"\n  \"abc\\\"", "e:2:3 unterminated string"},
        LexErrorCase{"@'abc", "e:1:1 unterminated verbatim string"},
        LexErrorCase{"@x", "e:1:1 expected a quote after @ for a verbatim string, got 'x'"},
        LexErrorCase{"'\\q'", "e:1:1-5 unknown escape sequence \\q in string"},
        LexErrorCase{"'\\u12'", "e:1:1-7 truncated \\u escape in string"},
        LexErrorCase{"'\\u12G4'", "e:1:1-9 bad \\u escape in string: 'G' is not a hex digit"},
        LexErrorCase{"'\\uD83D'", "e:1:1-9 bad \\u escape in string: a surrogate must be followed by a \\u low surrogate"},
        LexErrorCase{"'\\uDE00\\uD83D'", "e:1:1-15 bad \\u escape in string: invalid surrogate pair"},
        LexErrorCase{"/* open", "e:1:1 unterminated comment: no closing */"},
        LexErrorCase{"||| x\n  a\n|||", "e:1:1 text block: ||| must be followed by a new line"},
        LexErrorCase{"|||\nno indent\n|||", "e:1:1 text block: the first line must be indented"},
        LexErrorCase{"|||\n  a", "e:1:1 text block: unexpected end of file, missing |||"},
        LexErrorCase{"|||\n  a\n", "e:3:1 text block: expected ||| to close the block"},
        LexErrorCase{"|||\n  a\n x", "e:3:2 text block: expected ||| to close the block"},
        LexErrorCase{"1 ` 2", "e:1:3 unexpected character '`'"},
        LexErrorCase{"\x01", "e:1:1 unexpected character byte 0x01"}));

// Fodder of the first token of a text, as "kind/blanks/indent[lines|...]".
std::vector<std::string> FodderOf(const Fodder& fodder) {
  std::vector<std::string> out;
  for (const FodderElement& e : fodder) {
    // Indexed by the numeric value of the kind, so the names must follow the order of the
    // enumerators, and a further kind needs an entry here.
    static const char* kKinds[] = {"end", "inter", "para"};
    // Comment lines are joined with "|", so an element without a comment ends in empty brackets.
    out.push_back(fmt::format("{}/{}/{}[{}]", kKinds[static_cast<int>(e.kind)], e.blanks, e.indent,
                              fmt::join(e.comment, "|")));
  }
  return out;
}

struct FodderCase {
  const char* text;  // the fodder before the token "x"
  std::vector<std::string> fodder;
};
void PrintTo(const FodderCase& c, std::ostream* os) { *os << testing::CaseName(c.text); }


class FodderTest : public ::testing::TestWithParam<FodderCase> {};

TEST_P(FodderTest, CommentLines) {
  // The prefix puts the fodder after an operator and the suffix gives it a token to belong to. The
  // prefix must hold no identifier, because the loop below stops at the first one.
  std::string text = std::string("1 + ") + GetParam().text + "x";
  Arena arena;
  Lexer lexer(text, arena);
  Token t;
  // Skips 1 and + to reach x. The test for the end of the file keeps the loop finite when a
  // comment without a line break swallows the x; the check after it then fails the case.
  do t = lexer.Next();
  while (t.kind != TokenKind::kIdentifier && t.kind != TokenKind::kEndOfFile);
  ASSERT_EQ(t.kind, TokenKind::kIdentifier);
  EXPECT_EQ(FodderOf(t.fodder), GetParam().fodder) << GetParam().text;
}

// The first line break ends the line and each further one counts as a blank, so three of them and
// a tab give end/2/8, with the tab counted as eight columns. Blanks and indent describe what
// follows an element: the empty line between "one" and "two" is counted in the entry of "one". A
// comment over several lines that starts within a line gets an end element before it, although the
// text has no line break there.
INSTANTIATE_TEST_SUITE_P(
    Fodder, FodderTest,
    ::testing::Values(
        FodderCase{"", {}},
        FodderCase{"  ", {}},
        FodderCase{"\n  ", {"end/0/2[]"}},
        FodderCase{"\n\n\n\t", {"end/2/8[]"}},
        // Line comments keep their marker, lose trailing blanks and CRs.
        FodderCase{"// trailing  \t\r\n", {"end/0/0[// trailing]"}},
        FodderCase{"\n# hash \n  ", {"end/0/0[]", "para/0/2[# hash]"}},
        FodderCase{"\n// one\n\n// two\n", {"end/0/0[]", "para/1/0[// one]", "para/0/0[// two]"}},
        // A block comment within a line is one line from /* to */.
        FodderCase{"/* a */ ", {"inter/0/0[/* a */]"}},
        FodderCase{"/* a */\n ", {"inter/0/0[/* a */]", "end/0/1[]"}},
        // Over several lines: one line per source line; later lines lose their
        // leading blanks and get one blank before a leading "*".
        FodderCase{"\n/**\n   * doc  \n   */\n", {"end/0/0[]", "para/0/0[/**| * doc| */]"}},
        FodderCase{"\n  /* a\n     b\n  */\n  ", {"end/0/2[]", "para/0/2[/* a|b| */]"}},
        FodderCase{"/* a\nb */", {"end/0/0[]", "para/0/0[/* a|b */]"}}));

// The comment before the brace belongs to the root node, while the one inside belongs to the name
// of the field. The line break after the brace comes first as an end element of its own.
TEST(Fodder, NodesKeepTheirOpeningFodder) {
  auto tree = ParseValid("f", "// doc\n{\n  // field doc\n  a: 1,\n}");
  ASSERT_TRUE(tree.has_value());
  const Node* root = tree->Root();
  EXPECT_EQ(FodderOf(root->OpeningFodder()), (std::vector<std::string>{"para/0/0[// doc]"}));
  const auto* obj = root->As<Object>();
  ASSERT_NE(obj, nullptr);
  // Has to hold before fields[0] is read, so it is fatal.
  ASSERT_EQ(obj->fields.size(), 1u);
  EXPECT_EQ(FodderOf(obj->fields[0].nameFodder), (std::vector<std::string>{"end/0/2[]", "para/0/2[// field doc]"}));
}

// Fodder is kept with the punctuation that follows it. The comment after a stands before a comma
// and goes to that parameter, while the one after b stands before the closing parenthesis and goes
// to the function.
TEST(Fodder, FunctionParamsAndArrayKeepTheirFodders) {
  auto tree = ParseValid("f", "[function(a /*: number */, b /*: string */) a, /* end */]");
  ASSERT_TRUE(tree.has_value());
  const auto* arr = tree->Root()->As<Array>();
  ASSERT_NE(arr, nullptr);
  // The array has a trailing comma, so the comment after it belongs to the closing bracket and not
  // to an element.
  EXPECT_EQ(FodderOf(arr->closeFodder), (std::vector<std::string>{"inter/0/0[/* end */]"}));
  const auto* fn = arr->elements[0]->As<Function>();
  ASSERT_NE(fn, nullptr);
  ASSERT_EQ(fn->params.size(), 2u);
  EXPECT_EQ(FodderOf(fn->params[0].commaFodder), (std::vector<std::string>{"inter/0/0[/*: number */]"}));
  EXPECT_EQ(FodderOf(fn->parenRightFodder), (std::vector<std::string>{"inter/0/0[/*: string */]"}));
  // No comma follows the last parameter, so its comma fodder stays empty and the comment is not
  // recorded twice.
  EXPECT_TRUE(fn->params[1].commaFodder.empty());
}

// A comment before the name and one between the name and "=" go to separate fields, so each can be
// put back in its own place.
TEST(Fodder, ParameterNameAndEqualsFodder) {
  auto tree = ParseValid("f", "function(/* n */ x /* e */ = 1) x");
  ASSERT_TRUE(tree.has_value());
  const auto* fn = tree->Root()->As<Function>();
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(FodderOf(fn->params[0].nameFodder), (std::vector<std::string>{"inter/0/0[/* n */]"}));
  EXPECT_EQ(FodderOf(fn->params[0].eqFodder), (std::vector<std::string>{"inter/0/0[/* e */]"}));
}

}  // namespace
}  // namespace quorvex::syntax
