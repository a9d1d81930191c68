// Document symbols over parsed texts: the variables of the top-level local
// chain, sorted, with their types and ranges.
#include "features/document_symbol.hpp"

#include <gtest/gtest.h>

#include "fixture.hpp"

namespace quorvex::features {
namespace {

using nlohmann::json;
using testing::Span;

// Only the chain of locals leading to the final expression counts, and an `assert` in between does
// not end it. Locals of a function body or an object are left out, though the range of `g` does
// cover the `z` inside it.
TEST(DocumentSymbolTest, TopLevelLocals) {
  struct Case {
    const char* name;
    const char* text;
    // name, detail, the text the range covers
    std::vector<std::tuple<const char*, const char*, const char*>> symbols;
  } cases[] = {
      {"no locals", "{ a: 1 }", {}},
      {"sorted by name", "local b = 2; local a = 'x'; { k: a }", {{"a", "string", "a = 'x'"}, {"b", "number", "b = 2"}}},
      {"function form at its place", "local f(x) = x;\nf(1)", {{"f", "function", "f(x) = x"}}},
      {"through an assertion", "local a = {}; assert true; local b = []; a + b",
       {{"a", "object", "a = {}"}, {"b", "array", "b = []"}}},
      {"a local named std is the document's", "local std = 1; std", {{"std", "number", "std = 1"}}},
      {"not inside objects or functions", "local g = function(y) local z = y; z; { local w = 1, v: w }",
       {{"g", "function", "g = function(y) local z = y; z"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto resolver = testing::ResolverOf(c.text);
    ASSERT_NE(resolver, nullptr);
    const auto symbols = DocumentSymbol(resolver->Document().Root());
    // Has to stop the case on a mismatch, because the loop indexes `c.symbols` by the position in
    // `symbols`.
    ASSERT_EQ(symbols.size(), c.symbols.size());
    for (std::size_t i = 0; i < symbols.size(); ++i) {
      const auto& [name, detail, covered] = c.symbols[i];
      EXPECT_EQ(symbols[i].name, name);
      EXPECT_EQ(symbols[i].detail, detail);
      // LSP's symbol kind for a variable, used even where the detail says `function`.
      EXPECT_EQ(symbols[i].kind, 13);
      EXPECT_EQ(symbols[i].range, Span(c.text, covered));
      EXPECT_EQ(symbols[i].selectionRange, symbols[i].range);
    }
  }
  // A null root is accepted and yields no symbols.
  EXPECT_TRUE(DocumentSymbol(nullptr).empty());
}

}  // namespace
}  // namespace quorvex::features
