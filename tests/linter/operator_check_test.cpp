// Unary and binary operators against the inferred types of their operands,
// and where each finding is placed.
#include "linter/operator_check.hpp"

#include <gtest/gtest.h>

#include "lint_fixture.hpp"

namespace quorvex::linter {
namespace {

using testing::ExpectCases;

// A unary finding spans the operator and its operand as written, not the operand's value: for !b
// it is 0:14-0:16, though the {} bound to b starts at 0:10. It carries no code, shown as "-".
TEST(UnaryOp, OperandTypes) {
  // Each text runs through the whole linter and its full list is compared, so {} means silence
  // from all checks, and a row's locals must be used or an UnusedVar finding would join the list.
  ExpectCases({
      {"!5", {"0:0-0:2 2 - expected boolean for operand of binary operator '!' but got type 'number'"}},
      {"-'a'", {"0:0-0:4 2 - expected number for operand of binary operator '-' but got type 'string'"}},
      {"+[]", {"0:0-0:3 2 - expected number for operand of binary operator '+' but got type 'array'"}},
      {"~true", {"0:0-0:5 2 - expected number for operand of binary operator '~' but got type 'boolean'"}},
      {"local b = {}; !b", {"0:14-0:16 2 - expected boolean for operand of binary operator '!' but got type 'object'"}},
      {"[!true, -1, ~1, +1.5]", {}},
      {"function(x) [!x, -x]", {}},
      // Operators give no type themselves (besides comparisons).
      {"!(1 == 2)", {}},
      {"-(1 == 2)", {"0:0-0:9 2 - expected number for operand of binary operator '-' but got type 'boolean'"}},
  });
}

// The operands are judged separately, so {} << [] gives two findings. In local s = 'a'; s - 1 the
// finding sits at 0:10-0:13, the literal, not at the s in column 15.
TEST(BinaryOp, ArithmeticAndBitwise) {
  ExpectCases({
      // Each operand at the range of its value.
      {"'a' * 2", {"0:0-0:3 2 TypeMismatch expected number for lhs of operator '*' but got type 'string'"}},
      {"local s = 'a'; s - 1", {"0:10-0:13 2 TypeMismatch expected number for lhs of operator '-' but got type 'string'"}},
      {"1 / true", {"0:4-0:8 2 TypeMismatch expected number for rhs of operator '/' but got type 'boolean'"}},
      {"{} << []",
       {"0:0-0:2 2 TypeMismatch expected number for lhs of operator '<<' but got type 'object'",
        "0:6-0:8 2 TypeMismatch expected number for rhs of operator '<<' but got type 'array'"}},
      {"null >> 1", {"0:0-0:4 2 TypeMismatch expected number for lhs of operator '>>' but got type 'null'"}},
      {"'x' & 1", {"0:0-0:3 2 TypeMismatch expected number for lhs of operator '&' but got type 'string'"}},
      {"1 ^ 'x'", {"0:4-0:7 2 TypeMismatch expected number for rhs of operator '^' but got type 'string'"}},
      {"1 | 'x'", {"0:4-0:7 2 TypeMismatch expected number for rhs of operator '|' but got type 'string'"}},
      {"[1 * 2, 1 - 2, 1 / 2, 1 << 2, 1 >> 2, 1 & 2, 1 ^ 2, 1 | 2]", {}},
      // A function in local form is placed at its body.
      {"local f(x) = x;\nf - 1", {"0:13-0:14 2 TypeMismatch expected number for lhs of operator '-' but got type 'function'"}},
      // Any on either side silences the whole check.
      {"function(x) ['a' * x, x * 'a', x - true]", {}},
  });
}

// Here the operands are compared with each other, not each with number, so a mismatch gives one
// finding over the whole expression: 1 + {} is reported at 0:0-0:6. The row o { b: 2 } is
// Jsonnet's short form of o + { b: 2 }.
TEST(BinaryOp, Plus) {
  ExpectCases({
      {"[1] + [2]", {}},
      {"{} + {}", {}},
      {"'a' + 'b'", {}},
      // A string on either side is concatenation.
      {"'port: ' + 8080", {}},
      {"8080 + ''", {}},
      {"'a' + {}", {}},
      {"[] + 'a'", {}},
      {"'a' + null", {}},
      {"1 + {}", {"0:0-0:6 2 TypeMismatch + operator cannot add different types 'number' and 'object'"}},
      {"[1] + true", {"0:0-0:10 2 TypeMismatch + operator cannot add different types 'array' and 'boolean'"}},
      {"null + 1", {"0:0-0:8 2 TypeMismatch + operator cannot add different types 'null' and 'number'"}},
      {"local o = { a: 1 }; o { b: 2 }", {}},
      {"function(x) x + 1", {}},
  });
}

// Ordering operators get two independent checks: each operand must be a number, array or string,
// and both must have the same type. true < 1 fails both, null > null only the first (once per
// operand), [1] <= 'a' only the second. Findings are sorted by start, then end, so in 1 >= {} the
// whole expression at column 0 precedes the operand at column 5. Equality needs only matching
// types, so null == null passes.
TEST(BinaryOp, Comparisons) {
  ExpectCases({
      {"true < 1",
       {"0:0-0:4 2 TypeMismatch expected number, array, or string for lhs of operator '<' but got type 'boolean'",
        "0:0-0:8 2 TypeMismatch < operator cannot compare different types 'boolean' and 'number'"}},
      {"1 >= {}",
       {"0:0-0:7 2 TypeMismatch >= operator cannot compare different types 'number' and 'object'",
        "0:5-0:7 2 TypeMismatch expected number, array, or string for rhs of operator '>=' but got type 'object'"}},
      {"null > null",
       {"0:0-0:4 2 TypeMismatch expected number, array, or string for lhs of operator '>' but got type 'null'",
        "0:7-0:11 2 TypeMismatch expected number, array, or string for rhs of operator '>' but got type 'null'"}},
      {"[1] <= 'a'", {"0:0-0:10 2 TypeMismatch <= operator cannot compare different types 'array' and 'string'"}},
      {"['a' < 'b', 1 < 2, [1] > [0]]", {}},
      {"1 == '1'", {"0:0-0:8 2 TypeMismatch equal comparison is never true for different types 'number' and 'string'"}},
      {"null != {}", {"0:0-0:10 2 TypeMismatch not equal comparison is always true for different types 'null' and 'object'"}},
      {"[1 == 2, 'a' != 'b', null == null, {} == {}]", {}},
      {"function(x) [x == 1, x != null, x < 1]", {}},
  });
}

// Known and differing operand types stay silent here, unlike in the tables above. This also holds
// for % and in, which Jsonnet desugars into library calls.
TEST(BinaryOp, LogicalOperatorsAreNotChecked) {
  ExpectCases({
      {"true && 1", {}},
      {"'a' || {}", {}},
      {"1 % 'a'", {}},
      {"1 in {}", {}},
  });
}

}  // namespace
}  // namespace quorvex::linter
