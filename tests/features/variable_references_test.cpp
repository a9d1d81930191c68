// Which binding the variable under a cursor is and which var nodes use it,
// where the desugared tree hides the scopes: computed field names outside
// their object's locals, object comprehensions, nested loops, function-form
// locals and methods, defaults that see their function's parameters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "features/references.hpp"
#include "fixture.hpp"

namespace quorvex::features {
namespace {

using testing::Mark;
using testing::Span;

struct Case {
  const char* marked;
  // The binding's name, then each use, as (needle, occurrence) in the text.
  std::vector<std::pair<const char*, int>> expected;
};

class VariableReferencesTest : public ::testing::TestWithParam<Case> {};

TEST_P(VariableReferencesTest, BindingAndUses) {
  const Case& c = GetParam();
  const auto m = Mark(c.marked);
  auto tree = syntax::ParseValid("t.jsonnet", m.text);
  ASSERT_TRUE(tree.has_value()) << tree.error().Text();
  std::vector<protocol::Range> expected;
  // Every name here is one letter; a needle just says which.
  for (const auto& [needle, nth] : c.expected) {
    protocol::Range r = Span(m.text, needle, nth);
    r.end = r.start;
    ++r.end.character;
    expected.push_back(r);
  }
  EXPECT_EQ(References(tree->Root(), support::TextLines(m.text), m.cursor, true), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Scopes, VariableReferencesTest,
    ::testing::Values(
        // A computed field name lies outside its object's locals.
        Case{"local k = 'a';\n{ local k = 'b', [<|>k]: k }", {{"k", 0}, {"k]", 0}}},
        Case{"local k = 'a';\n{ local <|>k = 'b', [k]: k }", {{"k = 'b'", 0}, {"k }", 0}}},
        // Object comprehension: the loop variable and the object's locals.
        Case{"{ local s = '!', [k]: <|>k + s for k in ['a'] }", {{"k in", 0}, {"k]", 0}, {"k +", 0}}},
        Case{"{ local <|>s = '!', [k]: k + s for k in ['a'] }", {{"s =", 0}, {"s for", 0}}},
        // Nested loops: the inner one sees the outer variable.
        Case{"[x + y for <|>x in [1] for y in [x]]", {{"x in", 0}, {"x +", 0}, {"x]]", 0}}},
        // A function-form local's parameter, and a method's.
        Case{"local f(<|>p) = p * p; f(1)", {{"p)", 0}, {"p *", 0}, {"p;", 0}}},
        Case{"{ m(<|>p):: p }", {{"p)", 0}, {"p }", 0}}},
        // Defaults see the function's parameters, including from a default.
        Case{"function(a, b=<|>a) a + b", {{"a,", 0}, {"a)", 0}, {"a +", 0}}},
        // Shadowed in a nested local: only the outer uses.
        Case{"local <|>v = 1; v + (local v = 2; v)", {{"v", 0}, {"v +", 0}}},
        // Uses inside an assertion's message and a slice bound.
        Case{"local <|>n = 1; assert n > 0 : 'n=' + n; [1, 2][n:]", {{"n", 0}, {"n >", 0}, {"n;", 0}, {"n:", 0}}},
        // Names that only look alike: longer identifiers, a field, a string
        // and a comment hold the name's letters but are no uses.
        Case{"local <|>u = 1; local uu = 2; { u: uu, x: 'u' /* u */ + u }", {{"u =", 0}, {"u }", 0}}}));

}  // namespace
}  // namespace quorvex::features
