// Which binding a name refers to, found along the scope stack of a var.
#include "analysis/varbind.hpp"

#include <gtest/gtest.h>

#include "fixture.hpp"

namespace quorvex::analysis {
namespace {

struct Found {
  std::optional<varbind> bind;
  syntax::Tree tree;  // keeps the nodes alive
};

// The binding of the `nth` var named `name` in walk order.
Found BindingOf(const std::string& text, std::string_view name, int nth = 0) {
  Found out;
  out.tree = testing::MustParse(text);
  WalkStack(out.tree.Root(), [&](const syntax::Node* n, const ScopeStack& stack) {
    const auto* var = n != nullptr ? n->As<syntax::Var>() : nullptr;
    if (var != nullptr && var->name() == name && nth-- == 0) out.bind = findVarbindInStack(name, stack);
    return true;
  });
  return out;
}

TEST(FindVarbindInStack, TheInnermostBindingWins) {
  struct Case {
    std::string text;
    std::string_view name;
    int nth;
    syntax::NodeKind def;        // the kind of the binding node
    std::string_view defPrefix;  // the text where that node starts
  } cases[] = {
      {"local x = 1; local x = 2; x", "x", 0, syntax::NodeKind::kLocal, "local x = 2"},
      {"local x = 1; function(x) x", "x", 0, syntax::NodeKind::kFunction, "function"},
      {"local a = b, b = 1; a", "b", 0, syntax::NodeKind::kLocal, "local a"},
      {"{ local h = 1, v: h }", "h", 0, syntax::NodeKind::kObject, "{"},
      // The name expression of a computed field sees past its object.
      {"local k = 'a'; { local k = 'b', [k]: 1 }", "k", 0, syntax::NodeKind::kLocal, "local k = 'a'"},
      {"local k = 'a'; { local k = 'b', [k]: k }", "k", 1, syntax::NodeKind::kObject, "{"},
  };
  for (const Case& c : cases) {
    Found f = BindingOf(c.text, c.name, c.nth);
    ASSERT_TRUE(f.bind.has_value()) << c.text;
    EXPECT_EQ(f.bind->name, c.name) << c.text;
    EXPECT_EQ(f.bind->def->kind, c.def) << c.text;
    const auto begin = f.bind->def->range().begin;
    EXPECT_EQ(c.text.substr(static_cast<std::size_t>(begin.column - 1), c.defPrefix.size()), c.defPrefix) << c.text;
  }
}

TEST(FindVarbindInStack, NamesNoNodeBinds) {
  EXPECT_FALSE(BindingOf("std.length([])", "std").bind.has_value());
  EXPECT_FALSE(BindingOf("[x for x in [1]]", "$std").bind.has_value());
  // `$` is the outermost object's own local.
  Found dollar = BindingOf("{ a: { b: $.c }, c: 1 }", "$");
  ASSERT_TRUE(dollar.bind.has_value());
  EXPECT_EQ(dollar.bind->def, dollar.tree.Root());
}

}  // namespace
}  // namespace quorvex::analysis
