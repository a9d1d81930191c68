#include "linter/whole_lint.hpp"

#include <algorithm>
#include <set>
#include <tuple>

#include "analysis/code_walk.hpp"
#include "analysis/inference.hpp"
#include "analysis/varbind.hpp"
#include "linter/diagnostic.hpp"
#include "linter/sort_diags.hpp"

namespace quorvex::linter {
namespace {

// The literal name an index or a super index reads, if any.
const syntax::LiteralString* IndexName(const syntax::Node& node) {
  const syntax::Node* key = nullptr;
  if (const auto* index = node.As<syntax::Index>()) key = index->index;
  if (const auto* super = node.As<syntax::SuperIndex>()) key = super->index;
  return key != nullptr ? key->As<syntax::LiteralString>() : nullptr;
}

// The names that code under `root` refers to and does not bind itself.
std::set<std::string_view> FreeNames(const syntax::Node* root) {
  std::set<std::string_view> names;
  analysis::WalkCode(root, [&](const syntax::Node* node, const analysis::ScopeStack& stack) {
    const auto* var = node != nullptr ? node->As<syntax::Var>() : nullptr;
    if (var != nullptr && !analysis::findVarbindAt(var->name, stack)) names.insert(var->name);
    return true;
  });
  return names;
}

bool Within(const protocol::Range& inner, const protocol::Range& outer) {
  const auto at = [](const protocol::Position& p) { return std::tie(p.line, p.character); };
  return at(outer.start) <= at(inner.start) && at(inner.end) <= at(outer.end);
}

}  // namespace

WholeLint::WholeLint(syntax::Tree tree, analysis::Resolver& resolver)
    : tree_(std::move(tree)), findings_(LintFindings(tree_.Root(), resolver)) {}

const WholeLint::ByName& WholeLint::Indexes() const {
  std::call_once(indexed_, [this] {
    analysis::WalkCode(tree_.Root(), [this](const syntax::Node* node, const analysis::ScopeStack&) {
      if (const syntax::LiteralString* name = node != nullptr ? IndexName(*node) : nullptr) {
        byName_[name->value].push_back(node);
      }
      return true;
    });
  });
  return byName_;
}

std::vector<protocol::Diagnostic> WholeLint::Diagnostics() const {
  std::vector<protocol::Diagnostic> out;
  out.reserve(findings_.size());
  for (const Finding& f : findings_) out.push_back(f.diagnostic);
  return out;
}

std::optional<std::vector<protocol::Diagnostic>> WholeLint::OfPartial(const syntax::Tree& partial,
                                                                      analysis::Resolver& resolver) const {
  const auto [before, after] = partial.Replaced();
  if (before == nullptr || after == nullptr || before->body == nullptr || after->body == nullptr ||
      !before->range.IsSet() || !(partial.Whole() == tree_)) {
    return std::nullopt;
  }
  const auto* literal = before->name != nullptr ? before->name->As<syntax::LiteralString>() : nullptr;
  if (literal == nullptr || literal->value.starts_with('#')) return std::nullopt;
  const std::string_view name = literal->value;
  if (FreeNames(before->body) != FreeNames(after->body)) return std::nullopt;

  // Code outside the field that reads it: its findings may change.
  if (auto it = Indexes().find(name); it != Indexes().end()) {
    for (const syntax::Node* node : it->second) {
      if (before->range.begin <= node->range.begin && node->range.end <= before->range.end) continue;
      const auto* index = node->As<syntax::Index>();
      if (index == nullptr) return std::nullopt;  // `super.name`
      const analysis::Value target = analysis::NodeToValue(index->target, resolver);
      const analysis::Field* field = target.Object ? target.Object->Get(name) : nullptr;
      if (field != nullptr && field->Node == after->body) return std::nullopt;
    }
  }

  const protocol::Range changed = rangeToProto(before->range);
  std::vector<Finding> kept;
  for (const Finding& f : findings_) {
    if (!f.origin) return std::nullopt;  // cannot tell where it belongs
    if (!Within(*f.origin, changed)) kept.push_back(f);
  }
  for (Finding& f : LintFindings(after->body, resolver)) kept.push_back(std::move(f));
  std::stable_sort(kept.begin(), kept.end(),
                   [](const Finding& a, const Finding& b) { return diagBefore(a.diagnostic, b.diagnostic); });
  return linter::Diagnostics(std::move(kept));
}

}  // namespace quorvex::linter
