// The lint of a whole parse, kept so that a tree parsed again from it by one
// changed field is linted by that field alone: the findings of the rest are
// the whole parse's. That holds only while nothing outside the field can see
// the change, so the field is linted alone only when
// - the names its code refers to outside itself are the same before and
//   after (so no outer local becomes used or unused),
// - no code outside it reads it by name (an index `x.name` whose object has
//   this very field, or any `super.name`), and
// - it is no docsonnet field (`'#name'` documents its sibling);
// otherwise, or for a tree not made from this parse, the caller lints the
// whole tree. Its findings never change once made; its index of names is
// made by the first OfPartial, once. Any thread.
#pragma once

#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/resolver.hpp"
#include "linter/lint.hpp"
#include "protocol/protocol.hpp"
#include "syntax/parse.hpp"

namespace quorvex::linter {

class WholeLint {
 public:
  // Lints `tree`, a whole parse, with a resolver whose root it is.
  WholeLint(syntax::Tree tree, analysis::Resolver& resolver);

  const syntax::Tree& Tree() const { return tree_; }
  std::vector<protocol::Diagnostic> Diagnostics() const;

  // The diagnostics of `partial`, made by Reparse from this lint's tree,
  // with a resolver whose root it is; none when only a whole lint can tell.
  std::optional<std::vector<protocol::Diagnostic>> OfPartial(const syntax::Tree& partial,
                                                             analysis::Resolver& resolver) const;

 private:
  using ByName = std::unordered_map<std::string_view, std::vector<const syntax::Node*>>;
  const ByName& Indexes() const;

  syntax::Tree tree_;
  std::vector<Finding> findings_;
  // Every `x.name` and `super.name` of the tree, by name: only documents
  // being typed in need it.
  mutable std::once_flag indexed_;
  mutable ByName byName_;
};

}  // namespace quorvex::linter
