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

// The text describes the value while the range covers the node under the cursor, so the two can
// lie far apart: hovering the last `x` shows the 5 of its definition. For a field access the range
// is the whole `o.a` or `std.length`, even with the cursor in the middle of the name. A string is
// shown without quotes, though its range includes them.
TEST(HoverTest, TextAndRangeOfTheNodeUnderTheCursor) {
  struct Case {
    const char* name;
    const char* text;
    const char* hover;      // the expected text, or its beginning when `prefix`
    const char* rangeText;  // what the range covers
    // Counted from 0, so 1 picks the use in `local x = 5; x` and not the declaration.
    int nth;                // which occurrence of it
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
    ASSERT_TRUE(hover.has_value());
    EXPECT_EQ(hover->contents.kind, "plaintext");
    if (c.prefix) {
      EXPECT_TRUE(hover->contents.value.starts_with(c.hover)) << hover->contents.value;
      // The prefix ends in a newline; being longer than it means that some documentation follows
      // the signature.
      EXPECT_GT(hover->contents.value.size(), std::string_view(c.hover).size());
    } else {
      EXPECT_EQ(hover->contents.value, c.hover);
    }
    ASSERT_TRUE(hover->range.has_value());
    EXPECT_EQ(*hover->range, Span(doc.text, c.rangeText, c.nth));
  }
}

TEST(HoverTest, NothingUnderTheCursorIsNoHover) {
  const auto doc = Mark("{ a: 1 }\n\n<|>");
  auto resolver = ResolverOf(doc.text);
  ASSERT_NE(resolver, nullptr);
  // The answer must be no hover at all, not one with empty contents.
  EXPECT_FALSE(Hover(*resolver, doc.cursor).has_value());
}

}  // namespace
}  // namespace quorvex::features
