// A tree parsed again by one field is linted by that field alone only when
// nothing outside it can see the change; whenever it is, the findings are
// exactly those of linting the whole new text.
#include "linter/whole_lint.hpp"

#include <gtest/gtest.h>

#include <string>

#include "lint_fixture.hpp"
#include "syntax/reparse.hpp"

namespace quorvex::linter {
namespace {

using testing::Describe;
using testing::kDocument;

// One row is one trip through parse, reparse and lint. `before` has to parse, and the step to
// `after` has to be small enough for Reparse to keep the rest of the tree; a row that breaks
// either rule stops the test instead of counting as a refusal.
struct PartialCase {
  std::string before;
  std::string after;  // `before` changed within one field
  // False means OfPartial gives no value at all, which differs from a value holding no findings.
  // In the rows that only add blanks above the document, true means the earlier findings are kept
  // and moved.
  bool alone;         // the field alone is linted again
  std::string why;
};

// Checks two things per row: whether the shortcut is taken, and, when it is, that its result
// equals a fresh lint of `after`.
TEST(WholeLint, AFieldIsLintedAloneOnlyWhenNothingElseCanSeeIt) {
  const std::vector<PartialCase> cases = {
      {"local u = 1;\n{\n  a: 1,\n  b: 2,\n}\n", "local u = 1;\n{\n  a: true + 1,\n  b: 2,\n}\n", true,
       "a finding appears in the field"},
      {"{\n  a: true + 1,\n  b: 2,\n}\n", "{\n  a: 1,\n  b: 2,\n}\n", true, "a finding goes away"},
      {"{\n  a: local z = 1; 2,\n}\n", "{\n  a: local z = 1; z,\n}\n", true, "a local of the field becomes used"},
      {"local u = 1;\n{\n  a: u + 1,\n  b: u,\n}\n", "local u = 1;\n{\n  a: u + 2,\n  b: u,\n}\n", true,
       "the same outer names"},
      {"{\n  x: { a: 1 },\n  a: 2,\n  b: self.x.a + 1,\n}\n", "{\n  x: { a: 1 },\n  a: true,\n  b: self.x.a + 1,\n}\n",
       true, "another object's field of the same name is read"},
      {"{\n  a: 1,\n  b: self.a + 1,\n}\n", "{\n  a: true,\n  b: self.a + 1,\n}\n", false, "read by self"},
      {"{\n  s: { a: 1 },\n  b: $.s.a + 1,\n}\n", "{\n  s: { a: true },\n  b: $.s.a + 1,\n}\n", false, "read by $"},
      {"{\n  local o = self.s,\n  s: {\n    a: 1,\n  },\n  b: o.a + 1,\n}\n",
       "{\n  local o = self.s,\n  s: {\n    a: true,\n  },\n  b: o.a + 1,\n}\n", false, "read through a local"},
      {"local o = {\n  a: 1,\n};\n{ b: o.a + 1 }\n", "local o = {\n  a: true,\n};\n{ b: o.a + 1 }\n", false,
       "a local's object read by name"},
      {"local o = {\n  a: 1,\n  c: 2,\n};\n{ b: o.c + 1 }\n", "local o = {\n  a: true,\n  c: 2,\n};\n{ b: o.c + 1 }\n",
       true, "a local's object, another field read"},
      {"local u = 1;\n{\n  a: 1,\n}\n", "local u = 1;\n{\n  a: u,\n}\n", false, "an outer local becomes used"},
      {"local u = 1;\n{\n  a: u,\n}\n", "local u = 1;\n{\n  a: 1,\n}\n", false, "an outer local becomes unused"},
      {"local u = 1;\n{\n  a: 1,\n  b: u,\n}\n", "local u = 1;\n{\n  a: u,\n  b: u,\n}\n", true,
       "an outer local used elsewhere too"},
      {"local u = 1;\n{\n  a: u,\n  b: u,\n}\n", "local u = 1;\n{\n  a: 1,\n  b: u,\n}\n", true,
       "an outer local still used elsewhere"},
      {"{\n  local h = 1,\n  a: 1,\n  b: h,\n}\n", "{\n  local h = 1,\n  a: std.length([h]),\n  b: h,\n}\n", true,
       "an object local and std"},
      {"local v = 1;\n{\n  a: local u = 1; u,\n}\n", "local v = 1;\n{\n  a: local u = 1; v,\n}\n", false,
       "an inner local becomes unused and an outer one used"},
      {"{\n  a: 1,\n  b: { c: super.a },\n}\n", "{\n  a: 3,\n  b: { c: super.a },\n}\n", false,
       "super is not followed"},
      {"{\n  '#a': 'doc',\n  a: 1,\n}\n", "{\n  '#a': 'docs',\n  a: 1,\n}\n", false, "a docsonnet field"},
      {"{\n  a: true + 1,\n  b: [\n    1,\n  ],\n  c: true + 2,\n}\n",
       "{\n  a: true + 1,\n  b: [\n    1,\n\n    2,\n  ],\n  c: true + 2,\n}\n", true,
       "line breaks typed move the findings after the field"},
      {"{\n  a: true + 1,\n  b: [\n    1,\n    2,\n  ],\n  c: true + 2,\n}\n",
       "{\n  a: true + 1,\n  b: [\n    1,    2,\n  ],\n  c: true + 2,\n}\n", true, "and a line break deleted"},
      {"{\n  a: { x: 1, y: true + 1 } + { z: 1 },\n}\n", "{\n  a: { x: 12, y: true + 1 } + { z: 1 },\n}\n", true,
       "a finding later on the line of the change moves along it"},
      {"{\n  a: 1,\n  b: true,\n  c: self.b + 1,\n}\n", "{\n  a: 1,\n\n    b: true,\n  c: self.b + 1,\n}\n", true,
       "blanks before a field read by name leave its readers' findings, moved"},
      {"{\n  a: 1,\n  b: true,\n  c: self.b + 1,\n}\n", "{\n  a: 1,\n  // b\n  b: true,\n  c: self.b + 1,\n}\n",
       false, "a comment above it may tell its readers more"},
      {"local u = 1;\n{\n  a: true + 1,\n}\n", "\n\n  local u = 1;\n{\n  a: true + 1,\n}\n", true,
       "line breaks and blanks typed above the document move every finding"},
      {"{ a: true + 1, b: 2 }\n", "   { a: true + 1, b: 2 }\n", true,
       "blanks typed before the first token move the findings on its line along it"},
      {"// head\nlocal u = 1;\n{\n  a: 1,\n}\n", "// header\nlocal u = 1;\n{\n  a: 1,\n}\n", false,
       "a comment above the document may document its first local"},
  };
  // Both tests call this themselves, so either can be run alone through a filter.
  analysis::InitTables();
  for (const PartialCase& c : cases) {
    SCOPED_TRACE(c.why);
    auto whole = syntax::ParseValid(kDocument, c.before);
    // Guards the dereference below. A failed ASSERT leaves the whole test, so later rows do not
    // run.
    ASSERT_TRUE(whole) << c.before;
    auto partial = syntax::Reparse(*whole, std::make_shared<const std::string>(c.after));
    // Proves that the tree really came from a partial parse. Without this, a row expecting false
    // could pass for the wrong reason. The null check comes first because the other two calls need
    // a tree.
    ASSERT_TRUE(partial && (partial->Replaced().after != nullptr || partial->OnlyLeadingFodder()))
        << "not parsed again by one field or by the fodder above the document: " << c.after;
    // Each tree gets a resolver of its own, declared before the lint that uses it and so destroyed
    // after it.
    testutil::TreeResolver wholeResolver(*whole);
    const WholeLint lint(*whole, wholeResolver);
    // Settles the starting point, so that a mismatch further down points at the partial step.
    EXPECT_EQ(Describe(lint.Diagnostics()), testing::Lint(c.before));
    testutil::TreeResolver partialResolver(*partial);
    const auto found = lint.OfPartial(*partial, partialResolver);
    // EXPECT rather than ASSERT: a row that wrongly goes alone still has its findings compared
    // below.
    EXPECT_EQ(found.has_value(), c.alone);
    if (found) {
      EXPECT_EQ(Describe(*found), testing::Lint(c.after));
    }
  }
}

// Equal text is not enough: the partial tree must descend from the very parse that was linted.
TEST(WholeLint, TreesOfAnotherParseAreNotItsOwn) {
  analysis::InitTables();
  const std::string text = "local u = 1;\n{\n  a: 1,\n}\n";
  auto whole = syntax::ParseValid(kDocument, text);
  auto other = syntax::ParseValid(kDocument, text);
  ASSERT_TRUE(whole && other);
  // Nothing reads `a`, and `u` is unused before and after, so the edit itself gives no ground for
  // refusal; only the tree it started from does.
  auto partial = syntax::Reparse(*other, std::make_shared<const std::string>("local u = 1;\n{\n  a: 2,\n}\n"));
  ASSERT_TRUE(partial);
  testutil::TreeResolver wholeResolver(*whole);
  const WholeLint lint(*whole, wholeResolver);
  testutil::TreeResolver partialResolver(*partial);
  EXPECT_FALSE(lint.OfPartial(*partial, partialResolver));
  // Nor is the whole parse itself a tree parsed again from it.
  EXPECT_FALSE(lint.OfPartial(*whole, wholeResolver));
}

}  // namespace
}  // namespace quorvex::linter
