// The core-tree forms that the desugaring produces, one case per written form.
#include <gtest/gtest.h>

#include "syntax/parse.hpp"
#include "tree_dump.hpp"

namespace quorvex::syntax {
namespace {

// Parses surface syntax and compares the resulting core tree, printed in prefix form, with an
// expected string. Each text goes through ParseValid and the root of its tree through
// testing::Dump, so the expectations depend on the notation of the dump as well as on the shape of
// the tree. The table shows written forms reduced to fewer core ones: slices, %, in and
// comprehensions become calls on $std, assertions become conditionals with an error branch, and
// methods become fields that hold functions. Every case parses on its own, so their order does not
// matter.
struct DesugarCase {
  // Has to pass the static checks too, because ParseValid rejects unknown variables. That is why
  // cases that index or slice a begin by binding it with a local.
  const char* text;
  // Compared as a whole string, so spacing and member order count. Strings are quoted and
  // variables are bare, which tells (index a "b") from an index by a variable b.
  const char* core;
};
// Prints the text without the core form, since a failed comparison already shows both dumps. It
// must stay in the namespace of DesugarCase for gtest to find it.
void PrintTo(const DesugarCase& c, std::ostream* os) { *os << testing::CaseName(c.text); }


// Supplies the parameter type and nothing else; the tree is built inside the test body, so nothing
// carries over from one case to the next.
class DesugarTest : public ::testing::TestWithParam<DesugarCase> {};

TEST_P(DesugarTest, ProducesCoreForm) {
  // This file name can show up only in the failure message of the next check; no expected core
  // form contains it.
  auto tree = ParseValid("d.jsonnet", GetParam().text);
  // Fatal, because the tree is dereferenced below. The message is evaluated only on failure, which
  // is when there is an error to read.
  ASSERT_TRUE(tree.has_value()) << tree.error().Text();
  EXPECT_EQ(testing::Dump(tree->Root()), GetParam().core) << GetParam().text;
}

// A slice passes four arguments with null for each part left out, so a[::3] gives [a null null 3].
// The operands of in are swapped, because objectHasAll takes the object first. In a comprehension
// each for becomes a flatMap, each if a conditional with [] as its else branch, and the innermost
// body a one-element array. Generated calls name $std while a written call keeps std, so a text
// that binds its own std does not redirect them. In the precedence cases nesting shows binding
// strength: 1 << 2 + 3 gives (<< 1 (+ 2 3)).
INSTANTIATE_TEST_SUITE_P(
    Forms, DesugarTest,
    ::testing::Values(
        DesugarCase{"(1)", "1"},
        DesugarCase{"((((true))))", "true"},
        DesugarCase{"local a = {}; a.b", "(local a={local $=self} (index a \"b\"))"},
        DesugarCase{"local a = {}; a['b']", "(local a={local $=self} (index a \"b\"))"},
        DesugarCase{"local a = []; a[1:2]", "(local a=[] (apply (index $std \"slice\") [a 1 2 null]))"},
        DesugarCase{"local a = []; a[::3]", "(local a=[] (apply (index $std \"slice\") [a null null 3]))"},
        DesugarCase{"local a = []; a[:]", "(local a=[] (apply (index $std \"slice\") [a null null null]))"},
        DesugarCase{"local a = []; a[1::]", "(local a=[] (apply (index $std \"slice\") [a 1 null null]))"},
        DesugarCase{"local a = []; a[:2:]", "(local a=[] (apply (index $std \"slice\") [a null 2 null]))"},
        DesugarCase{"{a: super.b, c: super['d'], e: 'f' in super}",
                    "{local $=self, \"a\": (super-index \"b\"), \"c\": (super-index \"d\"), \"e\": (in-super \"f\")}"},
        DesugarCase{"1 % 2", "(apply (index $std \"mod\") [1 2])"},
        DesugarCase{"'a' in {}", "(apply (index $std \"objectHasAll\") [{local $=self} \"a\"])"},
        DesugarCase{"local a = {}; a {b: 1}", "(local a={local $=self} (+ a {local $=self, \"b\": 1}))"},
        DesugarCase{"{a: $}", "{local $=self, \"a\": $}"},
        DesugarCase{"assert true : 'm'; 1", "(if true 1 (error \"m\"))"},
        DesugarCase{"assert true; 1", "(if true 1 (error \"Assertion failed\"))"},
        DesugarCase{"if true then 1", "(if true 1 null)"},
        DesugarCase{"if true then 1 else 2", "(if true 1 2)"},
        DesugarCase{"local f(x) = x; f", "(local f=(function (x) x) f)"},
        DesugarCase{"{f(x): x, g(y)::1, h()::: 2}",
                    "{local $=self, \"f\": (function (x) x), \"g\":: (function (y) 1), \"h\"::: (function () 2)}"},
        DesugarCase{"{a: 1, 'b': 2, [3]: 4}", "{local $=self, \"a\": 1, \"b\": 2, 3: 4}"},
        DesugarCase{"{a+: 1, b+:: 2, c+::: 3}", "{local $=self, \"a\"+: 1, \"b\"+:: 2, \"c\"+::: 3}"},
        DesugarCase{"{local x = 1, a: x, local y = 2}", "{local x=1, local y=2, local $=self, \"a\": x}"},
        DesugarCase{"{assert true : 'm', assert false}",
                    "{local $=self, assert (if true true (error \"m\")), assert (if false true (error \"Object "
                    "assertion failed.\"))}"},
        DesugarCase{"[x for x in [1]]", "(apply (index $std \"flatMap\") [(function (x) [x]) [1]])"},
        DesugarCase{"[x for x in [1] if x for y in [x]]",
                    "(apply (index $std \"flatMap\") [(function (x) (if x (apply (index $std \"flatMap\") [(function "
                    "(y) [x]) [x]]) [])) [1]])"},
        DesugarCase{"[x, for x in [1] if x if !x]",
                    "(apply (index $std \"flatMap\") [(function (x) (if x (if (! x) [x] []) [])) [1]])"},
        DesugarCase{"{[k]: v for k in ['a'] for v in [1]}",
                    "(apply (index $std \"$objectFlatMerge\") [(apply (index $std \"flatMap\") [(function (k) (apply "
                    "(index $std \"flatMap\") [(function (v) [{local $=self, k: v}]) [1]])) [\"a\"]])])"},
        DesugarCase{"{local l = k, [k]: l, for k in ['a']}",
                    "(apply (index $std \"$objectFlatMerge\") [(apply (index $std \"flatMap\") [(function (k) [{local "
                    "l=k, local $=self, k: l}]) [\"a\"]])])"},
        // Only objects outside every field, local and assertion get "$".
        DesugarCase{"{a: {b: 1}, c: [{}], local d = {}, assert {} == {}}",
                    "{local d={}, local $=self, assert (if (== {} {}) true (error \"Object assertion failed.\")), "
                    "\"a\": {\"b\": 1}, \"c\": [{}]}"},
        DesugarCase{"{a: function() {}}", "{local $=self, \"a\": (function () {})}"},
        DesugarCase{"{[{}.x]: 1}", "{local $=self, (index {local $=self} \"x\"): 1}"},
        DesugarCase{"{a: {[k]: 1 for k in []}}",
                    "{local $=self, \"a\": (apply (index $std \"$objectFlatMerge\") [(apply (index $std \"flatMap\") "
                    "[(function (k) [{k: 1}]) []])])}"},
        DesugarCase{"[{ a: 1 } for x in [1]]",
                    "(apply (index $std \"flatMap\") [(function (x) [{local $=self, \"a\": 1}]) [1]])"},
        DesugarCase{"std.foo(1, a=2) tailstrict", "(apply (index std \"foo\") [1 a=2] tailstrict)"},
        DesugarCase{"function(x, y=1) x", "(function (x y=1) x)"},
        DesugarCase{"import 'a'", "(import \"a\")"},
        DesugarCase{"importstr @'b'", "(importstr \"b\")"},
        DesugarCase{"importbin \"c\"", "(importbin \"c\")"},
        DesugarCase{"-!~+1", "(- (! (~ (+ 1))))"},
        DesugarCase{"true != null == false", "(== (!= true null) false)"},
        DesugarCase{"error 'x'", "(error \"x\")"},
        DesugarCase{"local x = 1, y = x; y", "(local x=1 y=x y)"},
        // Precedence and left associativity.
        DesugarCase{"1 + 2 * 3 - 4", "(- (+ 1 (* 2 3)) 4)"},
        DesugarCase{"1 - 2 - 3", "(- (- 1 2) 3)"},
        DesugarCase{"1 << 2 + 3 < 4 == 5 & 6 ^ 7 | 8 && 9 || 10",
                    "(|| (&& (| (^ (& (== (< (<< 1 (+ 2 3)) 4) 5) 6) 7) 8) 9) 10)"},
        DesugarCase{"-1 * 2", "(* (- 1) 2)"},
        DesugarCase{"-{}.a", "(- (index {local $=self} \"a\"))"},
        DesugarCase{"1 + local x = 2; x + 3", "(+ 1 (local x=2 (+ x 3)))"},
        DesugarCase{"1 + if true then 2 else 3 + 4", "(+ 1 (if true 2 (+ 3 4)))"},
        DesugarCase{"1 < 2 in {}", "(apply (index $std \"objectHasAll\") [{local $=self} (< 1 2)])"}));

}  // namespace
}  // namespace quorvex::syntax
