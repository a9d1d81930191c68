// The lint of a whole parse, kept so that a tree parsed again from it by one
// changed field is linted by that field alone: the findings of the rest are
// the whole parse's. That holds only while nothing outside the field can see
// the change, so the field is linted alone only when
// - no local outside it becomes used or unused (a name its code refers to
//   outside itself, used only now or no longer, keeps a use elsewhere),
// - no code outside it reads it by name (an index `x.name` whose object has
//   this very field, unless only the blanks and line breaks before its name
//   changed, or any `super.name`), and
// - it is no docsonnet field (`'#name'` documents its sibling);
// fields typed between two fields are linted alone on the same terms (no
// code reads their names);
// otherwise, or for a tree not made from this parse, the caller lints the
// whole tree. The findings outside the field are moved to where they stand
// in the new text. Its findings never change once made; its index of names and
// its table of bindings are made when first needed, once. Any thread.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/resolver.hpp"
#include "analysis/varbind.hpp"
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

  // The diagnostics of `partial` whose fields `inserted` were typed before
  // `after` (the whole parse's `before`), when no code outside can see them:
  // none reads their names, and the names they use keep their use.
  std::optional<std::vector<protocol::Diagnostic>> OfInserted(const syntax::Tree& partial,
                                                              const syntax::Field& before, const syntax::Field& after,
                                                              std::span<const syntax::Field> inserted,
                                                              analysis::Resolver& resolver) const;

  // Whether every binding outside `field` that its code refers to (`before`
  // and `after`: uses by name) stays used or unused.
  bool OuterLocalsKeepTheirUse(const syntax::Field& field, const std::map<std::string_view, int>& before,
                               const std::map<std::string_view, int>& after) const;

  // The whole tree's bindings, every reference counted: made once, when an
  // edit first changes which outer names a field uses.
  const analysis::varbindTable& Bindings() const;

  syntax::Tree tree_;
  std::vector<Finding> findings_;
  mutable std::once_flag counted_;
  mutable analysis::varbindTable bindings_;
  // Every `x.name` and `super.name` of the tree, by name: only documents
  // being typed in need it.
  mutable std::once_flag indexed_;
  mutable ByName byName_;
};

}  // namespace quorvex::linter
