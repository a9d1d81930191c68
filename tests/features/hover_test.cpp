// Hover over parsed texts: the text built from the inferred value and the
// range of the node under the cursor.
#include "features/hover.hpp"

#include <gtest/gtest.h>

#include "fixture.hpp"

namespace quorvex::features {
namespace {

using testing::Mark;
using testing::ResolverOf;
using testing::Span;

TEST(HoverTest, TextAndRangeOfTheNodeUnderTheCursor) {
  struct Case {
    const char* name;
    const char* text;
    const char* hover;      // the expected text, or its beginning when `prefix`
    const char* rangeText;  // what the range covers
    // Counted from 0 and case-sensitive: in the documented function "Adds" does not match "add",
    // so 0 is the declaration and 1 the call.
    int nth;                // which occurrence of it
    // For the catalogue function, where only the signature line is fixed here and not the text
    // behind it.
    bool prefix = false;
  } cases[] = {
      {"variable: its value, the range of the use", "local x = 5; <|>x", "number\n5", "x", 1},
      {"catalogue function", "local a = []; std.le<|>ngth(a)", "function(x) -> number\n", "std.length", 0, true},
      {"documented function",
       "// Adds two numbers.\nlocal add(a, /*: number */ b) = a + b;\n<|>add(1, 2)",
       "function(a, b: number)\n// Adds two numbers.", "add", 1},
      {"documented field", "local o = {\n  // The answer.\n  a: 42,\n};\no.<|>a", "number\n// The answer.\n42", "o.a", 0},
      {"string literal", "'a<|>bc'", "string\nabc", "'abc'", 0},
      {"object", "<|>{ a: 1 }", "object", "{ a: 1 }", 0},
      {"parameter without default", "function(p) <|>p", "any", "p", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto doc = Mark(c.text);
    auto resolver = ResolverOf(doc.text);
    ASSERT_NE(resolver, nullptr);
    const auto hover = Hover(*resolver, doc.cursor);
    // Hover returns an optional, so this has to stop the test before the dereferences below.
    ASSERT_TRUE(hover.has_value());
    EXPECT_EQ(hover->contents.kind, "plaintext");
    if (c.prefix) {
      EXPECT_TRUE(hover->contents.value.starts_with(c.hover)) << hover->contents.value;
      // The beginning alone is not enough: something has to follow the signature line.
      EXPECT_GT(hover->contents.value.size(), std::string_view(c.hover).size());
    } else {
      EXPECT_EQ(hover->contents.value, c.hover);
    }
    ASSERT_TRUE(hover->range.has_value());
    // On a member the range covers the whole access, not just the name: with the cursor inside
    // `length`, `std.length` spans characters 14 to 24. Unlike the cursor, ranges are 0-based.
    EXPECT_EQ(*hover->range, Span(doc.text, c.rangeText, c.nth));
  }
}

// Texts that do not parse: the expressions of their tree hover as in a
// valid text, those inside a call left open and inside what did not parse
// too.
TEST(HoverTest, InTextsThatDoNotParse) {
  // Put before most of the cases, so occurrences are counted through it as well: `lib` number 0 is
  // the declaration here and number 1 the first use in the case's own text.
  const std::string lib = "local lib = { greet(name):: 'hi ' + name, size: 3 };\nlocal f(a, b) = a;\n";
  struct Case {
    const char* name;
    std::string text;
    const char* hover;
    const char* rangeText;
    int nth;
    bool prefix = false;
  } cases[] = {
      {"a field three lines above a broken one", lib + "{\n  a: lib.gr<|>eet('x'),\n  b: 1,\n  c: 2,\n  d: lib.size +,\n}",
       "function(name)", "lib.greet", 0},
      {"a field three lines below a broken one", lib + "{\n  b: lib.size +,\n  c: 2,\n  d: 3,\n  a: lib.gr<|>eet('x'),\n}",
       "function(name)", "lib.greet", 0},
      {"the standard library there", lib + "{\n  b: lib.size +,\n  c: 2,\n  d: 3,\n  a: std.le<|>ngth([]),\n}",
       "function(x) -> number\n", "std.length", 0, true},
      {"the callee of a call left open", lib + "lib.gr<|>eet(", "function(name)", "lib.greet", 0},
      {"an argument of a call left open", lib + "f(li<|>b.size, ", "object", "lib", 1},
      {"a member in a call left open", lib + "f(1, lib.si<|>ze", "number\n3", "lib.size", 0},
      {"inside what did not parse", lib + "[1 li<|>b.size]", "object", "lib", 1},
      {"a member inside what did not parse", lib + "[1 lib.si<|>ze]", "number\n3", "lib.size", 0},
      {"the left operand of an unfinished operator", lib + "lib.si<|>ze +", "number\n3", "lib.size", 0},
      {"a value extended by an unfinished operator", "local o = { a: 1 } +;\no.<|>a", "number\n1", "o.a", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto doc = Mark(c.text);
    // Returns null, with a failure recorded, if the text parses without errors. No import table is
    // passed because none of these texts import.
    auto resolver = testing::BrokenResolverOf(doc.text);
    ASSERT_NE(resolver, nullptr);
    const auto hover = Hover(*resolver, doc.cursor);
    ASSERT_TRUE(hover.has_value());
    if (c.prefix) {
      EXPECT_TRUE(hover->contents.value.starts_with(c.hover)) << hover->contents.value;
    } else {
      EXPECT_EQ(hover->contents.value, c.hover);
    }
    ASSERT_TRUE(hover->range.has_value());
    // The part of `lib.size` under the cursor decides the node: inside `lib` the range is that
    // variable alone and the hover is "object", inside `size` it is the whole `lib.size` and the
    // hover is its number.
    EXPECT_EQ(*hover->range, Span(doc.text, c.rangeText, c.nth));
  }
}

TEST(HoverTest, NothingUnderTheCursorIsNoHover) {
  struct Case {
    const char* name;
    const char* text;
    // Has to match the text, since each resolver helper rejects the other kind: ResolverOf fails
    // on a text that does not parse, BrokenResolverOf on one that does.
    bool broken = false;
  } cases[] = {
      {"past every node", "{ a: 1 }\n\n<|>"},
      {"a member missing after a dot", "local o = {};\n[o.<|>]", true},
      {"an operand missing", "local o = {};\n{ a: o + <|>, b: 1 }", true},
      {"between what did not parse", "[1 <|> 2]", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto doc = Mark(c.text);
    // Only the chosen helper runs, so the other one records no failure for this text.
    auto resolver = c.broken ? testing::BrokenResolverOf(doc.text) : ResolverOf(doc.text);
    ASSERT_NE(resolver, nullptr);
    // Neighbours must not answer for the gap. Without its mark the last text is "[1  2]" with the
    // cursor at column 4, on the second space, and neither number may be reported. Likewise `o.`
    // with nothing behind it must not give the hover of `o`, nor the missing operand that of the
    // object around it.
    EXPECT_FALSE(Hover(*resolver, doc.cursor).has_value());
  }
}

}  // namespace
}  // namespace quorvex::features
