// Syntax errors and static checks: one located error, and no tree.
#include <gtest/gtest.h>

#include "syntax/parse.hpp"
#include "tree_dump.hpp"

namespace quorvex::syntax {
namespace {

// Runs each text through both parse entry points and compares the outcome with one expected
// string. ParseValid gives either a tree or a single error, while Parse gives a tree for any text
// with a list of errors beside it. The shared test body splits on whether the expected string is
// empty: accepted texts must produce equal dumps from both calls, and rejected ones the same first
// error text. Two tables feed it, one centred on names, scopes and repetition, the other on
// grammar. Cases share no state, since each builds its own trees.
struct CheckCase {
  // Both members point at string literals, so the copies of a case that the test framework keeps
  // stay valid for the whole run.
  const char* text;
  const char* error;  // "" when the text must be accepted
};
// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// CheckCase. Without it a failing case would be shown as the raw bytes of two pointers.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << testing::CaseName(c.text); }


// Holds no data; it fixes the parameter type so that the Static and Syntax tables can run through
// the same test body.
class CheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckTest, Verdict) {
  const CheckCase& c = GetParam();
  // The file name given here is the prefix of every non-empty expectation in both tables, so the
  // two have to change together.
  auto r = ParseValid("c.jsonnet", c.text);
  // Any text has its tree, whose first error is the one ParseValid reports.
  const Tree any = Parse("c.jsonnet", c.text);
  // Applies to rejected texts as well, down to the empty text in the Syntax table. It is fatal
  // because the accepting branch passes this root on to Dump.
  ASSERT_TRUE(any.Root()) << c.text;
  // The expected string alone picks the branch. It must not be null, since a std::string is built
  // from it.
  if (std::string(c.error).empty()) {
    // The message reads error() only when there is no value, because only then is there an error
    // to read.
    EXPECT_TRUE(r.has_value()) << c.text << ": " << (r ? "" : r.error().Text());
    EXPECT_TRUE(any.Errors().empty()) << c.text;
    // The check on r above is not fatal, so r may still hold no tree here and has to be tested
    // again before it is dereferenced.
    if (r) EXPECT_EQ(testing::Dump(any.Root(), true), testing::Dump(r->Root(), true)) << c.text;
  } else {
    // Fatal, because the next line calls error(), which needs a result without a value.
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().Text(), c.error) << c.text;
    // Fatal, because front() on an empty list is undefined.
    ASSERT_FALSE(any.Errors().empty()) << c.text;
    // Only the first error is compared; Parse may list further ones after it without failing the
    // case.
    EXPECT_EQ(any.Errors().front().Text(), c.error) << c.text;
  }
}

