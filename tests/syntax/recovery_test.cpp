// Texts that do not parse: their tree (Unparsed nodes where the text did not
// parse, the rest as the text reads without the broken piece) and every
// error, the first the one the strict parse reports. And bad input of any
// kind: a tree and errors, never a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "syntax/parse.hpp"
#include "syntax/parser.hpp"
#include "tree_dump.hpp"

namespace quorvex::syntax {
namespace {

// Feeds broken texts to the recovering parse and pins both the tree it still builds and the errors
// it lists, with the strict parse as the reference for the first error. Later tests turn this
// round: on valid text, or on the valid part of a broken one, recovery must change nothing. The
// last tests use generated input, where no exact tree is known, and check what must hold for any
// text: there is a root, the errors stay within their bound and a recursive walk gets through.
// Their random generators have fixed seeds, so a failure comes back on the next run.
struct RecoveryCase {
  const char* name;
  const char* text;
  // Written without ranges, to show structure alone. An (unparsed) node keeps the pieces that
  // could still be read: [1 2 3] becomes one element, (unparsed 1 2 3), while a value that is
  // missing altogether gives an empty (unparsed).
  const char* tree;                 // Dump of the root
  // In the order of reporting, which need not be the order in the text: for the call left open at
  // the end, the end of file at 1:31 comes before the parenthesis at 1:21.
  std::vector<const char*> errors;  // every error's text, in order
};
// Prints the case's name in place of the struct's bytes when GoogleTest describes a parameter.
void PrintTo(const RecoveryCase& c, std::ostream* os) { *os << c.name; }

class RecoveryTest : public ::testing::TestWithParam<RecoveryCase> {};

TEST_P(RecoveryTest, TreeAndErrors) {
  const RecoveryCase& c = GetParam();
  const Tree tree = Parse("x.jsonnet", c.text);
  // The recovering parse returns a tree rather than an error, so a missing root is the one failure
  // to stop for before the dump reads it.
  ASSERT_TRUE(tree.Root());
  EXPECT_EQ(testing::Dump(tree.Root()), c.tree);
  std::vector<std::string> errors;
  for (const StaticError& e : tree.Errors()) errors.push_back(e.Text());
  // The expected texts are turned into strings first, because comparing const char* elements would
  // compare addresses and not characters.
  EXPECT_EQ(errors, std::vector<std::string>(c.errors.begin(), c.errors.end()));
  // The text must be one that the strict parse rejects; a row that became valid would no longer
  // test recovery and fails here.
  auto strict = ParseValid("x.jsonnet", c.text);
  ASSERT_FALSE(strict.has_value());
  // Calling front() on an empty vector is undefined, so the test stops here if no error was
  // reported.
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.front(), strict.error().Text()) << "the first error is the strict parse's";
}

// Several rows turn on indentation. In the less indented field case, x stands at column 5 and b at
// column 3, the column of the outer a, so the inner object is closed before b. The first error
// still tells how the strict parse read on: it took the last brace for the inner object and met
// the end of file at 5:2. The errors after it describe the repair: the brace at 2:6 that was left
// open, and the b at 4:3 where it was closed.
INSTANTIATE_TEST_SUITE_P(
    Broken, RecoveryTest,
    ::testing::Values(
        RecoveryCase{"operand missing before a comma", "{a: 1 +,\n b: 2}",
                     R"({local $=self, "a": (+ 1 (unparsed)), "b": 2})", {"x.jsonnet:1:8-9 unexpected \",\""}},
        RecoveryCase{"call left open at the end",
                     "local f(a, b) = a; f(1, 'x' + ",
                     R"((local f=(function (a b) a) (apply f [1 (+ "x" (unparsed))])))",
                     {"x.jsonnet:1:31 unexpected end of file", "x.jsonnet:1:21-22 \"(\" is not closed"}},
        RecoveryCase{"call closed where the next field begins",
                     "local f(a) = a;\n{\n  a: f(1,\n  b: 2,\n}",
                     R"((local f=(function (a) a) {local $=self, "a": (apply f [1]), "b": 2}))",
                     {"x.jsonnet:4:4-5 expected \",\" before the next argument but got operator \":\"",
                      "x.jsonnet:3:7-8 \"(\" is not closed",
                      "x.jsonnet:4:3-4 expected \")\" to close \"(\" but got identifier b"}},
        RecoveryCase{"call closed where a method field begins",
                     "local f(a) = a;\n{\n a: f(1,\n b(x):: x,\n}",
                     R"((local f=(function (a) a) {local $=self, "a": (apply f [1]), "b":: (function (x) x)}))",
                     {"x.jsonnet:4:6-8 expected \",\" before the next argument but got operator \"::\"",
                      "x.jsonnet:3:6-7 \"(\" is not closed",
                      "x.jsonnet:4:2-3 expected \")\" to close \"(\" but got identifier b"}},
        RecoveryCase{"object closed where a less indented field begins", "{\n  a: {\n    x: 1,\n  b: 2,\n}",
                     R"({local $=self, "a": {"x": 1}, "b": 2})",
                     {"x.jsonnet:5:2 expected \",\" before the next object member but got end of file",
                      "x.jsonnet:2:6-7 \"{\" is not closed",
                      "x.jsonnet:4:3-4 expected \"}\" to close \"{\" but got identifier b"}},
        RecoveryCase{"array closed by the object's brace", "{a: [1, 2}", R"({local $=self, "a": [1 2]})",
                     {"x.jsonnet:1:10-11 expected \",\" before the next array element but got \"}\"",
                      "x.jsonnet:1:5-6 \"[\" is not closed"}},
        RecoveryCase{"a semicolon for a comma", "{a: 1; b: 2}", R"({local $=self, "a": 1, "b": 2})",
                     {"x.jsonnet:1:6-7 expected \",\" before the next object member but got \";\""}},
        RecoveryCase{"a comma too many", "{a: 1,, b: 2}", R"({local $=self, "a": 1, "b": 2})",
                     {"x.jsonnet:1:7-8 unexpected \",\" in an object"}},
        RecoveryCase{"a comma missing between fields on one line", "{ local x = 1, a: 1 b: x }",
                     R"({local x=1, local $=self, "a": 1, "b": x})",
                     {"x.jsonnet:1:21-22 expected \",\" before the next object member but got identifier b"}},
        RecoveryCase{"a field without its value", "{a: , b: 2}", R"({local $=self, "a": (unparsed), "b": 2})",
                     {"x.jsonnet:1:5-6 unexpected \",\""}},
        RecoveryCase{"what stands in a field's colon's place", "{a = 1, b: 2}",
                     R"({local $=self, "a": (unparsed 1), "b": 2})",
                     {"x.jsonnet:1:4-5 expected one of :, ::, :::, +:, +::, +::: after a field name but got operator \"=\""}},
        RecoveryCase{"a member that is none", "{a: 1, ) b: 2}", R"({local $=self, "a": 1, (unparsed): (unparsed), "b": 2})",
                     {"x.jsonnet:1:8-9 unexpected \")\" in an object",
                      "x.jsonnet:1:10-11 expected \",\" before the next object member but got identifier b"}},
        RecoveryCase{"a bind without its equals sign", "local x 1; x", "(local x=1 x)",
                     {"x.jsonnet:1:9-10 expected \"=\" after x but got number 1"}},
        RecoveryCase{"a semicolon missing between locals", "local a = 1\nlocal b = a;\nb", "(local a=1 (local b=a b))",
                     {"x.jsonnet:2:1-6 expected \",\" or \";\" after a local bind but got keyword local"}},
        RecoveryCase{"a semicolon missing before the object", "local a = 1\n{b: a}",
                     R"((local a=1 {local $=self, "b": a}))",
                     {"x.jsonnet:2:7 expected \",\" or \";\" after a local bind but got end of file",
                      "x.jsonnet:2:1-2 expected \",\" or \";\" after a local bind but got \"{\""}},
        RecoveryCase{"what follows a bind's value on its line", "local x = 1 2; x", "(local x=(unparsed 1 2) x)",
                     {"x.jsonnet:1:13-14 expected \",\" or \";\" after a local bind but got number 2"}},
        RecoveryCase{"elements on one line without commas", "[1 2 3]", "[(unparsed 1 2 3)]",
                     {"x.jsonnet:1:4-5 expected \",\" before the next array element but got number 2"}},
        RecoveryCase{"a string left open at its line's end", "{a: 'foo,\n b: 'bar'}",
                     R"({local $=self, "a": "foo,", "b": "bar"})",
                     {"x.jsonnet:2:6-9 expected \",\" before the next object member but got identifier bar",
                      "x.jsonnet:1:5 unterminated string",
                      "x.jsonnet:2:2-3 expected \",\" before the next object member but got identifier b"}},
        RecoveryCase{"a comment left open", "{a: 1 /* x", R"({local $=self, "a": 1})",
                     {"x.jsonnet:1:7 unterminated comment: no closing */", "x.jsonnet:1:1-2 \"{\" is not closed",
                      "x.jsonnet:1:11 expected \"}\" to close \"{\" but got end of file"}},
        RecoveryCase{"a bad escape kept as written", "{a: '\\q', b: 1}", R"({local $=self, "a": "\q", "b": 1})",
                     {"x.jsonnet:1:5-9 unknown escape sequence \\q in string"}},
        RecoveryCase{"a number that ends where it went wrong", "[1., 2]", "[1. 2]",
                     {"x.jsonnet:1:2 malformed number: ',' after the decimal point"}},
        RecoveryCase{"characters that begin no token", "[1, \x01\x02 2]", "[1 2]",
                     {"x.jsonnet:1:5 unexpected character byte 0x01"}},
        RecoveryCase{"a text block left open", "{a: |||\n  text\n", "{local $=self, \"a\": \"text\n\"}",
                     {"x.jsonnet:3:1 text block: expected ||| to close the block", "x.jsonnet:1:1-2 \"{\" is not closed"}},
        RecoveryCase{"a member to be named after a dot", "local o = {}; o.", "(local o={local $=self} (index o (unparsed)))",
                     {"x.jsonnet:1:17 expected identifier after \".\" but got end of file"}},
        RecoveryCase{"a dot typed above the code that follows", "local g = {};\nlocal x = g.a.\ng.b + 1",
                     R"((local g={local $=self} (local x=(index (index g "a") (unparsed)) (+ (index g "b") 1))))",
                     {"x.jsonnet:3:8 expected \",\" or \";\" after a local bind but got end of file",
                      "x.jsonnet:3:1-2 expected \",\" or \";\" after a local bind but got identifier g"}},
        RecoveryCase{"a member to be named after super", "{a: super.}", R"({local $=self, "a": (super-index (unparsed))})",
                     {"x.jsonnet:1:11-12 expected identifier after \"super.\" but got \"}\""}},
        RecoveryCase{"a comprehension without its array", "[x for x in]",
                     R"((apply (index $std "flatMap") [(function (x) [x]) (unparsed)]))",
                     {"x.jsonnet:1:12-13 unexpected \"]\""}},
        RecoveryCase{"an object comprehension of two fields", "{a: 1, b: 2 for x in []}",
                     R"((unparsed {local $=self, "a": 1, "b": 2} []))",
                     {"x.jsonnet:1:13-16 an object comprehension must have exactly one field"}},
        RecoveryCase{"what follows the document's expression", "{} ]", "{local $=self}",
                     {"x.jsonnet:1:4-5 unexpected \"]\" after the end of the expression"}},
        RecoveryCase{"an import of a computed path", "local x = 'a'; import x", "(local x=\"a\" (unparsed x))",
                     {"x.jsonnet:1:23-24 import needs a literal string, not a computed path"}},
        RecoveryCase{"then missing", "if 1 2", "(if 1 2 null)",
                     {"x.jsonnet:1:6-7 expected then after the condition of if but got number 2"}},
        RecoveryCase{"the semicolon of an assertion missing", "assert true 1", "(if true 1 (error \"Assertion failed\"))",
                     {"x.jsonnet:1:13-14 expected \";\" after the assertion but got number 1"}},
        RecoveryCase{"a function without its parameters", "local x = 1; function x",
                     "(local x=1 (function () x))",
                     {"x.jsonnet:1:23-24 expected \"(\" after function but got identifier x"}},
        RecoveryCase{"static errors after a syntax error", "{a: y, b: }",
                     R"({local $=self, "a": y, "b": (unparsed)})",
                     {"x.jsonnet:1:11-12 unexpected \"}\"", "x.jsonnet:1:5-6 unknown variable y"}},
        RecoveryCase{"names used only where the text did not parse are not checked", "[1 z, 2]",
                     "[(unparsed 1 z) 2]",
                     {"x.jsonnet:1:4-5 expected \",\" before the next array element but got identifier z"}}));

// A valid text has exactly the strict parse's tree and no error; a text that
// parses but fails the checks keeps its tree, with every such error.
TEST(RecoveryTest, ValidTextsAndChecksKeepTheStrictTree) {
  for (const char* text : {"local x = 1; {a: x, b: [x for x in [1]]}", "{a: 1}", "std.length([])"}) {
    const Tree tree = Parse("x.jsonnet", text);
    auto strict = ParseValid("x.jsonnet", text);
    // Guards the sample itself: were it not valid, there would be no strict tree to compare with.
    ASSERT_TRUE(strict.has_value());
    EXPECT_TRUE(tree.Errors().empty());
    // Dumped with ranges, so a node in the right place of the tree but with another extent fails
    // too.
    EXPECT_EQ(testing::Dump(tree.Root(), true), testing::Dump(strict->Root(), true));
  }
  // This text has sound syntax but two names that are bound nowhere. The self between them is
  // inside an object and gives no error.
  const Tree checked = Parse("x.jsonnet", "{a: x, b: self, c: y}");
  ASSERT_TRUE(checked.Root());
  // A failed check leaves no (unparsed) node: x and y stay in the tree as written.
  EXPECT_EQ(testing::Dump(checked.Root()), R"({local $=self, "a": x, "b": self, "c": y})");
  std::vector<std::string> errors;
  for (const StaticError& e : checked.Errors()) errors.push_back(e.Text());
  // Checking goes on after the first unknown name, so both are listed, in the order of the text.
  EXPECT_EQ(errors, (std::vector<std::string>{"x.jsonnet:1:5-6 unknown variable x", "x.jsonnet:1:20-21 unknown variable y"}));
}

// Where the text is valid, the recovering parse reads it as the strict one:
// a call whose arguments begin lines left of its own is not closed early.
TEST(RecoveryTest, ValidPiecesOfABrokenTextReadAsAlone) {
  // The first argument starts at column 1, left of the field x at column 3, and the second stands
  // right at column 3. A recovery that went by columns alone would close the call before either of
  // them.
  const char* valid = "local f(a, b) = a;\n{\n  x: f(\nlocal y = 1; y,\n  2),\n}";
  auto strict = ParseValid("x.jsonnet", valid);
  // Makes sure that the text is valid before its broken version is built from it.
  ASSERT_TRUE(strict.has_value());
  // The text ends in its closing brace with no line break after it, so cutting one character
  // removes just that brace. The field z without a value is then added and the object closed
  // again, which leaves z as the broken part.
  const std::string broken = std::string(valid).substr(0, std::string(valid).size() - 1) + "  z: ,\n}";
  const Tree tree = Parse("x.jsonnet", broken);
  ASSERT_TRUE(tree.Root());
  // The call keeps both arguments, and z alone has an unparsed value.
  EXPECT_EQ(testing::Dump(tree.Root()),
            R"((local f=(function (a b) a) {local $=self, "x": (apply f [(local y=1 y) 2]), "z": (unparsed)}))");
}

// The Unparsed node of a missing expression stands where it was expected,
// over the blanks up to what follows on its line; a call left open ends
// where its line does.
TEST(RecoveryTest, PlacesOfWhatIsMissingAndLeftOpen) {
  const Tree tree = Parse("x.jsonnet", "{\n  a: f(1, \n  b: 2 + ,\n}");
  ASSERT_TRUE(tree.Root());
  EXPECT_EQ(testing::Dump(tree.Root(), true),
            R"({local $=self, "a"@x.jsonnet:2:3-11: (apply f@x.jsonnet:2:6-7 [1@x.jsonnet:2:8-9])@x.jsonnet:2:6-11, )"
            R"("b"@x.jsonnet:3:3-10: (+ 2@x.jsonnet:3:6-7 (unparsed)@x.jsonnet:3:9-10)@x.jsonnet:3:6-10}@x.jsonnet:(1:1)-(4:2))");
}

// Gives an empty string when n is zero or less.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Any bytes give a tree and at most kMaxSyntaxErrors errors; the tree stays
// within the height every recursive walk over it relies on (the walk below
// is one).
TEST(RecoveryTest, AnyBytesGiveATree) {
  // The long rows nest or chain tens of thousands of levels, which could exhaust the stack of a
  // parser or walk that recursed once for each without a bound. The row with zero bytes passes its
  // length, because a string built from a plain const char* ends at the first zero. With 999
  // quotes the count is odd, so one is left without a partner.
  std::vector<std::string> texts = {
      Repeat("(", 100000),
      Repeat("[", 100000),
      Repeat("{a:", 50000),
      Repeat("1 + ", 50000),
      Repeat("f(", 30000) + Repeat(")", 10),
      std::string("{a: \0\0\0, b: 1}", 15),
      "{a: '\xff\xfe', b: \xc3\x28}",
      Repeat("'", 999),
      Repeat("|||\n", 500),
      Repeat("local x = ", 20000),
      Repeat("/*", 1000),
      Repeat("}", 100000),
      "",
      " \n\t ",
  };
  // The generator's output for a seed is fixed by the standard, but the distributions are up to
  // the library, so the texts are the same on each run of one build and may differ between
  // standard libraries.
  std::mt19937 rng(7);
  // Mostly punctuation and the letters of keywords, drawn one character at a time, so that
  // brackets, quotes and comment signs turn up often.
  const std::string alphabet = "{}[]()',;:.=+-*/ \n\"|@$#xyz0123456789localifthenelsefunctionimportsuperself";
  for (int i = 0; i < 200; ++i) {
    std::string t;
    // Both bounds are included, so an empty text can come up.
    const int n = std::uniform_int_distribution<int>(0, 300)(rng);
    // The upper bound is included too, hence the minus one; size() itself would also draw the
    // string's terminating zero.
    for (int k = 0; k < n; ++k) t += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
    texts.push_back(t);
  }
  for (const std::string& t : texts) {
    // Labels failures with the start of the text, as some of these run to 200000 bytes. A text
    // shorter than 60 bytes is taken whole.
    SCOPED_TRACE(testing::CaseName(t.substr(0, 60)));
    const Tree tree = Parse("x.jsonnet", t);
    ASSERT_TRUE(tree.Root());
    EXPECT_LE(tree.Errors().size(), kMaxSyntaxErrors);
    int nodes = 0;
    testing::Walk(tree.Root(), [&](const Node*) { ++nodes; });
    // Holds for the empty text as well: its tree still has a node.
    EXPECT_GT(nodes, 0);
    // Checked in one direction only, since a random text may happen to be valid and then has no
    // error to show.
    if (!ParseValid("x.jsonnet", t)) EXPECT_FALSE(tree.Errors().empty());
  }
}

// Every prefix of a real text, and the text with random pieces deleted.
TEST(RecoveryTest, PrefixesAndDeletionsOfARealText) {
  const std::string text =
      "local lib = { greet(name):: 'hi ' + name, size: 3 };\n"
      "{\n"
      "  // A comment.\n"
      "  a: lib.greet('x'),\n"
      "  b: [x * 2 for x in std.range(1, lib.size) if x > 1],\n"
      "  c: { [k]: k for k in ['p', 'q'] },\n"
      "  d: |||\n"
      "    text\n"
      "  |||,\n"
      "  e(x, y=2):: if x then y else error 'no',\n"
      "  f: @'verbatim' + \"q\\u0041\" + self.a[1:2],\n"
      "  assert self.b != null : 'b',\n"
      "}\n";
  // Runs from the empty text up to and including the whole one. The cuts fall inside strings, the
  // comment, the text block and multi-character operators, where a token has begun but not ended.
  for (std::size_t n = 0; n <= text.size(); ++n) {
    const Tree tree = Parse("x.jsonnet", text.substr(0, n));
    ASSERT_TRUE(tree.Root()) << n;
  }
  std::mt19937 rng(11);
  for (int i = 0; i < 300; ++i) {
    // Each round starts from a fresh copy, so deletions do not add up.
    std::string t = text;
    const std::size_t at = std::uniform_int_distribution<std::size_t>(0, t.size() - 1)(rng);
    const std::size_t len = std::uniform_int_distribution<std::size_t>(1, 12)(rng);
    // The start is always inside the text, as erase requires, and a length that runs past the end
    // is cut short: 12 bytes from the third last remove three.
    t.erase(at, len);
    const Tree tree = Parse("x.jsonnet", t);
    // The message prints the damaged text itself, so a failure can be repeated without the
    // generator.
    ASSERT_TRUE(tree.Root()) << t;
  }
}

}  // namespace
}  // namespace quorvex::syntax
