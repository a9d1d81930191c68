// Calls: cardinality, named arguments, calling what is not a function, and
// argument types against annotated and catalogued parameter types.
#include "linter/call_check.hpp"

#include <gtest/gtest.h>

#include "lint_fixture.hpp"

namespace quorvex::linter {
namespace {

using testing::ExpectCases;

TEST(CallCheck, Cardinality) {
  ExpectCases({
      {"local f(a, b) = a; f(1)",
       {"0:19-0:23 1 ArgumentCardinality too few arguments in function call (1 arguments for 2 required parameters)"}},
      {"local f(a, b=2) = a; f(1, 2, 3)",
       {"0:21-0:31 1 ArgumentCardinality too many arguments in function call (3 arguments for 2 parameters)"}},
      // Counts only: one argument for one required parameter, though `a` is
      // not the one given.
      {"local f(a, b=2) = a; f(b=3)", {}},
      {"local f(a, b=2) = a; [f(1), f(1, 2), f(a=1, b=2), f(b=1, a=2)]", {}},
      {"local f() = 1; f(1)",
       {"0:15-0:19 1 ArgumentCardinality too many arguments in function call (1 arguments for 0 parameters)"}},
      // Methods, functions reached through fields, imports and in place.
      {"local o = { m(x):: x }; o.m()",
       {"0:24-0:29 1 ArgumentCardinality too few arguments in function call (0 arguments for 1 required parameters)"}},
      {"(function(x) x)()",
       {"0:0-0:17 1 ArgumentCardinality too few arguments in function call (0 arguments for 1 required parameters)"}},
      // The catalogue's signatures, optional parameters included.
      {"std.length(1, 2)",
       {"0:0-0:16 1 ArgumentCardinality too many arguments in function call (2 arguments for 1 parameters)"}},
      {"std.get({}, 'a')", {}},
      {"std.get({})",
       {"0:0-0:11 1 ArgumentCardinality too few arguments in function call (1 arguments for 2 required parameters)"}},
  });
}

TEST(CallCheck, NamedArguments) {
  ExpectCases({
      {"local f(a) = a; f(1, a=2)",
       {"0:16-0:25 2 ArgumentCardinality duplicate named argument 'a'",
        "0:16-0:25 1 ArgumentCardinality too many arguments in function call (2 arguments for 1 parameters)"}},
      {"local f(a, b=1) = a; f(a=1, a=2)", {"0:21-0:32 2 ArgumentCardinality duplicate named argument 'a'"}},
      {"local f(a) = a; f(c=1)",
       {"0:16-0:22 1 UnknownArgument unknown named argument 'c'"}},
      {"local f(a=1) = a; f(c=1, c=2)",
       {"0:18-0:29 2 ArgumentCardinality duplicate named argument 'c'",
        "0:18-0:29 1 ArgumentCardinality too many arguments in function call (2 arguments for 1 parameters)",
        "0:18-0:29 1 UnknownArgument unknown named argument 'c'",
        "0:18-0:29 1 UnknownArgument unknown named argument 'c'"}},
      // Nothing is known of a parameter: only names given twice are found.
      {"function(g) g(x=1, x=2)", {"0:12-0:23 2 ArgumentCardinality duplicate named argument"}},
      {"function(g) g(x=1, y=2, x=3, y=4, x=5)",
       {"0:12-0:38 2 ArgumentCardinality duplicate named argument",
        "0:12-0:38 2 ArgumentCardinality duplicate named argument",
        "0:12-0:38 2 ArgumentCardinality duplicate named argument"}},
      {"function(g) g(1, x=1)", {}},
  });
}

TEST(CallCheck, CallingWhatIsNotAFunction) {
  ExpectCases({
      {"local o = {}; o(1)", {"0:14-0:18 1 TypeMismatch calling non-function type 'object'"}},
      {"local o = {}; o(x=1, x=2)",
       {"0:14-0:25 1 TypeMismatch calling non-function type 'object'",
        "0:14-0:25 2 ArgumentCardinality duplicate named argument"}},
      {"'s'()", {"0:0-0:5 1 TypeMismatch calling non-function type 'string'"}},
      {"local n = null; n()", {"0:16-0:19 1 TypeMismatch calling non-function type 'null'"}},
      // Calls made by the desugaring have no known signature.
      {"'%d' % 1", {}},
      {"'a' in {}", {}},
      {"[x for x in [1]]", {}},
      {"[1, 2, 3][1:2]", {}},
  });
}

TEST(CallCheck, ArgumentTypes) {
  ExpectCases({
      {"function(v) local f(x /*: string */) = x; [f(1), f(x=1), f(v), f('s'), f(x='s')]",
       {"0:43-0:47 2 TypeMismatch mismatched argument type for 'x' expected 'string' got 'number'",
        "0:49-0:55 2 TypeMismatch mismatched argument type for 'x' expected 'string' got 'number'"}},
      // No widening: null is not a string.
      {"local f(x /*: string */) = x; f(null)",
       {"0:30-0:37 2 TypeMismatch mismatched argument type for 'x' expected 'string' got 'null'"}},
      // Each named argument against its own parameter.
      {"local f(a /*: string */ = 'x', b /*: number */ = 1) = a; [f(b='s'), f(a='s')]",
       {"0:58-0:66 2 TypeMismatch mismatched argument type for 'b' expected 'number' got 'string'"}},
      // Arguments beyond the parameters are counted, not typed.
      {"local f(x /*: string */) = x; f('s', 1)",
       {"0:30-0:39 1 ArgumentCardinality too many arguments in function call (2 arguments for 1 parameters)"}},
      // The catalogue's types; a variable's type is followed.
      {"local s = 'abc'; [std.substr(s, 0, 1), std.substr(1, s, 1)]",
       {"0:39-0:58 2 TypeMismatch mismatched argument type for 'from' expected 'number' got 'string'",
        "0:39-0:58 2 TypeMismatch mismatched argument type for 'str' expected 'string' got 'number'"}},
  });
}

}  // namespace
}  // namespace quorvex::linter
