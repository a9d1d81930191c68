// Ranges of every node kind, of binds, fields and parameters, and the unset
// ranges of nodes made up by the desugaring.
#include <gtest/gtest.h>

#include "syntax/parse.hpp"
#include "syntax/range_text.hpp"
#include "tree_dump.hpp"

namespace quorvex::syntax {
namespace {

// Parses small texts and checks the source ranges that the parser leaves in the tree. The first
// suite picks one node by its kind and its place in a walk and compares the printed range; the
// second compares a whole dump, which also shows the ranges of binds, fields and parameters. Both
// use the strict parse, so a text with an error stops its test before the tree is read. The last
// tests call the formatter itself, directly and on a parse error, and so pin the notation in which
// the expected ranges are written.
struct RangeCase {
  const char* text;
  NodeKind kind;
  // Counts from zero, and a parent comes before its children: in {}.a.b the outer index is number
  // 0 and the inner {}.a is number 1, hence its range 1:1-5. Field names count as well: in {a:
  // super.b} string 0 is the name a and string 1 is the made-up b.
  int nth;  // which node of that kind, in pre-order
  // The end column is one past the last byte, so the five bytes of 1 + 2 give 1:1-6. A bare file
  // name means that the node's range is unset.
  const char* range;
};
// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter, so it
// has to stay in the struct's namespace. Without it a failure would show the raw bytes of the
// struct.
void PrintTo(const RangeCase& c, std::ostream* os) { *os << testing::CaseName(c.text); }


class NodeRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(NodeRangeTest, CoversTheWrittenText) {
  const RangeCase& c = GetParam();
  auto tree = ParseValid("r.jsonnet", c.text);
  ASSERT_TRUE(tree.has_value()) << tree.error().Text();
  int seen = 0;
  const Node* found = nullptr;
  for (const Node* n : testing::Nodes(tree->Root())) {
    // The count goes up just for nodes of the wanted kind, because && skips its right side for the
    // others. With nth 1 the first match compares 0 with 1 and the walk goes on; the second
    // compares 1 with 1 and is taken.
    if (n->kind == c.kind && seen++ == c.nth) {
      found = n;
      break;
    }
  }
  // A text with too few nodes of the kind ends here, before found is dereferenced.
  ASSERT_NE(found, nullptr) << c.text;
  // The dump in the message shows where the other nodes lie, which tells a wrong range from a
  // wrong nth.
  EXPECT_EQ(RangeText(found->Loc()), c.range) << c.text << "\n" << testing::Dump(tree->Root(), true);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NodeRangeTest,
    ::testing::Values(
        RangeCase{"std.f(1, a=2)", NodeKind::kApply, 0, "r.jsonnet:1:1-14"},
        RangeCase{"std.f(1) tailstrict", NodeKind::kApply, 0, "r.jsonnet:1:1-20"},
        RangeCase{"(std.f)(1)", NodeKind::kApply, 0, "r.jsonnet:1:1-11"},
        RangeCase{"[1, [2]]", NodeKind::kArray, 0, "r.jsonnet:1:1-9"},
        RangeCase{"[1, [2]]", NodeKind::kArray, 1, "r.jsonnet:1:5-8"},
        RangeCase{"1 + 2", NodeKind::kBinary, 0, "r.jsonnet:1:1-6"},
        RangeCase{"(1) + (2)", NodeKind::kBinary, 0, "r.jsonnet:1:1-10"},
        RangeCase{"{} {}", NodeKind::kBinary, 0, "r.jsonnet:1:1-6"},
        RangeCase{"if true then 1 else 2", NodeKind::kConditional, 0, "r.jsonnet:1:1-22"},
        RangeCase{"if true then 1", NodeKind::kConditional, 0, "r.jsonnet:1:1-15"},
        RangeCase{"if true then 1", NodeKind::kLiteralNull, 0, "r.jsonnet"},
        RangeCase{"assert true : 'm'; 1", NodeKind::kConditional, 0, "r.jsonnet:1:1-21"},
        RangeCase{"assert true : 'm'; 1", NodeKind::kError, 0, "r.jsonnet"},
        RangeCase{"error 'x'", NodeKind::kError, 0, "r.jsonnet:1:1-10"},
        RangeCase{"function(x) x", NodeKind::kFunction, 0, "r.jsonnet:1:1-14"},
        RangeCase{"local f(x) = x; f", NodeKind::kFunction, 0, "r.jsonnet"},
        RangeCase{"{f(x): x}", NodeKind::kFunction, 0, "r.jsonnet"},
        RangeCase{"import 'a.libsonnet'", NodeKind::kImport, 0, "r.jsonnet:1:1-21"},
        RangeCase{"import 'a.libsonnet'", NodeKind::kLiteralString, 0, "r.jsonnet:1:8-21"},
        RangeCase{"importstr 'a'", NodeKind::kImportStr, 0, "r.jsonnet:1:1-14"},
        RangeCase{"importbin 'a'", NodeKind::kImportBin, 0, "r.jsonnet:1:1-14"},
        RangeCase{"{a: 'x' in super}", NodeKind::kInSuper, 0, "r.jsonnet:1:5-17"},
        RangeCase{"{a: super.b}", NodeKind::kSuperIndex, 0, "r.jsonnet:1:5-12"},
        RangeCase{"{a: super['b']}", NodeKind::kSuperIndex, 0, "r.jsonnet:1:5-15"},
        RangeCase{"{a: super.b}", NodeKind::kLiteralString, 1, "r.jsonnet"},
        RangeCase{"{}.a", NodeKind::kIndex, 0, "r.jsonnet:1:1-5"},
        RangeCase{"{}.a", NodeKind::kLiteralString, 0, "r.jsonnet"},
        RangeCase{"{}['a']", NodeKind::kIndex, 0, "r.jsonnet:1:1-8"},
        RangeCase{"{}.a.b", NodeKind::kIndex, 1, "r.jsonnet:1:1-5"},
        RangeCase{"'x'", NodeKind::kLiteralString, 0, "r.jsonnet:1:1-4"},
        RangeCase{"'a\nb'", NodeKind::kLiteralString, 0, "r.jsonnet:(1:1)-(2:3)"},
        RangeCase{"|||\n  a\n|||", NodeKind::kLiteralString, 0, "r.jsonnet:(1:1)-(3:4)"},
        RangeCase{"1.5e3", NodeKind::kLiteralNumber, 0, "r.jsonnet:1:1-6"},
        RangeCase{"  false", NodeKind::kLiteralBoolean, 0, "r.jsonnet:1:3-8"},
        RangeCase{"null", NodeKind::kLiteralNull, 0, "r.jsonnet:1:1-5"},
        RangeCase{"local x = 1; x", NodeKind::kLocal, 0, "r.jsonnet:1:1-15"},
        RangeCase{"{\n  a: 1,\n}", NodeKind::kObject, 0, "r.jsonnet:(1:1)-(3:2)"},
        RangeCase{"{}", NodeKind::kSelf, 0, "r.jsonnet"},
        RangeCase{"-1", NodeKind::kUnary, 0, "r.jsonnet:1:1-3"},
        RangeCase{"local x = 1; x", NodeKind::kVar, 0, "r.jsonnet:1:14-15"},
        RangeCase{"{a: $}", NodeKind::kVar, 0, "r.jsonnet:1:5-6"},
        RangeCase{"{a: self}", NodeKind::kSelf, 1, "r.jsonnet:1:5-9"},
        // Calls made by the desugaring take the written operator's range; the
        // $std parts are made up.
        RangeCase{"local a = []; a[1:]", NodeKind::kApply, 0, "r.jsonnet:1:15-20"},
        RangeCase{"local a = []; a[1:]", NodeKind::kIndex, 0, "r.jsonnet"},
        RangeCase{"local a = []; a[1:]", NodeKind::kVar, 0, "r.jsonnet"},
        RangeCase{"local a = []; a[1:]", NodeKind::kLiteralNull, 0, "r.jsonnet"},
        RangeCase{"5 % 3", NodeKind::kApply, 0, "r.jsonnet:1:1-6"},
        RangeCase{"'a' in {}", NodeKind::kApply, 0, "r.jsonnet:1:1-10"},
        RangeCase{"[x for x in [1] if x]", NodeKind::kApply, 0, "r.jsonnet:1:1-22"},
        RangeCase{"[x for x in [1] if x]", NodeKind::kFunction, 0, "r.jsonnet"},
        RangeCase{"[x for x in [1] if x]", NodeKind::kConditional, 0, "r.jsonnet"},
        RangeCase{"[x for x in [1] if x]", NodeKind::kArray, 0, "r.jsonnet"},
        RangeCase{"[x for x in [1] for y in [2]]", NodeKind::kApply, 1, "r.jsonnet"},
        RangeCase{"{[k]: 1 for k in []}", NodeKind::kApply, 0, "r.jsonnet:1:1-21"},
        RangeCase{"{[k]: 1 for k in []}", NodeKind::kApply, 1, "r.jsonnet"},
        RangeCase{"{assert true}", NodeKind::kConditional, 0, "r.jsonnet:1:2-13"},
        RangeCase{"{assert true}", NodeKind::kLiteralBoolean, 1, "r.jsonnet"}));

// Ranges of binds, fields and parameters, read from the dump with ranges.
struct PartCase {
  const char* text;
  // An @ and a range follow each part that has one, and a part without it must be unset, such as
  // the function made from local f(x). A quoted or computed field name shows two, its own and then
  // the field's: 'a': 1 at column 2 gives 1:2-5 and 1:2-8.
  const char* dump;
};
void PrintTo(const PartCase& c, std::ostream* os) { *os << testing::CaseName(c.text); }


class PartRangeTest : public ::testing::TestWithParam<PartCase> {};

TEST_P(PartRangeTest, BindsFieldsAndParams) {
  auto tree = ParseValid("p", GetParam().text);
  ASSERT_TRUE(tree.has_value()) << tree.error().Text();
  // Comparing the whole dump checks the tree's shape too, so a change in the dump's notation
  // breaks these rows even where the ranges are right.
  EXPECT_EQ(testing::Dump(tree->Root(), true), GetParam().dump);
}

// In local x = (1); x the bind runs past the closing parenthesis, 1:7-14, while the number keeps
// its own 1:12-13.
INSTANTIATE_TEST_SUITE_P(
    Parts, PartRangeTest,
    ::testing::Values(
        // Both local forms: the name to the end of the body.
        PartCase{"local x = 1; x", "(local x@p:1:7-12=1@p:1:11-12 x@p:1:14-15)@p:1:1-15"},
        PartCase{"local f(x) = x * 2; f",
                 "(local f@p:1:7-19=(function (x@p:1:9-10) (* x@p:1:14-15 2@p:1:18-19)@p:1:14-19) f@p:1:21-22)@p:1:1-22"},
        PartCase{"local x = (1); x", "(local x@p:1:7-14=1@p:1:12-13 x@p:1:16-17)@p:1:1-17"},
        // Object locals from `local`; fields from the start of the name; the "$"
        // local unset.
        PartCase{"{local x = 1, local f(y) = y, a: x}",
                 "{local x@p:1:2-13=1@p:1:12-13, local f@p:1:15-29=(function (y@p:1:23-24) y@p:1:28-29), local $=self, "
                 "\"a\"@p:1:31-35: x@p:1:34-35}@p:1:1-36"},
        PartCase{"{'a': 1, [2]: 3, f(x):: x}",
                 "{local $=self, \"a\"@p:1:2-5@p:1:2-8: 1@p:1:7-8, 2@p:1:11-12@p:1:10-16: 3@p:1:15-16, "
                 "\"f\"@p:1:18-26:: (function (x@p:1:20-21) x@p:1:25-26)}@p:1:1-27"},
        // Parameters: the name to the end of the default.
        PartCase{"function(a, b = 1 + 2) a",
                 "(function (a@p:1:10-11 b@p:1:13-22=(+ 1@p:1:17-18 2@p:1:21-22)@p:1:17-22) a@p:1:24-25)@p:1:1-25"},
        // Loop variables are parameters ranged over their name.
        PartCase{"[x for x in []]",
                 "(apply (index $std \"flatMap\") [(function (x@p:1:8-9) [x@p:1:2-3]) []@p:1:13-15])@p:1:1-16"}));

TEST(RangeText, Forms) {
  // An empty range, whose start is its end, prints as a single place.
  EXPECT_EQ(RangeText({"a.jsonnet", {3, 5}, {3, 5}}), "a.jsonnet:3:5");
  EXPECT_EQ(RangeText({"a.jsonnet", {3, 6}, {3, 10}}), "a.jsonnet:3:6-10");
  EXPECT_EQ(RangeText({"a.jsonnet", {1, 2}, {4, 1}}), "a.jsonnet:(1:2)-(4:1)");
  // Default places stand for an unset range and leave just the file name.
  EXPECT_EQ(RangeText({"a.jsonnet", {}, {}}), "a.jsonnet");
  // An empty file name takes its colon with it; with the range unset as well, nothing is left.
  EXPECT_EQ(RangeText({"", {2, 1}, {2, 4}}), "2:1-4");
  EXPECT_EQ(RangeText({"", {}, {}}), "");
}

TEST(RangeText, ColumnsCountBytes) {
  // The accented letter takes two bytes in UTF-8, so the closing quote is at column 4 and x at
  // column 8. Counting characters would give 7.
  auto tree = ParseValid("u", "'é' + x");
  // The text is well formed, but x is bound nowhere, so the strict parse fails and yields an error
  // whose range can be read.
  ASSERT_FALSE(tree.has_value());
  EXPECT_EQ(RangeText(tree.error().Loc()), "u:1:8-9");
}

}  // namespace
}  // namespace quorvex::syntax