// Columns start at 1 and the end is exclusive: in "local x = 1; y" the y is the 14th character,
// hence 14-15. A repeated name is reported at its later occurrence, and a quoted one with its
// quotes, so 'a' gives 8-11. A for clause sees the variables of earlier clauses only, which is why
// [x] passes in a second clause and [y] fails in a first one. Computed names stay out of the
// duplicate check, even a literal ['a'] beside a.
INSTANTIATE_TEST_SUITE_P(
    Static, CheckTest,
    ::testing::Values(
        CheckCase{"x", "c.jsonnet:1:1-2 unknown variable x"},
        CheckCase{"local x = 1; y", "c.jsonnet:1:14-15 unknown variable y"},
        CheckCase{"local x = x; x", ""},
        CheckCase{"local x = y, y = x; x", ""},
        CheckCase{"std.length([])", ""},
        CheckCase{"$std", "c.jsonnet:1:2-5 unexpected identifier std after the end of the expression"},
        CheckCase{"local std = {}; std", ""},
        CheckCase{"function(x, y = x) y", ""},
        CheckCase{"function(x = y, y = 1) x", ""},
        CheckCase{"[x for x in [1] for y in [x]]", ""},
        CheckCase{"[y for x in [y] for y in [1]]", "c.jsonnet:1:14-15 unknown variable y"},
        CheckCase{"[x for x in [x]]", "c.jsonnet:1:14-15 unknown variable x"},
        CheckCase{"self", "c.jsonnet:1:1-5 self used outside of an object"},
        CheckCase{"[self for x in [1]]", "c.jsonnet:1:2-6 self used outside of an object"},
        CheckCase{"super.x", "c.jsonnet:1:1-8 super used outside of an object"},
        CheckCase{"'x' in super", "c.jsonnet:1:1-13 super used outside of an object"},
        CheckCase{"$", "c.jsonnet:1:1-2 $ used outside of an object"},
        CheckCase{"{a: self.b, b: super.c, c: 'a' in super, d: $}", ""},
        // Field names are evaluated outside the object.
        CheckCase{"{[self.a]: 1}", "c.jsonnet:1:3-7 self used outside of an object"},
        CheckCase{"{[$.a]: 1}", "c.jsonnet:1:3-4 $ used outside of an object"},
        CheckCase{"{local x = 'a', [x]: 1}", "c.jsonnet:1:18-19 unknown variable x"},
        CheckCase{"{a: {[self.a]: 1}}", ""},
        CheckCase{"{local x = self.a, local y = x, a: y}", ""},
        CheckCase{"{assert self.a == 1 : $.b, a: 1, b: ''}", ""},
        CheckCase{"{[k]: v for k in [] for v in []}", ""},
        CheckCase{"{local l = k, [k]: l for k in []}", ""},
        CheckCase{"{[k]: self for k in []}", ""},
        CheckCase{"{[self]: 1 for k in []}", "c.jsonnet:1:3-7 self used outside of an object"},
        // Repeated names.
        CheckCase{"local x = 1, x = 2; x", "c.jsonnet:1:14-15 local variable x is bound more than once"},
        CheckCase{"local f(a) = 1, f = 2; f", "c.jsonnet:1:17-18 local variable f is bound more than once"},
        CheckCase{"local x = 1; local x = 2; x", ""},
        CheckCase{"{local x = 1, local x = 2}", "c.jsonnet:1:21-22 object local x is bound more than once"},
        CheckCase{"{local x = 1, a: {local x = 2}}", ""},
        CheckCase{"{local x = 1, local x = 2, [x]: 1 for y in []}",
                  "c.jsonnet:1:21-22 object local x is bound more than once"},
        CheckCase{"function(x, x) x", "c.jsonnet:1:13-14 parameter x appears more than once"},
        CheckCase{"local f(x, x) = x; f", "c.jsonnet:1:12-13 parameter x appears more than once"},
        CheckCase{"{f(x, x): x}", "c.jsonnet:1:7-8 parameter x appears more than once"},
        CheckCase{"{a: 1, a: 2}", "c.jsonnet:1:8-9 field a is defined more than once"},
        CheckCase{"{a: 1, 'a':: 2}", "c.jsonnet:1:8-11 field a is defined more than once"},
        CheckCase{"{\"a\": 1, @'a': 2}", "c.jsonnet:1:10-14 field a is defined more than once"},
        CheckCase{"{['a']: 1, a: 2}", ""},
        CheckCase{"{a: 1, b: {a: 2}}", ""},
        // Arguments.
        CheckCase{"std.f(a=1, 2)", "c.jsonnet:1:12-13 positional argument after a named argument"},
        CheckCase{"std.f(1, a=1, a=2)", ""},
        CheckCase{"local a = 1; std.f(a == 1)", ""}));

