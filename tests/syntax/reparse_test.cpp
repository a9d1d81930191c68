// Parsing a changed text again by its changed field: the tree must be exactly
// the whole parse's, and the partial path must step aside whenever it cannot
// be sure of that.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "syntax/parse.hpp"
#include "syntax/reparse.hpp"
#include "tree_dump.hpp"
#include "tree_exact.hpp"

namespace quorvex::syntax {
namespace {

// Parses a valid text, hands its tree and a changed text to the partial parse, and compares the
// outcome with a whole parse of the changed text. The partial parse may return nothing, which
// tells the caller to parse everything; when it does return a tree, tree and errors must equal the
// whole parse's. The tables pin which edits take which path, first over all kinds of edit and then
// over edits that break the text. The last tests look at what a returned tree shares with the
// earlier one, how a chain of edits leads back to the first whole parse, and nodes with very long
// text.
std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct ReparseCase {
  // Also becomes part of the GoogleTest test name, so it has to be unique in the list and made of
  // letters, digits and underscores.
  const char* name;
  // Has to pass the strict parse, since the partial parse starts from its tree.
  std::string before;
  // May be broken: the whole parse it is compared with recovers from errors.
  std::string after;
  // False demands that nothing is returned. An edit that newly takes the partial path therefore
  // fails its row too, even if the tree is right, and the row has to be changed on purpose.
  bool partial;  // the changed field alone is parsed again
};
void PrintTo(const ReparseCase& c, std::ostream* os) { *os << c.name; }

class ReparseTest : public ::testing::TestWithParam<ReparseCase> {};

// Each text holds the file name, the place and the message, so comparing these lists also compares
// where the errors lie and in which order they come.
std::vector<std::string> ErrorTexts(const Tree& t) {
  std::vector<std::string> out;
  for (const StaticError& e : t.Errors()) out.push_back(e.Text());
  return out;
}

TEST_P(ReparseTest, GivesTheWholeParsesTreeOrStepsAside) {
  const ReparseCase& c = GetParam();
  auto earlier = ParseValid("/ws/a.jsonnet", c.before);
  ASSERT_TRUE(earlier) << earlier.error().Text();
  // The recovering parse and not the strict one, because rows such as SyntaxError need a tree and
  // errors for a text that is not valid.
  const Tree whole = Parse("/ws/a.jsonnet", c.after);
  auto partial = Reparse(*earlier, std::make_shared<const std::string>(c.after));
  // An EXPECT, so that a tree returned against expectation is still compared below and the failure
  // shows whether it was at least right.
  EXPECT_EQ(partial.has_value(), c.partial);
  if (partial) {
    EXPECT_EQ(testing::ExactDump::Of(*partial), testing::ExactDump::Of(whole));
    EXPECT_EQ(ErrorTexts(*partial), ErrorTexts(whole));
    EXPECT_EQ(partial->Source(), c.after);
    EXPECT_EQ(partial->FileName(), "/ws/a.jsonnet");
    // The new tree remembers the file of the whole parse it was derived from, not its own text; a
    // later reparse starts from there.
    EXPECT_EQ(partial->BaseFile(), earlier->File());
  }
}

// One field to a line, with a comma after the last, the layout in which an edit stays inside one
// field. The value of a is at offset 7, so typing a 2 after it changes offset 8 and moves the rest
// by one byte.
const std::string kObject = "{\n  a: 1,\n  b: 'hi',\n}\n";

// What follows the changed field on its line decides many rows. In { a: 1, b: 2 } another member
// follows, and the whole text is parsed; in a: { x: 1 } } just braces follow, and the field is
// parsed alone. A changed field name goes to the whole parse, yet new fields typed between two
// others do not, unless one is computed or repeats a later name. In the nesting row the earlier
// text already has 480 parentheses and must parse; 30 brackets in the field bring at least 510
// open levels, which the field alone would not show.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReparseTest,
    ::testing::Values(
        ReparseCase{"DigitTyped", kObject, "{\n  a: 12,\n  b: 'hi',\n}\n", true},
        ReparseCase{"InsideAString", kObject, "{\n  a: 1,\n  b: 'hix',\n}\n", true},
        ReparseCase{"CharDeleted", kObject, "{\n  a: 1,\n  b: 'h',\n}\n", true},
        ReparseCase{"NestedObject", "{\n  a: {\n    x: 'hi',\n    y: 2,\n  },\n  b: 3,\n}\n",
                    "{\n  a: {\n    x: 'hip',\n    y: 2,\n  },\n  b: 3,\n}\n", true},
        ReparseCase{"UnderLocals", "local u = 1;\nlocal v = 2;\n{\n  a: u + v,\n  b: 2,\n}\n",
                    "local u = 1;\nlocal v = 2;\n{\n  a: u + v + u,\n  b: 2,\n}\n", true},
        ReparseCase{"ObjectLocalsInScope", "{\n  local k = 1,\n  a: k,\n  b: $.a,\n}\n",
                    "{\n  local k = 1,\n  a: k * k,\n  b: $.a,\n}\n", true},
        // Members after the change keep their places in the new text.
        ReparseCase{"ObjectLocalAfterTheField", "{\n  a: 1,\n  local k = 2,\n  b: k,\n}\n",
                    "{\n  a: 1234,\n  local k = 2,\n  b: k,\n}\n", true},
        ReparseCase{"TextShorterAfterTheChange", "{\n  a: 'long',\n  local k = 2,\n  b: k,\n}\n",
                    "{\n  a: 'l',\n  local k = 2,\n  b: k,\n}\n", true},
        ReparseCase{"SelfAndSuper", "{\n  a: self.b,\n  b: 1,\n}\n", "{\n  a: self.b + super.c,\n  b: 1,\n}\n", true},
        ReparseCase{"MethodBody", "{\n  f(x):: x + 1,\n}\n", "{\n  f(x):: x + 10,\n}\n", true},
        ReparseCase{"QuotedNameKeepsItsFodder", "{\n  // doc\n  'a b': 1,\n}\n", "{\n  // doc\n  'a b': 2,\n}\n", true},
        ReparseCase{"CommentInsideTheField", "{\n  a: [\n    // one\n    1,\n  ],\n}\n",
                    "{\n  a: [\n    // one!\n    1,\n  ],\n}\n", true},
        ReparseCase{"TextBlock", "{\n  a: |||\n    text\n  |||,\n}\n", "{\n  a: |||\n    texts\n  |||,\n}\n", true},
        ReparseCase{"LastFieldWithoutComma", "{\n  a: 1,\n  b: 2\n}\n", "{\n  a: 1,\n  b: 23\n}\n", true},
        ReparseCase{"ObjectClosesOnTheSameLine", "{\n  a: { x: 1 } }\n", "{\n  a: { x: 12 } }\n", true},
        ReparseCase{"InsideParenthesesOfTheRoot", "({\n  a: 1,\n})\n", "({\n  a: 2,\n})\n", true},
        // A local's value that is an object: its binds see each other.
        ReparseCase{"InALocalsObject", "local c = {\n  a: 1,\n  b: d,\n}, d = 2;\nc\n",
                    "local c = {\n  a: d + 1,\n  b: d,\n}, d = 2;\nc\n", true},
        ReparseCase{"InAFieldsLocalsObject",
                    "{\n  s: local cfg = {\n    port: 80,\n  };\n  cfg,\n}\n",
                    "{\n  s: local cfg = {\n    port: 8080,\n  };\n  cfg,\n}\n", true},
        ReparseCase{"LocalsBodyOnTheSameLine", "local c = {\n  a: 1 }; c\n", "local c = {\n  a: 12 }; c\n",
                    false},
        ReparseCase{"ABindAfterOnTheSameLine", "local c = {\n  a: 1 }, d = 2;\nc + d\n",
                    "local c = {\n  a: 12 }, d = 2;\nc + d\n", false},
        ReparseCase{"InAFunctionLocal", "local f(x) = {\n  a: x,\n};\nf(1)\n",
                    "local f(x) = {\n  a: x + 1,\n};\nf(1)\n", false},
        // What the partial path leaves to the whole parse.
        ReparseCase{"NameChanged", kObject, "{\n  ab: 1,\n  b: 'hi',\n}\n", false},
        ReparseCase{"NameNowADuplicate", kObject, "{\n  b: 1,\n  b: 'hi',\n}\n", false},
        // Line breaks typed or deleted move every line after them.
        ReparseCase{"LineBreakTyped", kObject, "{\n  a: 1\n,\n  b: 'hi',\n}\n", true},
        ReparseCase{"LineBreakInANestedObject", "{\n  a: {\n    x: 1,\n    y: 2,\n  },\n  b: self.a,\n}\n",
                    "{\n  a: {\n    x: 1,\n\n    y: 2,\n  },\n  b: self.a,\n}\n", true},
        ReparseCase{"LinesPasted", "// head\n{\n  a: [\n    1,\n  ],\n  // b's\n  b: 2,\n}\n// tail\n",
                    "// head\n{\n  a: [\n    1,\n    // two\n    2,\n    3,\n  ],\n  // b's\n  b: 2,\n}\n// tail\n", true},
        ReparseCase{"LinesDeleted", "{\n  a: [\n    1,\n    // two\n    2,\n  ],\n  // b's\n  b: 2,\n}\n// tail\n",
                    "{\n  a: [\n    1,\n  ],\n  // b's\n  b: 2,\n}\n// tail\n", true},
        ReparseCase{"LineBreakDeleted", "{\n  a: 1 +\n    2,\n  b: 'hi',\n}\n", "{\n  a: 1 +    2,\n  b: 'hi',\n}\n", true},
        // A line break before a `}` is that object's fodder: its copy would keep the old.
        ReparseCase{"LineBreakBeforeTheBrace", "{\n  a: 1,\n  b: { x: 1 },\n}\n", "{\n  a: 1,\n  b: { x: 1\n },\n}\n",
                    false},
        ReparseCase{"LineBreakBeforeTheLastFieldsBrace", "{\n  a: { x: 1 },\n  b: 2 }\n", "{\n  a: { x: 1 },\n  b: 2\n }\n",
                    false},
        ReparseCase{"LineBreakBeforeAMemberOnTheLine", "{\n  a: { x: 1 }, b: 2,\n}\n",
                    "{\n  a: { x:\n 1 }, b: 2,\n}\n", false},
        // Between two fields: the second's fodder is read again.
        ReparseCase{"LineBreakBeforeTheField", kObject, "{\n  a: 1,\n\n  b: 'hi',\n}\n", true},
        ReparseCase{"BlankLineDeleted", "{\n  a: 1,\n\n  b: 'hi',\n}\n", kObject, true},
        ReparseCase{"IndentationOfTheField", kObject, "{\n  a: 1,\n    b: 'hi',\n}\n", true},
        ReparseCase{"CommentTypedAboveTheField", "// head\n{\n  a: 1,\n  // b's\n  b: 'hi',\n}\n// tail\n",
                    "// head\n{\n  a: 1,\n  // b's doc\n  // more\n  b: 'hi',\n}\n// tail\n", true},
        ReparseCase{"BeforeTheFirstField", "local u = 1;\n{\n  a: u,\n}\n", "local u = 1;\n{\n\n  // a\n  a: u,\n}\n",
                    true},
        ReparseCase{"BetweenFieldsOfANestedObject", "{\n  o: {\n    a: 1,\n    b: 2,\n  },\n}\n",
                    "{\n  o: {\n    a: 1,\n\n    b: 2,\n  },\n}\n", true},
        ReparseCase{"CommaDeleted", kObject, "{\n  a: 1\n  b: 'hi',\n}\n", false},
        ReparseCase{"ANewFieldBetween", kObject, "{\n  a: 1,\n  c: 3,\n  b: 'hi',\n}\n", true},
        ReparseCase{"NewFieldsBeforeTheFirst", kObject, "{\n  // new\n  x: [1, 2],\n  'y z': self.x,\n  a: 1,\n  b: 'hi',\n}\n",
                    true},
        ReparseCase{"ANewComputedField", kObject, "{\n  a: 1,\n  ['c']: 3,\n  b: 'hi',\n}\n", false},
        ReparseCase{"ANewAssert", kObject, "{\n  a: 1,\n  assert true,\n  b: 'hi',\n}\n", false},
        ReparseCase{"ANewNameRepeatedLater", kObject, "{\n  a: 1,\n  b: 3,\n  b: 'hi',\n}\n", false},
        ReparseCase{"BeforeAQuotedName", "{\n  a: 1,\n  'b': 2,\n}\n", "{\n  a: 1,\n\n  'b': 2,\n}\n", false},
        ReparseCase{"AnObjectLocalBetween", "{\n  a: 1,\n  local k = 2,\n  b: k,\n}\n",
                    "{\n  a: 1,\n  local k = 2,\n\n  b: k,\n}\n", false},
        ReparseCase{"BlockCommentBecomesCode", "{\n  a: 1,\n  /* x: 2, */\n  b: 2,\n}\n",
                    "{\n  a: 1,\n  /* x: 2, *\n  b: 2,\n}\n", false},
        // Before the first token: the root's opening fodder is read again.
        ReparseCase{"BlankBeforeTheFirstToken", "// head\nlocal u = 1;\n{\n  a: u,\n}\n",
                    "// head\n local u = 1;\n{\n  a: u,\n}\n", true},
        ReparseCase{"LineBreaksAboveAnObject", kObject, "\n\n" + kObject, true},
        ReparseCase{"CommentTypedAboveTheDocument", "\n" + kObject, "// doc\n# more\n" + kObject, true},
        ReparseCase{"InsideTheHeadComment", "// head\nlocal u = 1;\nu\n", "// heads\nlocal u = 1;\nu\n", true},
        ReparseCase{"HeadLinesDeleted", "// one\n\n// two\n" + kObject, "// two\n" + kObject, true},
        ReparseCase{"BlockCommentOpenedAbove", kObject, "/* " + kObject, false},
        ReparseCase{"BlockCommentClosedInside", "{\n  a: 1, /* c */\n}\n", "/*{\n  a: 1, /* c */\n}\n", false},
        ReparseCase{"LetterBeforeLocal", "local u = 1;\nu\n", "xlocal u = 1;\nu\n", false},
        ReparseCase{"TokenTypedAbove", kObject, "x\n" + kObject, false},
        ReparseCase{"AboveAnArray", "[\n  1,\n]\n", " [\n  1,\n]\n", false},
        ReparseCase{"AboveParentheses", "({\n  a: 1,\n})\n", " ({\n  a: 1,\n})\n", false},
        ReparseCase{"UnknownVariable", kObject, "{\n  a: q,\n  b: 'hi',\n}\n", true},
        ReparseCase{"SyntaxError", kObject, "{\n  a: 1 +,\n  b: 'hi',\n}\n", true},
        ReparseCase{"OneLineObject", "{ a: 1, b: 2 }\n", "{ a: 12, b: 2 }\n", false},
        ReparseCase{"MemberAfterOnTheLineOfANestedChange", "{\n  a: { x: 1 }, b: 2,\n}\n",
                    "{\n  a: { x: 12 }, b: 2,\n}\n", false},
        ReparseCase{"InALocalsValue", "local u = 1;\n{\n  a: u,\n}\n", "local u = 12;\n{\n  a: u,\n}\n", false},
        ReparseCase{"ComputedName", "{\n  ['a']: 1,\n}\n", "{\n  ['a']: 2,\n}\n", false},
        ReparseCase{"NotAnObject", "[\n  1,\n  2,\n]\n", "[\n  1,\n  23,\n]\n", false},
        ReparseCase{"BlankAfterTheValue", kObject, "{\n  a: 1 ,\n  b: 'hi',\n}\n", true},
        ReparseCase{"BlanksBeforeTheBrace", "{\n  a: { x: 1},\n}\n", "{\n  a: { x: 1  },\n}\n", true},
        ReparseCase{"CommentAfterTheValue", kObject, "{\n  a: 1 /**/,\n  b: 'hi',\n}\n", false},
        // Past the inner field's end: the field holding the object is parsed again.
        ReparseCase{"CommentBeforeTheBrace", "{\n  a: { x: 1 },\n}\n", "{\n  a: { x: 1 /**/ },\n}\n", true},
        ReparseCase{"ValueNowSwallowsTheComma", kObject, "{\n  a: 1 + (,\n  b: 'hi',\n}\n", true},
        // Nesting counted from the parentheses above the field: the whole
        // parse fails here, so must the partial one.
        ReparseCase{"NestingLimitAboveTheField", Repeat("(", 480) + "{\n  a: 1,\n}" + Repeat(")", 480) + "\n",
                    Repeat("(", 480) + "{\n  a: " + Repeat("[", 30) + "1" + Repeat("]", 30) + ",\n}" +
                        Repeat(")", 480) + "\n",
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

// A field that fails to parse or check is parsed again alone, recovering
// as the whole parse does, when the rest of the text is valid: the tree and
// the errors are exactly the whole parse's. Where the field's recovery
// reaches past it, or the limits only bound the field's nesting, the whole
// text is parsed.
TEST(ReparseTest, AFieldThatBreaksGivesTheWholeParsesTreeAndErrors) {
  // Local to this test, which loops over its rows instead of making one test of each, so names
  // here serve as trace labels and nothing more.
  struct Case {
    const char* name;
    std::string before;
    std::string after;
    // Tells whether the partial parse must return a tree although the new text is broken; false
    // means that it must return nothing.
    bool partial;
  };
  // Deleting the b of ab makes a second a, so an edit of one letter turns a valid object into one
  // with a repeated name.
  const std::string twoFields = "{\n  a: 1,\n  ab: 2,\n}\n";
  // The rows come in near pairs that mark the border. An open parenthesis that swallows the comma
  // is still handled alone, while a string left open, which ends in the next field, is not. A new
  // field that repeats the name of an earlier field is handled alone, while one that repeats the
  // name of a later field is not.
  const Case cases[] = {
      {"SyntaxErrorInTheValue", kObject, "{\n  a: 1 +,\n  b: 'hi',\n}\n", true},
      {"ValueSwallowsTheComma", kObject, "{\n  a: 1 + (,\n  b: 'hi',\n}\n", true},
      // The string ends in the next field: the error lies past this one.
      // The string ends in the next field: the recovery reaches past this one.
      {"StringLeftOpen", kObject, "{\n  a: 'x,\n  b: 'hi',\n}\n", false},
      {"CallLeftOpenBeforeTheNextField", kObject, "{\n  a: f(1,\n  b: 'hi',\n}\n", true},
      {"MemberToBeNamed", kObject, "{\n  a: std.,\n  b: 'hi',\n}\n", true},
      {"UnknownVariable", kObject, "{\n  a: q,\n  b: 'hi',\n}\n", true},
      {"SelfInAFunctionOfTheField", kObject, "{\n  a: function() super.x + q,\n  b: 'hi',\n}\n", true},
      {"AnEarlierNameRepeated", twoFields, "{\n  a: 1,\n  a: 2,\n}\n", false},
      {"AnEarlierNameRepeatedThenAnError", twoFields, "{\n  a: 1,\n  a: 2 +,\n}\n", false},
      {"ALaterNameRepeatedAfterAnError", "{\n  ab: 1,\n  a: 2,\n}\n", "{\n  a: 1 +,\n  a: 2,\n}\n", false},
      {"ALaterNameRepeated", "{\n  ab: 1,\n  a: 2,\n}\n", "{\n  a: 1,\n  a: 2,\n}\n", false},
      {"NoCommaAfterTheValue", kObject, "{\n  a: 1 2,\n  b: 'hi',\n}\n", false},
      // Typed between two fields.
      {"ANameAlone", kObject, "{\n  a: 1,\n  c\n  b: 'hi',\n}\n", true},
      {"ANewFieldWithoutItsComma", kObject, "{\n  a: 1,\n  c: 3\n  b: 'hi',\n}\n", true},
      {"ANewFieldsValueLeftOut", kObject, "{\n  a: 1,\n  c: ,\n  b: 'hi',\n}\n", true},
      {"ANewFieldNamedAsAnEarlierOne", kObject, "{\n  a: 1,\n  a: 3,\n  b: 'hi',\n}\n", true},
      {"ANewFieldNamedAsALaterOne", kObject, "{\n  a: 1,\n  b: 3,\n  b: 'hi',\n}\n", false},
      {"AnUnknownVariableInANewField", kObject, "{\n  a: 1,\n  c: q,\n  b: 'hi',\n}\n", true},
      {"ALocalKeyword", kObject, "{\n  a: 1,\n  local\n  b: 'hi',\n}\n", false},
      {"ANewFieldSwallowsTheNext", kObject, "{\n  a: 1,\n  c: 1 +\n  b: 'hi',\n}\n", true},
      {"NestingLimit", Repeat("(", 480) + "{\n  a: 1,\n}" + Repeat(")", 480) + "\n",
       Repeat("(", 480) + "{\n  a: " + Repeat("[", 30) + "1" + Repeat("]", 20) + ",\n}" + Repeat(")", 480) + "\n",
       false},
  };
  for (const Case& c : cases) {
    // Adds the row's name to a failure, which would otherwise give the same source line for each
    // row.
    SCOPED_TRACE(c.name);
    auto earlier = ParseValid("/ws/a.jsonnet", c.before);
    // An ASSERT leaves the whole test, so a row with an invalid earlier text also keeps the rows
    // after it from running.
    ASSERT_TRUE(earlier) << earlier.error().Text();
    // Keeps rows that parse out of this table; they would compare two empty error lists and show
    // nothing about recovery.
    ASSERT_FALSE(ParseValid("/ws/a.jsonnet", c.after)) << "the case's text parses";
    const Tree whole = Parse("/ws/a.jsonnet", c.after);
    auto partial = Reparse(*earlier, std::make_shared<const std::string>(c.after));
    EXPECT_EQ(partial.has_value(), c.partial);
    // Rows left to the whole parse end here, as there is no tree to dereference below.
    if (!partial) continue;
    EXPECT_EQ(testing::ExactDump::Of(*partial), testing::ExactDump::Of(whole));
    EXPECT_EQ(ErrorTexts(*partial), ErrorTexts(whole));
  }
}

TEST(ReparseTest, StartsFromTheWholeParseOfAChainOfEdits) {
  // The one whole parse in the chain; the trees made after it refer back to its file.
  auto first = ParseValid("/ws/a.jsonnet", "{\n  a: 1,\n  b: 2,\n}\n");
  ASSERT_TRUE(first);
  // Changes the value of a from 1 to 10, inside one field, so the partial parse applies.
  auto second = Reparse(*first, std::make_shared<const std::string>("{\n  a: 10,\n  b: 2,\n}\n"));
  ASSERT_TRUE(second);
  // The next edit is in another field: against the whole parse the two
  // changes lie in two fields, so the whole text is parsed.
  EXPECT_FALSE(Reparse(*second, std::make_shared<const std::string>("{\n  a: 10,\n  b: 20,\n}\n")));
  // In the same field: parsed again against the first tree.
  const std::string third = "{\n  a: 100,\n  b: 2,\n}\n";
  // The earlier tree passed in is the second, but the comparison is with the first text. There the
  // edit reads as 1 becoming 100, still inside a, so the intermediate 10 plays no part.
  auto again = Reparse(*second, std::make_shared<const std::string>(third));
  ASSERT_TRUE(again);
  // The base stays the first file however many edits follow, so the chain of trees does not grow
  // by a link with each of them.
  EXPECT_EQ(again->BaseFile(), first->File());
  // A value typed in two steps must give the same tree as a whole parse of the final text.
  EXPECT_EQ(testing::ExactDump::Of(*again), testing::ExactDump::Of(*ParseValid("/ws/a.jsonnet", third)));
}

TEST(ReparseTest, TheSameTextGivesTheWholeTree) {
  const std::string text = "{\n  a: 1,\n}\n";
  auto first = ParseValid("/ws/a.jsonnet", text);
  ASSERT_TRUE(first);
  // With no difference between the texts there is no field to parse, and the result is still a
  // tree and not the empty answer that asks for a whole parse.
  auto same = Reparse(*first, std::make_shared<const std::string>(text));
  ASSERT_TRUE(same);
  // Compares pointers: the earlier root itself is handed on, not a copy that looks alike.
  EXPECT_EQ(same->Root(), first->Root());
}

TEST(ReparseTest, UnchangedFieldsAreShared) {
  auto first = ParseValid("/ws/a.jsonnet", kObject);
  ASSERT_TRUE(first);
  // Changes b alone; a stands before the edit and keeps its text and its place.
  auto next = Reparse(*first, std::make_shared<const std::string>("{\n  a: 1,\n  b: 'hey',\n}\n"));
  ASSERT_TRUE(next);
  const auto* before = first->Root()->As<Object>();
  const auto* after = next->Root()->As<Object>();
  // Stops the test if either root is no object, before the fields are read through these pointers.
  ASSERT_TRUE(before && after);
  // Again a comparison of pointers. The body of a belongs to both trees, so changing such a node
  // in place through one tree would show in the other.
  EXPECT_EQ(before->fields[0].body, after->fields[0].body);
  // The body of b was parsed anew and must be another node; the earlier tree keeps its own.
  EXPECT_NE(before->fields[1].body, after->fields[1].body);
}

}  // namespace
// A node of 64 KB of text or more keeps its end apart from its own bytes: its
// extent and range stay whole, in the whole parse and in the object that a
// reparse copies.
TEST(ReparseTest, NodesOfMegabytesKeepTheirWholeExtent) {
  std::string text = "{\n  a: [\n";
  // Each item is 100008 bytes: four blanks, two quotes, 100000 letters, a comma and a line break.
  // A single string is thus already longer than 64 KB, as are the array and the object around it.
  const std::string item = "    '" + std::string(100000, 'x') + "',\n";
  // Twenty-five items make 2500200 bytes; with 9 bytes before them and 15 after, the text has
  // 2500224.
  for (int i = 0; i < 25; ++i) text += item;
  text += "  ],\n  b: 2,\n}\n";
  auto whole = ParseValid("/ws/big.jsonnet", text);
  ASSERT_TRUE(whole);
  const auto* object = whole->Root()->As<Object>();
  ASSERT_NE(object, nullptr);
  // The object starts at the first byte and ends before the final line break, which is not part of
  // it: 0 to 2500223.
  EXPECT_EQ(object->extent(), (Extent{0, static_cast<std::uint32_t>(text.size() - 1)}));
  // The filler holds no brackets, so both searches find the array's own. It runs from offset 7 to
  // 2500212, one past the closing bracket.
  EXPECT_EQ(object->fields[0].body->extent(), (Extent{static_cast<std::uint32_t>(text.find('[')),
                                                      static_cast<std::uint32_t>(text.find(']') + 1)}));
  std::string newer = text;
  // The 2 is three bytes after the b, and one character gives way to two, so the text grows by one
  // byte. The edit is in the small field after the array, which leaves the object as the long node
  // whose end has to move.
  newer.replace(newer.find("b: 2") + 3, 1, "23");
  auto partial = Reparse(*whole, std::make_shared<const std::string>(newer));
  ASSERT_TRUE(partial);
  // Makes sure that the root is a new object; otherwise the next check would not test a copied
  // one.
  EXPECT_NE(partial->Root(), whole->Root());
  // One more than before, 2500224, so the copy must take its end from the new text and not keep
  // the old one.
  EXPECT_EQ(partial->Root()->extent().end, newer.size() - 1);
  EXPECT_EQ(testing::ExactDump::Of(*partial), testing::ExactDump::Of(*ParseValid("/ws/big.jsonnet", newer)));
}

}  // namespace quorvex::syntax
