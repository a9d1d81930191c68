// Scope stacks: the walk's order, positions in nodes, the stack at a position
// or node (ties, inclusive ends, code under desugared wrappers), the index
// that answers the same faster, variables along a stack and the unwinding of
// locals and assertions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "../../bench/generated_document.hpp"
#include "analysis/scope_index.hpp"
#include "analysis/scope_stack.hpp"
#include "analysis/var_map.hpp"
#include "fixture.hpp"
#include "syntax/fmt_node.hpp"

namespace quorvex::analysis {
namespace {

using syntax::NodeKind;
using testing::FindKind;
using testing::FindVar;
using testing::LocOf;
using testing::MustParse;

// A node as "Kind" or "Kind:text" for vars and literals.
std::string Label(const syntax::Node* n) {
  if (n == nullptr) return "<null>";
  std::string kind(syntax::NodeKindName(n->kind));
  if (const auto* v = n->As<syntax::Var>()) return kind + ":" + std::string(v->name());
  if (const auto* s = n->As<syntax::LiteralString>()) return kind + ":" + std::string(s->value());
  if (const auto* num = n->As<syntax::LiteralNumber>()) return kind + ":" + std::string(num->text());
  return kind;
}

// Draws one line per visited node. The stack handed to a visitor already ends in that node, so the
// root has size 1 and no indent, and a node at size 3 gets 2 * (3 - 1) = 4 spaces.
std::string Dump(const syntax::Node* root, const Visitor& inner = {}) {
  std::string out;
  WalkStack(root, [&](const syntax::Node* n, const ScopeStack& stack) {
    out += std::string(2 * (stack.size() - 1), ' ') + Label(n) + "\n";
    // The line is written before `inner` is asked, so a node whose children are skipped still
    // shows up. Without `inner` the walk descends everywhere.
    return inner ? inner(n, stack) : true;
  });
  return out;
}

TEST(Walk, VisitsChildrenInTheOrderOfEachKind) {
  // The expected tree shows what parsing adds or drops: the Self after the object's local is the
  // value of its `$` local, which the text does not spell out; of the named argument `y=o` just
  // the value is a node; the assertion is a Conditional whose else branch is an Error.
  auto tree = MustParse("local a = 1, f(x) = x; {local o = 2, b: a, [a]: f(a, y=o), assert a : 'm'} + [a, -a][0]");
  EXPECT_EQ(Dump(tree.Root()),
            "Local\n"
            "  LiteralNumber:1\n"
            "  Function\n"
            "    Var:x\n"
            "  Binary\n"
            "    Object\n"
            "      LiteralNumber:2\n"
            "      Self\n"
            "      LiteralString:b\n"
            "      Var:a\n"
            "      Var:a\n"
            "      Apply\n"
            "        Var:f\n"
            "        Var:a\n"
            "        Var:o\n"
            "      Conditional\n"
            "        Var:a\n"
            "        LiteralBoolean\n"
            "        Error\n"
            "          LiteralString:m\n"
            "    Index\n"
            "      Array\n"
            "        Var:a\n"
            "        Unary\n"
            "          Var:a\n"
            "      LiteralNumber:0\n");
}

TEST(Walk, DefaultsOfParametersAreNotVisited) {
  // The default `1` has no line in the dump, yet StackVars still hands it out as the Node of its
  // parameter, as InAMethodBody checks.
  auto tree = MustParse("function(a, b=1) a");
  EXPECT_EQ(Dump(tree.Root()), "Function\n  Var:a\n");
}

TEST(Walk, FalseSkipsOnlyThatNodesChildren) {
  auto tree = MustParse("[[1, 2], 3]");
  // The root has stack size 1 and is entered. The inner array has size 2 and is listed but not
  // entered, so 1 and 2 are missing while its sibling 3 is visited.
  std::string out = Dump(tree.Root(), [](const syntax::Node* n, const ScopeStack& s) { return s.size() < 2; });
  EXPECT_EQ(out, "Array\n  Array\n  LiteralNumber:3\n");
}

TEST(Walk, StartsFromAGivenStackAndRestoresIt) {
  auto tree = MustParse("[1]");
  // walkStack pushes onto the stack it is given, so the element is seen at size 2. The push must
  // be undone afterwards for the caller to go on using the stack.
  ScopeStack stack{tree.Root()};
  std::vector<std::size_t> sizes;
  walkStack(tree.Root()->As<syntax::Array>()->elements[0], stack,
            [&](const syntax::Node*, const ScopeStack& s) {
              sizes.push_back(s.size());
              return true;
            });
  EXPECT_EQ(sizes, (std::vector<std::size_t>{2}));
  EXPECT_EQ(stack.size(), 1u);
}

TEST(LocInNode, BothEndsAreInclusive) {
  // "abc" spans columns 3 to 6 (the end is the position after the last byte).
  auto tree = MustParse("[ 123 ]\n", "f");
  const syntax::Node* v = FindKind(tree.Root(), NodeKind::kLiteralNumber);
  struct Case {
    int line, column;
    bool in;
  } cases[] = {{1, 2, false}, {1, 3, true}, {1, 5, true}, {1, 6, true}, {1, 7, false}, {2, 4, false}, {0, 4, false}};
  for (const Case& c : cases) EXPECT_EQ(locInNode(v, c.line, c.column), c.in) << c.line << ":" << c.column;
  EXPECT_FALSE(locInNode(nullptr, 1, 1));
}

TEST(LocInNode, SpansLines) {
  auto tree = MustParse("{\n  a: 1,\n}");
  const syntax::Node* obj = tree.Root();
  EXPECT_TRUE(locInNode(obj, 2, 100));
  EXPECT_TRUE(locInNode(obj, 3, 2));
  EXPECT_FALSE(locInNode(obj, 3, 3));
  EXPECT_FALSE(locInNode(obj, 1, 0));
}

struct AtCase {
  const char* name;
  std::string text;
  std::string needle;  // the position: the first byte of needle, plus offset
  // May be negative: LocOf adds it as an unsigned size, where -1 wraps around to one step back. In
  // `  1` the needle is at byte 2, so -1 gives byte 1, column 2.
  int offset;
  std::string last;    // Label of the stack's last node ("" = empty stack)
  std::size_t depth;   // the stack's length
};
// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of AtCase.
void PrintTo(const AtCase& c, std::ostream* os) { *os << c.name; }

class StackAtLocTest : public ::testing::TestWithParam<AtCase> {};

TEST_P(StackAtLocTest, EndsAtTheDeepestNodeContainingThePosition) {
  const AtCase& c = GetParam();
  auto tree = MustParse(c.text);
  ScopeStack stack = StackAtLoc(tree.Root(), LocOf(c.text, c.needle, c.offset));
  if (c.last.empty()) {
    EXPECT_TRUE(stack.empty());
    return;
  }
  ASSERT_FALSE(stack.empty());
  EXPECT_EQ(Label(stack.back()), c.last);
  EXPECT_EQ(stack.size(), c.depth);
  EXPECT_EQ(stack.front(), tree.Root());
  for (std::size_t i = 1; i < stack.size(); ++i) {
    // A stack is a path: the root first, then a direct child at each step. `child ||` keeps a
    // match from being overwritten when a later sibling is compared.
    bool child = false;
    ForEachChild(*stack[i - 1], [&](const syntax::Node* n) { child = child || n == stack[i]; });
    EXPECT_TRUE(child) << "stack element " << i << " is not a child of the one before";
  }
  // The index gives the same stack.
  EXPECT_EQ(ScopeIndex(tree.Root()).StackAtLoc(LocOf(c.text, c.needle, c.offset)), stack);
}

// Depth includes the nodes that parsing wraps around the written code. For the comprehension body
// `x + 1`, Local, Binary and Var make 3, so the expected 6 means three wrappers in between. In
// `[1,  2]` the position is column 5, after the end of 1 (column 3) and before 2 (column 6), which
// leaves the Array.
INSTANTIATE_TEST_SUITE_P(
    Cases, StackAtLocTest,
    ::testing::Values(
        AtCase{"field name of a dot index", "local a = {b: 1}; a.b", "a.b", 2, "Index", 2},
        AtCase{"end column is inside", "local x = 1; x + 22", "22", 2, "LiteralNumber:22", 3},
        AtCase{"one past the end is outside", "local x = 1; x + 22 ", "22", 3, "", 0},
        AtCase{"before the first node", "  1", "1", -1, "", 0},
        AtCase{"between siblings the parent", "[1,  2]", "  2", 1, "Array", 1},
        // Equally deep siblings both contain the end of `a`: the first wins.
        AtCase{"tie goes to the first in walk order", "local a = {}; a{b: 1}", "{b", 0, "Var:a", 3},
        AtCase{"comprehension body", "local xs = []; [x + 1 for x in xs]", "x + 1", 0, "Var:x", 6},
        AtCase{"comprehension condition", "local xs = []; [x for x in xs if x > 1]", "x > 1", 0, "Var:x", 6},
        AtCase{"comprehension array", "local xs = []; [x for x in xs]", "xs]", 0, "Var:xs", 3},
        AtCase{"object comprehension value", "local xs = []; {[x]: x + 1 for x in xs}", "x + 1", 0, "Var:x", 8},
        AtCase{"assertion message", "local m = 'a'; assert false : m; 1", "m; 1", 0, "Var:m", 4},
        AtCase{"object assertion message", "local m = 'a'; { assert false : m }", "m }", 0, "Var:m", 5},
        AtCase{"slice bound", "local a = [], i = 1; a[i:]", "i:]", 0, "Var:i", 3},
        AtCase{"modulo operand", "local a = 1, b = 2; a % b", "% b", 2, "Var:b", 3},
        AtCase{"in operand", "local a = 'x', o = {}; a in o", "in o", 3, "Var:o", 3},
        AtCase{"method body", "{ f(p):: p }", "p }", 0, "Var:p", 3},
        AtCase{"local function body", "local f(p) = p * 2; f(1)", "p * 2", 0, "Var:p", 4}),
    [](const auto& info) {
      // Parameterized test names may hold only letters, digits and underscores and must differ
      // within the suite, so two case names must not become equal once their other characters are
      // replaced.
      std::string n = info.param.name;
      // isalnum is undefined for negative values, which a plain char can have.
      for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

TEST(StackAtNode, UsesTheEndOfTheNodesRange) {
  std::string text = "local a = {}; [a{b: 1}, 1 + 2]";
  auto tree = MustParse(text);
  // The end of `a` is also the start of the object after it: `a` comes first.
  ScopeStack atA = StackAtNode(tree.Root(), FindVar(tree.Root(), "a"));
  ASSERT_FALSE(atA.empty());
  EXPECT_EQ(atA.back(), FindVar(tree.Root(), "a"));
  // The end of `1 + 2` lies in `2`, deeper than the binary node.
  ScopeStack atSum = StackAtNode(tree.Root(), FindKind(tree.Root(), NodeKind::kBinary, 1));
  ASSERT_FALSE(atSum.empty());
  // Index 1 is needed above because `a{b: 1}` is a Binary as well and comes first. The stack ends
  // below the node asked for, so a caller cannot take back() to be that node.
  EXPECT_EQ(Label(atSum.back()), "LiteralNumber:2");
  // A node without a range gives nothing.
  EXPECT_TRUE(StackAtNode(tree.Root(), FindKind(tree.Root(), NodeKind::kSelf)).empty());
  EXPECT_TRUE(StackAtNode(tree.Root(), nullptr).empty());
}

// Every position of every line, one before and two after it.
void ExpectIndexMatchesEverywhere(const std::string& text, bool broken = false) {
  auto tree = broken ? syntax::Parse("test.jsonnet", text) : MustParse(text);
  if (broken) {
    // A text that came to parse would no longer exercise broken trees, so the test stops here
    // instead of passing for the wrong reason.
    ASSERT_FALSE(tree.Errors().empty());
  }
  ScopeIndex index(tree.Root());
  int line = 1;
  std::size_t start = 0;
  // `<=` lets the empty line after a final newline be checked too: start equals text.size() there,
  // find gives npos, and start then moves to size + 1, which ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // Columns are 1-based, so 0 lies before the line. For a line of 3 bytes the loop runs to 5: 1
    // to 3 are the bytes, 4 is the position after the last one, 5 is beyond.
    for (int col = 0; col <= static_cast<int>(end - start) + 2; ++col) {
      syntax::Location loc{line, col};
      ASSERT_EQ(index.StackAtLoc(loc), StackAtLoc(tree.Root(), loc)) << line << ":" << col;
    }
    start = end + 1;
    ++line;
  }
  for (const syntax::Node* n : testing::AllNodes(tree.Root())) {
    ASSERT_EQ(index.StackAtNode(n), StackAtNode(tree.Root(), n)) << syntax::FmtNode(n);
  }
}

TEST(ScopeIndex, AnswersAsTheWalkOnWideNodes) {
  // Wide objects, arrays, locals and calls, with desugared wrappers and
  // several members per line.
  std::string text = "local f(a, b=1) = a;\nlocal xs = [";
  for (int i = 0; i < 40; ++i) text += std::to_string(i) + (i % 7 == 0 ? ",\n" : ", ");
  text += "0];\nlocal o = {\n";
  // Each round puts three members on one line, 120 in all, and rounds 0, 5, 10 and so on also
  // extend the call with an object.
  for (int i = 0; i < 40; ++i) {
    text += "  f" + std::to_string(i) + ": [x + " + std::to_string(i) + " for x in xs if x % 2 == 0], g" +
            std::to_string(i) + ":: f(" + std::to_string(i) + ")" + (i % 5 == 0 ? " { a: self.x }" : "") +
            ", [std.toString(" + std::to_string(i) + ")]: xs[1:" + std::to_string(i) + "],\n";
  }
  text += "  assert true : 'x', local l = 1,\n};\n";
  text += "local m = {";
  for (int i = 0; i < 20; ++i) text += fmt::format("k{}: 1, ", i);
  text += "};\n[f(" + std::string(30, '1') + ", b=2)] + [o, m, {[k]: 1 for k in ['a']}, if true then 1]\n";
  ExpectIndexMatchesEverywhere(text);
}

// A text that does not parse: what could still be read stands in wide
// Unparsed nodes, calls left open and members missing after a dot.
TEST(ScopeIndex, AnswersAsTheWalkInATextThatDoesNotParse) {
  std::string text = "local o = { a: 1 };\nlocal f(a, b) = a;\n[";
  for (int i = 0; i < 40; ++i) text += fmt::format("o.a {} ", i) + (i % 6 == 0 ? "\n" : "");
  text += "],\n{\n  x: f(1, o.\n  y: o.a +,\n  z: f(o.a, [1 2 3\n}";
  ExpectIndexMatchesEverywhere(text, true);
}

TEST(ScopeIndex, AnswersAsTheWalkOnTheGeneratedDocument) {
  ExpectIndexMatchesEverywhere(bench::GenerateDocument(48 << 10));
}

TEST(StackVars, InnerBindingsShadowOuterOnes) {
  std::string text = "local a = 1; local a = 2; a";
  auto tree = MustParse(text);
  ScopeStack stack = StackAtLoc(tree.Root(), LocOf(text, "a", 0, 2));
  VarMap vars = StackVars(stack);
  const Var* a = vars.Get("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Label(a->Node), "LiteralNumber:2");
  EXPECT_EQ(a->StackPos, 1);
  EXPECT_EQ(a->Type, ValueType::kNumber);
  EXPECT_EQ(a->Loc.begin(), LocOf(text, "a = 2"));
  EXPECT_EQ(a->Loc.file, "test.jsonnet");
}

TEST(StackVars, InAMethodBody) {
  std::string text = "{ local x = 1, f(p=1):: p }";
  auto tree = MustParse(text);
  VarMap vars = StackVars(StackAtLoc(tree.Root(), LocOf(text, "p }")));
  // Names come in byte order, so `$` precedes the letters. `std` is listed although nothing in the
  // text binds it.
  EXPECT_EQ(vars.Names(), (std::vector<std::string_view>{"$", "p", "self", "std", "x"}));
  const Var* self = vars.Get("self");
  const Var* dollar = vars.Get("$");
  const Var* p = vars.Get("p");
  const Var* x = vars.Get("x");
  const Var* std = vars.Get("std");
  ASSERT_TRUE(self && dollar && p && x && std);
  EXPECT_EQ(self->Node, tree.Root());
  EXPECT_EQ(self->StackPos, 0);
  EXPECT_EQ(self->Type, ValueType::kObject);
  // The Node of `$` is the object at index 0, but its StackPos is 1, so StackPos cannot serve as
  // the index of Node.
  EXPECT_EQ(dollar->Node, tree.Root());
  EXPECT_EQ(dollar->StackPos, 1);
  EXPECT_EQ(dollar->Loc.begin(), (syntax::Location{1, 1}));
  EXPECT_EQ(Label(p->Node), "LiteralNumber:1");
  // A default does not fix the type, since a call may pass any value: `p=1` has the number as its
  // Node but stays kAny.
  EXPECT_EQ(p->Type, ValueType::kAny);
  EXPECT_EQ(p->Loc.begin(), LocOf(text, "p=1"));
  EXPECT_EQ(x->StackPos, 0);
  EXPECT_EQ(x->Loc.begin(), LocOf(text, "local"));  // an object local's range starts at `local`
  // The library's own entry has neither Node nor Loc, so code that takes a Var from the map must
  // be ready for a null Node.
  EXPECT_EQ(std->Node, nullptr);
  EXPECT_EQ(std->Type, ValueType::kObject);
  EXPECT_FALSE(std->Loc.IsSet());
}

TEST(StackVars, SelfIsTheInnermostObjectAndDollarTheOutermost) {
  std::string text = "{ a: { b: { c: 1 } } }";
  auto tree = MustParse(text);
  ScopeStack stack = StackAtLoc(tree.Root(), LocOf(text, "1"));
  VarMap vars = StackVars(stack);
  ASSERT_NE(vars.Get("self"), nullptr);
  EXPECT_EQ(vars.Get("$")->Node, tree.Root());
  EXPECT_EQ(Label(vars.Get("self")->Node), "Object");
  EXPECT_EQ(vars.Get("self")->Node->range().begin, LocOf(text, "{ c"));
}

TEST(StackVars, ParametersAndFunctionLocals) {
  std::string text = "local f(x) = x * 2; local std = {}; function(y) f(y)";
  auto tree = MustParse(text);
  VarMap vars = StackVars(StackAtLoc(tree.Root(), LocOf(text, "y)", 0, 1)));
  const Var* f = vars.Get("f");
  const Var* y = vars.Get("y");
  ASSERT_TRUE(f && y);
  EXPECT_EQ(f->Type, ValueType::kFunction);
  EXPECT_EQ(Label(f->Node), "Function");
  // The function form is ranged from the name to the end of the body.
  EXPECT_EQ(f->Loc.begin(), LocOf(text, "f(x)"));
  EXPECT_EQ(f->Loc.end(), LocOf(text, "; local std"));
  // Without a default, a parameter has no Node. The function that binds it is third on the stack,
  // after the two Locals, hence StackPos 2 below.
  EXPECT_EQ(y->Node, nullptr);
  EXPECT_EQ(y->Type, ValueType::kAny);
  EXPECT_EQ(y->StackPos, 2);
  // A local named std shadows the library's entry in the map.
  EXPECT_EQ(Label(vars.Get("std")->Node), "Object");
  EXPECT_EQ(vars.Get("$"), nullptr);
}

TEST(StackVars, OfAnEmptyStackHoldsOnlyStd) {
  VarMap vars = StackVars({});
  EXPECT_EQ(vars.Names(), (std::vector<std::string_view>{"std"}));
  // The `std` entry is put in by StackVars: a default-constructed map lacks it.
  EXPECT_EQ(VarMap().Names(), (std::vector<std::string_view>{}));
  EXPECT_EQ(VarMap().Get("std"), nullptr);
}

// Fodder is compared by address and length, not by content, so both sides must point at the same
// stretch of one tree; equal fodder elsewhere would not do.
bool SameVar(const Var& a, const Var& b) {
  return a.Name == b.Name && a.Loc == b.Loc && a.Node == b.Node && a.Type == b.Type && a.StackPos == b.StackPos &&
         a.LocalFodder.data() == b.LocalFodder.data() && a.LocalFodder.size() == b.LocalFodder.size() &&
         a.NameFodder.data() == b.NameFodder.data() && a.NameFodder.size() == b.NameFodder.size();
}

// LookupVar answers as the map would, for every name in scope anywhere and
// for names that are not.
TEST(LookupVar, AgreesWithStackVars) {
  auto tree = MustParse(
      "// top\nlocal a = 1, b(x) = x; local a = 'shadow';\n"
      "{ local std = 1, // l\n local c = a, d: [x + c for x in [b(1)]], e(p, q=2):: { f: $, g: self, h: p },"
      "  [a]: { local c = 2, i: c + std.length('') } } + { j: std }");
  for (const syntax::Node* n : testing::AllNodes(tree.Root())) {
    // Nodes without a range give an empty stack, so the case where `std` alone is in scope is
    // covered too.
    ScopeStack stack = StackAtNode(tree.Root(), n);
    VarMap vars = StackVars(stack);
    std::vector<std::string_view> names = vars.Names();
    names.insert(names.end(), {"nosuch", "self", "$", "std"});
    for (std::string_view name : names) {
      const Var* want = vars.Get(name);
      std::optional<Var> got = LookupVar(stack, name);
      ASSERT_EQ(got.has_value(), want != nullptr) << syntax::FmtNode(n) << " " << name;
      if (want != nullptr) {
        EXPECT_TRUE(SameVar(*got, *want)) << syntax::FmtNode(n) << " " << name;
      }
    }
  }
}

TEST(VarMap, NamesAreInByteOrderAndLaterEntriesWin) {
  Var b, A, a, a2;
  b.Name = "b";
  A.Name = "A";
  a.Name = "a";
  a2.Name = "a";
  a2.StackPos = 7;
  // `A` is byte 65, `a` 97 and `b` 98, which gives the order below. The two entries named `a`
  // collapse to one, and the later, with StackPos 7, stays.
  VarMap m({b, A, a, a2});
  EXPECT_EQ(m.Names(), (std::vector<std::string_view>{"A", "a", "b"}));
  EXPECT_EQ(m.Get("a")->StackPos, 7);
  EXPECT_EQ(m.Get("c"), nullptr);
}

TEST(UnwindLocals, FollowsLocalsAndAssertions) {
  std::string text = "local a = 1; assert a > 0 : 'bad'; local b = 2; a + b";
  auto tree = MustParse(text);
  auto [stack, node] = unwindLocals(tree.Root(), {});
  // Three wrappers are passed but just the two Locals are on the stack: the assertion's
  // Conditional is followed without being pushed. Unlike a stack from StackAtLoc, this one can
  // skip a parent.
  ASSERT_EQ(stack.size(), 2u);
  EXPECT_EQ(stack[0], tree.Root());
  EXPECT_EQ(Label(stack[1]), "Local");
  EXPECT_EQ(Label(node), "Binary");
  auto [vars, inner] = UnwindLocals(tree.Root());
  EXPECT_EQ(inner, node);
  EXPECT_EQ(vars.Names(), (std::vector<std::string_view>{"a", "b", "std"}));
  EXPECT_EQ(vars.Get("b")->StackPos, 1);
}

TEST(UnwindLocals, StopsAtAConditionalWithoutAnErrorBranch) {
  auto tree = MustParse("if true then 1 else 2");
  // The else branch is a plain value, so either branch could be the result; the Conditional itself
  // is returned, with the stack as it was given.
  auto [stack, node] = unwindLocals(tree.Root(), {});
  EXPECT_TRUE(stack.empty());
  EXPECT_EQ(node, tree.Root());
  // Written out by hand, the assertion's core form unwinds the same way.
  auto written = MustParse("if true then 1 else error 'no'");
  EXPECT_EQ(Label(unwindLocals(written.Root(), {}).second), "LiteralNumber:1");
  EXPECT_EQ(unwindLocals(nullptr, {}).second, nullptr);
}

}  // namespace
}  // namespace quorvex::analysis
