// The lint driver: unused variables (what counts as a use, what is never
// reported), imports that cannot be supplied, the order of findings, HasErrors,
// and trees the walk must survive.
#include "linter/lint.hpp"

#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "linter/diagnostic.hpp"
#include "linter/sort_diags.hpp"
#include "lint_fixture.hpp"

namespace quorvex::linter {
namespace {

using testing::ExpectCases;
using testing::Lint;
using testing::LintCase;

TEST(UnusedVariables, WhatCountsAsAUse) {
  ExpectCases({
      {"local x = 1; 2", {"0:6-0:11 2 UnusedVar unused local variable 'x'"}},
      {"local x = 1; local y = x; y", {}},
      // The reference binds to the innermost x.
      {"local x = 1; local x = 2; x", {"0:6-0:11 2 UnusedVar unused local variable 'x'"}},
      {"local x = 1; function(x) x", {"0:6-0:11 2 UnusedVar unused local variable 'x'"}},
      // Binds of one local see each other, in either order.
      {"local a = b, b = 1; a", {}},
      {"local a = 1, b = a; b", {}},
      // A recursive function refers to itself.
      {"local f(n) = if n == 0 then 0 else f(n - 1); 1", {}},
      // Function-form locals are reported where they are written.
      {"local f(x) = x; 1", {"0:6-0:14 2 UnusedVar unused local variable 'f'"}},
      // Object locals are ranged over the whole member.
      {"{ local h = 1, v: 2 }", {"0:2-0:13 2 UnusedVar unused local variable 'h'"}},
      {"{ local h = 1, v: h }", {}},
      {"{ local h = 1, assert h == 1 }", {}},
      {"{ local u = 1, [k]: 2 for k in ['a'] }", {"0:2-0:13 2 UnusedVar unused local variable 'u'"}},
  });
}

TEST(UnusedVariables, NeverReported) {
  ExpectCases({
      {"function(a, b) a", {}},
      {"[1 for x in [1]]", {}},
      {"{ [k]: 1 for k in ['a'] }", {}},
      // The implicit `$` of an object, used or not, and `self`.
      {"{ a: 1 }", {}},
      {"{ a: $.b, b: 1 }", {}},
      {"{ a: self.b, b: 1 }", {}},
      {"std.length([])", {}},
  });
}

TEST(UnusedVariables, ParameterDefaultsAreCode) {
  ExpectCases({
      // A local used only in a default is used: removing it breaks the code.
      {"local d = 1; function(p=d) p", {}},
      {"local d = 1; local f(p=d) = p; f()", {}},
      // Defaults see the function's parameters.
      {"local a = 1; function(a, b=a) b", {"0:6-0:11 2 UnusedVar unused local variable 'a'"}},
      {"local d = 1; function(p=local q = d; q) p", {}},
      {"function(p=local q = 1; 2) p", {"0:17-0:22 2 UnusedVar unused local variable 'q'"}},
      // And they are checked like any other code.
      {"function(p=!1) p", {"0:11-0:13 2 - expected boolean for operand of binary operator '!' but got type 'number'"}},
  });
}

TEST(UnusedVariables, ComputedFieldNamesLieOutsideTheirObject) {
  ExpectCases({
      // [k] is the outer k; the object's own k is the one in the body.
      {"local k = 'a'; { local k = 'b', [k]: k }", {}},
      {"local k = 'a'; { local k = 'b', [k]: 1 }", {"0:17-0:30 2 UnusedVar unused local variable 'k'"}},
      {"local k = 'a'; { local k = 'b', x: k, [k]: 1 }", {}},
      {"local k = 'a'; { local k = 'b', x: k }", {"0:6-0:13 2 UnusedVar unused local variable 'k'"}},
  });
}

TEST(Imports, NotFoundOverTheWholeImport) {
  const std::map<std::string, std::string> files = {
      {"lib.libsonnet", "{ a: 1 }"},
      {"broken.libsonnet", "{ a: "},
  };
  ExpectCases(
      {
          {"import 'missing.libsonnet'", {"0:0-0:26 2 ImportNotFound import not found: 'missing.libsonnet'"}},
          {"import 'lib.libsonnet'", {}},
          // A file that does not parse cannot be supplied either.
          {"import 'broken.libsonnet'", {"0:0-0:25 2 ImportNotFound import not found: 'broken.libsonnet'"}},
          {"importstr 'missing.txt'", {}},
          {"importbin 'missing.bin'", {}},
          // Nothing else is said of what the missing file would have held.
          {"local l = import 'missing.libsonnet';\nl.x + l.f(1)",
           {"0:10-0:36 2 ImportNotFound import not found: 'missing.libsonnet'"}},
          {"{\n  x: import \"a/b.jsonnet\",\n}", {"1:5-1:25 2 ImportNotFound import not found: 'a/b.jsonnet'"}},
      },
      files);
}

TEST(Ordering, ByStartThenEndThenMessageNeverBySeverity) {
  ExpectCases({
      // Same start: the shorter range first.
      {"true < 1",
       {"0:0-0:4 2 TypeMismatch expected number, array, or string for lhs of operator '<' but got type 'boolean'",
        "0:0-0:8 2 TypeMismatch < operator cannot compare different types 'boolean' and 'number'"}},
      // Same range: by message, so the warning comes before the error.
      {"local f(a) = a; f(1, a=2)",
       {"0:16-0:25 2 ArgumentCardinality duplicate named argument 'a'",
        "0:16-0:25 1 ArgumentCardinality too many arguments in function call (2 arguments for 1 parameters)"}},
      // Lines before columns; unused locals among the others.
      {"local x = 1;\nlocal y = 2;\n[!1, -'a']",
       {"0:6-0:11 2 UnusedVar unused local variable 'x'", "1:6-1:11 2 UnusedVar unused local variable 'y'",
        "2:1-2:3 2 - expected boolean for operand of binary operator '!' but got type 'number'",
        "2:5-2:9 2 - expected number for operand of binary operator '-' but got type 'string'"}},
  });
}

TEST(Ordering, TiesKeepTheirOrder) {
  std::vector<protocol::Diagnostic> diags;
  for (int i = 0; i < 200; ++i) {
    // Equal in range and message; told apart by their codes.
    const DiagCode code = static_cast<DiagCode>(i % 6);
    diags.push_back(newDiag({{3, 1}, {3, 4}}, i % 2 == 0 ? kSeverityError : kSeverityWarning, code, "same"));
    diags.back().source = std::to_string(i);
  }
  diags.push_back(newDiag({{0, 0}, {0, 0}}, kSeverityWarning, std::nullopt, "first"));
  sortDiags(diags);
  EXPECT_EQ(diags.front().message, "first");
  for (int i = 0; i < 200; ++i) EXPECT_EQ(diags[static_cast<std::size_t>(i) + 1].source, std::to_string(i));
}

TEST(Ordering, SameTextSameList) {
  const std::string text = "local a = 1, b = 2, c = 3;\n{ local d = 4, e: [!1, !2] }";
  const auto first = Lint(text);
  EXPECT_EQ(first.size(), 6u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Lint(text), first);
}

TEST(HasErrors, OnlySeverityOneCounts) {
  std::vector<protocol::Diagnostic> diags;
  EXPECT_FALSE(HasErrors(diags));
  diags.push_back(newDiag({}, kSeverityWarning, DiagCode::UnusedVar, "w"));
  diags.push_back(newDiag({}, 3, std::nullopt, "information"));
  EXPECT_FALSE(HasErrors(diags));
  diags.push_back(newDiag({}, kSeverityError, DiagCode::TypeMismatch, "e"));
  EXPECT_TRUE(HasErrors(diags));
  EXPECT_TRUE(HasErrors(testing::LintDiags("local o = {}; o(1)")));
  EXPECT_FALSE(HasErrors(testing::LintDiags("local x = 1; 2")));
}

TEST(LintAST, NullRootAndDeepTrees) {
  testutil::TreeResolver none{syntax::Tree()};
  EXPECT_TRUE(LintAST(nullptr, none).empty());

  // Deep nesting of locals and of binary operators: every level is visited
  // and inference stays bounded.
  std::string locals, sum = "0";
  for (int i = 0; i < 400; ++i) locals += fmt::format("local v{} = {};\n", i, i == 0 ? "1" : fmt::format("v{}", i - 1));
  EXPECT_EQ(Lint(locals + "v399"), std::vector<std::string>{});
  // Only the innermost operands have known types.
  for (int i = 0; i < 400; ++i) sum = "(" + sum + " - 'x')";
  const auto found = Lint(sum);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NE(found[0].find("expected number for rhs of operator '-' but got type 'string'"), std::string::npos);
}

TEST(LintAST, FindingsInOtherFilesArePlacedOnTheDocument) {
  const std::map<std::string, std::string> files = {{"lib.libsonnet", "{\n  name: 'x',\n  n: 5,\n}"}};
  ExpectCases(
      {
          // The operand's value is written in the library: the finding stays
          // on the operand as written here.
          {"local lib = import 'lib.libsonnet';\nlib.name - 1",
           {"1:0-1:8 2 TypeMismatch expected number for lhs of operator '-' but got type 'string'"}},
          {"local lib = import 'lib.libsonnet';\nlib.n[0]", {"1:0-1:5 1 TypeMismatch cannot index type 'number'"}},
          // Written in the document: the value's own place.
          {"local n = 5;\nn[0]", {"0:10-0:11 1 TypeMismatch cannot index type 'number'"}},
      },
      files);
}

}  // namespace
}  // namespace quorvex::linter
