#include "features/variable_references.hpp"

#include <algorithm>

#include "analysis/code_walk.hpp"
#include "analysis/scope_stack.hpp"

namespace quorvex::features {
namespace {

// Whether `loc` lies on the name at extent `e` of `owner`.
bool InName(const syntax::Node& owner, syntax::Extent e, syntax::Location loc) {
  if (!e.IsSet()) return false;
  const syntax::Range r = owner.RangeOf(e);
  return r.begin <= loc && loc <= r.end;
}

// The stack of the deepest node of the code walk containing `loc`: the
// search of StackAtLoc, entering parameter defaults too.
analysis::ScopeStack CodeStackAt(const syntax::Node* root, syntax::Location loc) {
  analysis::ScopeStack best;
  const analysis::Probe at = analysis::ProbeAt(root, loc);
  analysis::WalkCode(root, [&](const syntax::Node* n, const analysis::ScopeStack& stack) {
    if (n == nullptr || !n->HasRange()) return true;  // made up: search below it
    if (!analysis::ContainsLoc(*n, at)) return false;
    if (stack.size() > best.size()) best = stack;
    return true;
  });
  return best;
}

// A binding whose name lies at `loc` among those of `node` itself.
std::optional<analysis::varbind> BindingNamedAt(const syntax::Node& node, syntax::Location loc) {
  if (const auto* local = node.As<syntax::Local>()) {
    for (const syntax::Bind& b : local->binds) {
      if (InName(node, b.nameExtent, loc)) return analysis::varbind{&node, b.name};
    }
  } else if (const auto* object = node.As<syntax::Object>()) {
    for (const syntax::Bind& b : object->locals) {
      if (InName(node, b.nameExtent, loc)) return analysis::varbind{&node, b.name};
    }
  } else if (const auto* fn = node.As<syntax::Function>()) {
    for (const syntax::Param& p : fn->params) {
      if (InName(node, p.nameExtent, loc)) return analysis::varbind{&node, p.name};
    }
  }
  return std::nullopt;
}

}  // namespace

syntax::Range BindingNameRange(const analysis::varbind& b) {
  if (const auto* local = b.def->As<syntax::Local>()) {
    for (const syntax::Bind& bind : local->binds) {
      if (bind.name == b.name) return b.def->RangeOf(bind.nameExtent);
    }
  } else if (const auto* object = b.def->As<syntax::Object>()) {
    for (const syntax::Bind& bind : object->locals) {
      if (bind.name == b.name) return b.def->RangeOf(bind.nameExtent);
    }
  } else if (const auto* fn = b.def->As<syntax::Function>()) {
    for (const syntax::Param& p : fn->params) {
      if (p.name == b.name) return b.def->RangeOf(p.nameExtent);
    }
  }
  return {};
}

std::optional<VariableAt> VariableAtCursor(const syntax::Node* root, syntax::Location cursor) {
  if (root == nullptr) return std::nullopt;
  analysis::ScopeStack stack = CodeStackAt(root, cursor);
  if (stack.empty()) return std::nullopt;
  const syntax::Node* last = stack.back();

  if (const auto* var = last->As<syntax::Var>()) {
    // "$" and the desugarer's "$std" are not variables one can rename.
    if (var->name().starts_with('$')) return std::nullopt;
    auto at = analysis::findVarbindAt(var->name(), stack);
    if (!at) return std::nullopt;  // std
    stack.resize(at->stackPos + 1);
    return VariableAt{at->key, BindingNameRange(at->key), std::move(stack), var->range()};
  }

  // A name where it is bound belongs to the deepest node around it, or to a
  // made-up function below that node (`local f(x) = ...`, a method, the
  // loop of a comprehension).
  std::optional<VariableAt> found;
  analysis::ScopeStack above(stack.begin(), stack.end() - 1);
  analysis::walkCode(last, above, [&](const syntax::Node* n, const analysis::ScopeStack& st) {
    if (found || n == nullptr) return false;
    if (n != last && n->HasRange()) return false;
    if (auto b = BindingNamedAt(*n, cursor); b && !b->name.starts_with('$')) {
      const syntax::Range name = BindingNameRange(*b);
      found = VariableAt{*b, name, st, name};
      return false;
    }
    return true;
  });
  return found;
}

void ForEachVarInScope(const VariableAt& v, const NamePlaces& names,
                       const std::function<void(const syntax::Var&, const analysis::ScopeStack&)>& f) {
  if (v.stack.empty()) return;
  analysis::ScopeStack above(v.stack.begin(), v.stack.end() - 1);
  analysis::walkCode(v.binding.def, above, [&](const syntax::Node* n, const analysis::ScopeStack& st) {
    if (n == nullptr) return true;
    // A made-up node has no text of its own: search below it.
    if (n->HasRange() && !names.AnyWithin(n->range())) return false;
    if (const auto* var = n->As<syntax::Var>()) f(*var, st);
    return true;
  });
}

std::vector<const syntax::Var*> UsesOf(const VariableAt& v, const support::TextLines& lines) {
  std::vector<const syntax::Var*> uses;
  ForEachVarInScope(v, NamePlaces(lines, v.binding.def->range(), {v.binding.name}), [&](const syntax::Var& var, const analysis::ScopeStack& stack) {
    if (var.name() != v.binding.name) return;
    if (analysis::findVarbindInStack(var.name(), stack) == v.binding) uses.push_back(&var);
  });
  std::stable_sort(uses.begin(), uses.end(),
                   [](const syntax::Var* a, const syntax::Var* b) { return a->range().begin < b->range().begin; });
  return uses;
}

}  // namespace quorvex::features
