// Helpers of the analysis tests: parsing a text that must parse, positions
// of snippets in it, and finding nodes by kind and text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "analysis/init_tables.hpp"
#include "analysis/walk.hpp"
#include "syntax/parse.hpp"

namespace quorvex::analysis::testing {

inline syntax::Tree MustParse(std::string text, std::string_view file = "test.jsonnet") {
  InitTables();
  auto tree = syntax::ParseValid(file, std::move(text));
  if (!tree) {
    ADD_FAILURE() << "does not parse: " << tree.error().Text();
    return {};
  }
  return std::move(*tree);
}

// The 1-based position of byte `offset` of the `nth` occurrence of `needle`.
inline syntax::Location LocOf(std::string_view text, std::string_view needle, int offset = 0, int nth = 0) {
  std::size_t at = text.find(needle);
  for (int i = 0; i < nth && at != std::string_view::npos; ++i) at = text.find(needle, at + 1);
  if (at == std::string_view::npos) {
    ADD_FAILURE() << "no " << needle;
    return {};
  }
  at += static_cast<std::size_t>(offset);
  syntax::Location loc{1, 1};
  for (std::size_t i = 0; i < at; ++i) {
    if (text[i] == '\n') {
      ++loc.line;
      loc.column = 1;
    } else {
      ++loc.column;
    }
  }
  return loc;
}

// Every node of the tree in walk order.
inline std::vector<const syntax::Node*> AllNodes(const syntax::Node* root) {
  std::vector<const syntax::Node*> out;
  WalkStack(root, [&](const syntax::Node* n, const ScopeStack&) {
    if (n != nullptr) out.push_back(n);
    return true;
  });
  return out;
}

// The `nth` var node named `name` in walk order, or null.
inline const syntax::Var* FindVar(const syntax::Node* root, std::string_view name, int nth = 0) {
  for (const syntax::Node* n : AllNodes(root)) {
    if (const auto* v = n->As<syntax::Var>(); v != nullptr && v->name() == name && nth-- == 0) return v;
  }
  ADD_FAILURE() << "no var " << name;
  return nullptr;
}

// The `nth` node of that kind in walk order, or null.
inline const syntax::Node* FindKind(const syntax::Node* root, syntax::NodeKind kind, int nth = 0) {
  for (const syntax::Node* n : AllNodes(root)) {
    if (n->kind == kind && nth-- == 0) return n;
  }
  ADD_FAILURE() << "no node of kind " << syntax::NodeKindName(kind);
  return nullptr;
}

}  // namespace quorvex::analysis::testing