// A missing token is reported at the token found in its place: in "1 2" that is the 2, at 3-4. At
// the end of the text there is no token to span, so "(1" gives the bare position 1:3. A range over
// several lines has the form (1:8)-(3:4). Operators are read whole, so "::::" is one wrong
// operator and not ":::" followed by ":". The comprehension with both an assertion and two fields
// shows that the assertion is what gets reported first.
INSTANTIATE_TEST_SUITE_P(
    Syntax, CheckTest,
    ::testing::Values(
        CheckCase{"", "c.jsonnet:1:1 unexpected end of file"},
        CheckCase{"1 2", "c.jsonnet:1:3-4 unexpected number 2 after the end of the expression"},
        CheckCase{"(1", "c.jsonnet:1:3 expected \")\" to close \"(\" but got end of file"},
        CheckCase{"[1 2]", "c.jsonnet:1:4-5 expected \",\" before the next array element but got number 2"},
        CheckCase{"{a: 1 b: 2}", "c.jsonnet:1:7-8 expected \",\" before the next object member but got identifier b"},
        CheckCase{"{a 1}", "c.jsonnet:1:4-5 expected one of :, ::, :::, +:, +::, +::: after a field name but got number 1"},
        CheckCase{"{a:::: 1}", "c.jsonnet:1:3-7 expected one of :, ::, :::, +:, +::, +::: after a field name but got operator \"::::\""},
        CheckCase{"{f(x)+: 1}", "c.jsonnet:1:6-8 a method cannot use +:"},
        CheckCase{"{if: 1}", "c.jsonnet:1:2-4 unexpected keyword if in an object"},
        CheckCase{"{a: 1, assert true, [x]: 1 for x in []}", "c.jsonnet:1:28-31 an object comprehension cannot have assertions"},
        CheckCase{"{[x]: 1, [x]: 2 for x in []}", "c.jsonnet:1:17-20 an object comprehension must have exactly one field"},
        CheckCase{"{[x]:: 1 for x in []}", "c.jsonnet:1:10-13 an object comprehension cannot have hidden or visible (:: or :::) fields"},
        CheckCase{"{a: 1 for x in []}", "c.jsonnet:1:7-10 the field of an object comprehension must have a computed name [e]"},
        CheckCase{"[x for x in [] x]", "c.jsonnet:1:16-17 expected for, if or \"]\" after a for clause but got identifier x"},
        CheckCase{"[for x in []]", "c.jsonnet:1:2-5 unexpected keyword for"},
        CheckCase{"local x = 1 x", "c.jsonnet:1:13-14 expected \",\" or \";\" after a local bind but got identifier x"},
        CheckCase{"local 1 = 1; 1", "c.jsonnet:1:7-8 expected identifier as the name of a local variable but got number 1"},
        CheckCase{"local x 1; 1", "c.jsonnet:1:9-10 expected \"=\" after x but got number 1"},
        CheckCase{"function x", "c.jsonnet:1:10-11 expected \"(\" after function but got identifier x"},
        CheckCase{"function(1) 1", "c.jsonnet:1:10-11 expected a parameter name but got number 1"},
        CheckCase{"function(x y) 1", "c.jsonnet:1:12-13 expected \",\" before the next parameter but got identifier y"},
        CheckCase{"std.f(1 2)", "c.jsonnet:1:9-10 expected \",\" before the next argument but got number 2"},
        CheckCase{"if true 1", "c.jsonnet:1:9-10 expected then after the condition of if but got number 1"},
        CheckCase{"assert true 1", "c.jsonnet:1:13-14 expected \";\" after the assertion but got number 1"},
        CheckCase{"import 'a' + 'b'", "c.jsonnet:1:8-17 import needs a literal string, not a computed path"},
        CheckCase{"import ('a')", "c.jsonnet:1:8-13 import needs a literal string, not a computed path"},
        CheckCase{"import |||\n  a\n|||", "c.jsonnet:(1:8)-(3:4) import cannot take a text block"},
        CheckCase{"1 === 1", "c.jsonnet:1:3-6 \"===\" is not a binary operator"},
        CheckCase{"*1", "c.jsonnet:1:1-2 \"*\" is not a unary operator"},
        CheckCase{"{}[]", "c.jsonnet:1:4-5 expected an index or a slice before \"]\""},
        CheckCase{"[][1:2:3:4]", "c.jsonnet:1:9-10 expected \"]\" to close the index but got operator \":\""},
        CheckCase{"{}.1", "c.jsonnet:1:4-5 expected identifier after \".\" but got number 1"},
        CheckCase{"super", "c.jsonnet:1:6 expected \".\" or \"[\" after super but got end of file"},
        CheckCase{"}", "c.jsonnet:1:1-2 unexpected \"}\""},
        CheckCase{"1 +", "c.jsonnet:1:4 unexpected end of file"}));

}  // namespace
}  // namespace quorvex::syntax
