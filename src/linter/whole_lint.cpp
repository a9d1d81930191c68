#include "linter/whole_lint.hpp"

#include <map>
#include <set>
#include <tuple>

#include "analysis/code_walk.hpp"
#include "analysis/inference.hpp"
#include "analysis/varbind.hpp"
#include "analysis/varbind_counter.hpp"
#include "linter/diagnostic.hpp"

namespace quorvex::linter {
namespace {

// The literal name an index or a super index reads, if any.
const syntax::LiteralString* IndexName(const syntax::Node& node) {
  const syntax::Node* key = nullptr;
  if (const auto* index = node.As<syntax::Index>()) key = index->index;
  if (const auto* super = node.As<syntax::SuperIndex>()) key = super->index;
  return key != nullptr ? key->As<syntax::LiteralString>() : nullptr;
}

// How often code under `root` refers to each name it does not bind itself.
std::map<std::string_view, int> FreeUses(const syntax::Node* root) {
  std::map<std::string_view, int> uses;
  analysis::WalkCode(root, [&](const syntax::Node* node, const analysis::ScopeStack& stack) {
    const auto* var = node != nullptr ? node->As<syntax::Var>() : nullptr;
    if (var != nullptr && !analysis::findVarbindAt(var->name(), stack)) ++uses[var->name()];
    return true;
  });
  return uses;
}

// The stack of the walk down to the value of `field`, a field of an object
// reached from `root` through locals and objects alone (as Reparse reaches
// it); empty when it is not found there.
analysis::ScopeStack StackTo(const syntax::Node* root, const syntax::Field* field) {
  analysis::ScopeStack stack;
  const syntax::Node* n = root;
  const auto holds = [field](const syntax::Node* v) {
    // One text: the nodes and the field are all of the whole parse.
    return v != nullptr && v->HasRange() && v->extent().begin <= field->extent.begin &&
           field->extent.end <= v->extent().end;
  };
  while (n != nullptr) {
    stack.push_back(n);
    const syntax::Node* next = nullptr;
    if (const auto* l = n->As<syntax::Local>()) {
      if (holds(l->body)) next = l->body;
      for (const syntax::Bind& b : l->binds) {
        if (next == nullptr && holds(b.body)) next = b.body;
      }
    } else if (const auto* o = n->As<syntax::Object>()) {
      for (const syntax::Field& f : o->fields) {
        if (&f == field) {
          stack.push_back(f.body);
          return stack;
        }
        if (holds(f.body)) next = f.body;
      }
    }
    n = next;
  }
  return {};
}

bool Within(const protocol::Range& inner, const protocol::Range& outer) {
  const auto at = [](const protocol::Position& p) { return std::tie(p.line, p.character); };
  return at(outer.start) <= at(inner.start) && at(inner.end) <= at(outer.end);
}

// Whether two fodders hold the same comments, line for line.
bool SameComments(const syntax::Fodder& a, const syntax::Fodder& b) {
  const auto lines = [](const syntax::Fodder& f) {
    std::vector<std::string_view> out;
    for (const syntax::FodderElement& e : f) out.insert(out.end(), e.comment.begin(), e.comment.end());
    return out;
  };
  return lines(a) == lines(b);
}

// Moves `range`, a range of the whole parse's text outside `changed` (the
// field parsed again; unset when only the fodder before the first token
// was), to where it stands in `partial`'s text: line breaks typed or deleted
// there move what follows. False for a range reaching into the field, where
// the edit may have been.
bool MoveToPartial(protocol::Range& range, syntax::Extent changed, const syntax::Tree& partial) {
  const syntax::SourceFile* now = partial.File();
  const syntax::SourceFile* was = partial.BaseFile();
  if (now == nullptr || was == nullptr) return false;
  const auto move = [&](protocol::Position& p) {
    const syntax::Location at{static_cast<int>(p.line) + 1, static_cast<int>(p.character) + 1};
    if (at.line < 1 || static_cast<std::size_t>(at.line) > was->lines.Lines()) return false;
    const std::uint32_t offset = was->lines.Offset(at);
    if (changed.IsSet() && changed.begin < offset && offset < changed.end) return false;
    p = posToProto(now->lines.At(now->FromBase(offset)));
    return true;
  };
  return move(range.start) && move(range.end);
}

}  // namespace

WholeLint::WholeLint(syntax::Tree tree, analysis::Resolver& resolver)
    : tree_(std::move(tree)), findings_(LintFindings(tree_.Root(), resolver)) {}

const analysis::varbindTable& WholeLint::Bindings() const {
  std::call_once(counted_, [this] { bindings_ = analysis::CountVarbinds(tree_.Root()); });
  return bindings_;
}

const WholeLint::ByName& WholeLint::Indexes() const {
  std::call_once(indexed_, [this] {
    analysis::WalkCode(tree_.Root(), [this](const syntax::Node* node, const analysis::ScopeStack&) {
      if (const syntax::LiteralString* name = node != nullptr ? IndexName(*node) : nullptr) {
        byName_[name->value()].push_back(node);
      }
      return true;
    });
  });
  return byName_;
}

std::vector<protocol::Diagnostic> WholeLint::Diagnostics() const { return linter::Diagnostics(findings_); }

bool WholeLint::OuterLocalsKeepTheirUse(const syntax::Field& field, const std::map<std::string_view, int>& before,
                                        const std::map<std::string_view, int>& after) const {
  if (before == after) return true;
  const analysis::ScopeStack stack = StackTo(tree_.Root(), &field);
  if (stack.empty()) return false;
  std::set<std::string_view> names;
  for (const auto& [name, uses] : before) names.insert(name);
  for (const auto& [name, uses] : after) names.insert(name);
  for (const std::string_view name : names) {
    const auto count = [name](const std::map<std::string_view, int>& uses) {
      auto it = uses.find(name);
      return it == uses.end() ? 0 : it->second;
    };
    const int was = count(before), is = count(after);
    if (was == is || (was > 0 && is > 0)) continue;
    // A name used only now, or no longer: its binding outside the field must
    // keep some use elsewhere, or be none of the tree's (`std`).
    const auto at = analysis::findVarbindAt(name, stack);
    if (!at) continue;
    if (at->key.def == field.body) return false;
    const analysis::varbindTable& bindings = Bindings();
    std::size_t entry = analysis::varbindTable::npos;
    for (std::size_t i = 0; i < bindings.size() && entry == analysis::varbindTable::npos; ++i) {
      if (bindings.Is(i, at->key.def, at->offset)) entry = i;
    }
    if (entry == analysis::varbindTable::npos) return false;
    const int elsewhere = bindings.Info(entry).refs - was;
    if (elsewhere < 0 || (elsewhere + was > 0) != (elsewhere + is > 0)) return false;
  }
  return true;
}

std::optional<std::vector<protocol::Diagnostic>> WholeLint::OfPartial(const syntax::Tree& partial,
                                                                      analysis::Resolver& resolver) const {
  // Every value the resolver works out, and may keep, is of the partial
  // tree's text; the whole parse's findings and ranges are read here
  // through its own lines.
  const syntax::ReadingTree reading(partial);
  if (partial.OnlyLeadingFodder()) {
    // The same code: the same findings, moved, unless a comment above the
    // first token changed (it may document the first local).
    if (!(partial.Whole() == tree_) ||
        !SameComments(tree_.Root()->OpeningFodder(), partial.Root()->OpeningFodder())) {
      return std::nullopt;
    }
    std::vector<Finding> moved = findings_;
    for (Finding& f : moved) {
      if (!MoveToPartial(f.diagnostic.range, syntax::Extent{}, partial)) return std::nullopt;
    }
    return linter::Diagnostics(std::move(moved));
  }
  const auto [before, after, inserted] = partial.Replaced();
  if (before == nullptr || after == nullptr || before->body == nullptr || after->body == nullptr ||
      !before->extent.IsSet() || !(partial.Whole() == tree_)) {
    return std::nullopt;
  }
  if (!inserted.empty()) return OfInserted(partial, *before, *after, inserted, resolver);
  const auto* literal = before->name != nullptr ? before->name->As<syntax::LiteralString>() : nullptr;
  if (literal == nullptr || literal->value().starts_with('#')) return std::nullopt;
  const std::string_view name = literal->value();
  if (!OuterLocalsKeepTheirUse(*before, FreeUses(before->body), FreeUses(after->body))) return std::nullopt;

  // Code outside the field that reads it: its findings may change, unless
  // only the blanks and line breaks before the field's name did.
  const ByName& indexes = Indexes();
  const bool sameValue = before->body == after->body && SameComments(before->nameFodder, after->nameFodder);
  if (auto it = indexes.find(name); it != indexes.end() && !sameValue) {
    for (const syntax::Node* node : it->second) {
      if (before->extent.begin <= node->extent().begin && node->extent().end <= before->extent.end) continue;
      const auto* index = node->As<syntax::Index>();
      if (index == nullptr) return std::nullopt;  // `super.name`
      const analysis::Value target = analysis::NodeToValue(index->target, resolver);
      const analysis::Field* field = target.Object ? target.Object->Get(name) : nullptr;
      if (field != nullptr && field->Node == after->body) return std::nullopt;
    }
  }

  const protocol::Range changed = rangeToProto(tree_.File()->RangeOf(before->extent));
  std::vector<Finding> kept;
  for (const Finding& f : findings_) {
    if (!f.origin) return std::nullopt;  // cannot tell where it belongs
    if (Within(*f.origin, changed)) continue;
    Finding moved = f;
    if (!MoveToPartial(moved.diagnostic.range, before->extent, partial)) return std::nullopt;
    kept.push_back(std::move(moved));
  }
  for (Finding& f : LintFindings(after->body, resolver)) kept.push_back(std::move(f));
  SortFindings(kept);
  return linter::Diagnostics(std::move(kept));
}

std::optional<std::vector<protocol::Diagnostic>> WholeLint::OfInserted(const syntax::Tree& partial,
                                                                        const syntax::Field& before,
                                                                        const syntax::Field& after,
                                                                        std::span<const syntax::Field> inserted,
                                                                        analysis::Resolver& resolver) const {
  // The field after them is the same code: only what the new ones bring.
  if (before.body != after.body) return std::nullopt;
  const ByName& indexes = Indexes();
  std::map<std::string_view, int> uses;
  for (const syntax::Field& f : inserted) {
    const auto* literal = f.name != nullptr ? f.name->As<syntax::LiteralString>() : nullptr;
    // A name that code anywhere reads (`x.name`, `super.name`) may now be
    // found there; a docsonnet field documents another.
    if (literal == nullptr || literal->value().starts_with('#') || indexes.contains(literal->value())) {
      return std::nullopt;
    }
    if (f.body == nullptr) return std::nullopt;
    for (const auto& [name, n] : FreeUses(f.body)) uses[name] += n;
  }
  if (!OuterLocalsKeepTheirUse(before, {}, uses)) return std::nullopt;
  std::vector<Finding> kept;
  for (const Finding& f : findings_) {
    if (!f.origin) return std::nullopt;  // cannot tell where it belongs
    Finding moved = f;
    if (!MoveToPartial(moved.diagnostic.range, syntax::Extent{}, partial)) return std::nullopt;
    kept.push_back(std::move(moved));
  }
  for (const syntax::Field& f : inserted) {
    for (Finding& found : LintFindings(f.body, resolver)) kept.push_back(std::move(found));
  }
  SortFindings(kept);
  return linter::Diagnostics(std::move(kept));
}

}  // namespace quorvex::linter
