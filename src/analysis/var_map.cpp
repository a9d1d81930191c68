/*
 * Works out which names are visible at the end of a stack of syntax nodes, listed from the
 * outermost inwards. StackVars records the bindings in that order, and VarMap searches them
 * backwards, so shadowing falls out of position alone. LookupVar answers for a single name by
 * walking the stack itself from the inner end. The two must agree, so a change to what a node
 * binds, or to its precedence, belongs in both. UnwindLocals collects the stack from an
 * expression's wrappers and hands it to StackVars.
 */
#include "analysis/var_map.hpp"

#include <algorithm>

#include "analysis/simple_type.hpp"

namespace quorvex::analysis {
namespace {

Var MakeVar(std::string_view name, SourceRange loc, const syntax::Node* node, ValueType type, int stackPos) {
  Var v;
  v.Name = name;
  v.Loc = loc;
  v.Node = node;
  v.Type = type;
  v.StackPos = stackPos;
  return v;
}

}  // namespace

std::vector<Var> VarMap::All() const {
  std::vector<Var> out;
  out.reserve(vars_.size());
  for (std::size_t i = 0; i < vars_.size(); ++i) {
    // Get finds the last entry of a name, so comparing addresses drops the shadowed ones. With
    // names then unique, the sorted order is fully determined.
    if (Get(vars_[i].Name) == &vars_[i]) out.push_back(vars_[i]);
  }
  std::sort(out.begin(), out.end(), [](const Var& a, const Var& b) { return a.Name < b.Name; });
  return out;
}

std::vector<std::string_view> VarMap::Names() const {
  std::vector<std::string_view> out;
  out.reserve(vars_.size());
  for (const Var& v : vars_) out.push_back(v.Name);
  std::sort(out.begin(), out.end());
  // unique removes only adjacent repeats, so the sort has to come first.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

const Var* VarMap::Get(std::string_view name) const {
  for (auto it = vars_.rbegin(); it != vars_.rend(); ++it) {
    if (it->Name == name) return &*it;
  }
  return nullptr;
}

VarMap StackVars(std::span<const syntax::Node* const> stack) {
  // Counts exactly what is pushed when an object is present: a local with two binds around an
  // object with one local gives 2 + 2 + 2 = 6.
  std::size_t count = 2;  // "std" and "$"
  for (const syntax::Node* node : stack) {
    if (node == nullptr) continue;
    if (const auto* local = node->As<syntax::Local>()) count += local->binds.size();
    if (const auto* object = node->As<syntax::Object>()) count += object->locals.size() + 1;
    if (const auto* fn = node->As<syntax::Function>()) count += fn->params.size();
  }
  std::vector<Var> vars;
  vars.reserve(count);
  // Placed first so that a user's binding called "std" shadows it.
  vars.push_back(MakeVar("std", {}, nullptr, ValueType::kObject, 0));
  const syntax::Object* outermost = nullptr;
  for (std::size_t i = 0; i < stack.size(); ++i) {
    const syntax::Node* node = stack[i];
    if (node == nullptr) continue;
    const int pos = static_cast<int>(i);
    if (const auto* local = node->As<syntax::Local>()) {
      for (std::size_t b = 0; b < local->binds.size(); ++b) {
        const syntax::Bind& bind = local->binds[b];
        Var v = MakeVar(bind.name, RangeOf(*local, bind.extent), bind.body, simpleToValueType(bind.body).first, pos);
        // One `local` keyword can introduce several binds, so the text before it goes to the first
        // one only.
        if (b == 0) v.LocalFodder = local->OpeningFodder();
        v.NameFodder = bind.nameFodder;
        vars.push_back(v);
      }
    } else if (const auto* object = node->As<syntax::Object>()) {
      for (const syntax::Bind& bind : object->locals) {
        Var v = MakeVar(bind.name, RangeOf(*object, bind.extent), bind.body, simpleToValueType(bind.body).first, pos);
        v.LocalFodder = bind.localFodder;
        v.NameFodder = bind.nameFodder;
        vars.push_back(v);
      }
      // Pushed once for each object, so the innermost object's entry is the one Get finds.
      vars.push_back(MakeVar("self", RangeOf(object), object, ValueType::kObject, 0));
      if (outermost == nullptr) outermost = object;
    } else if (const auto* fn = node->As<syntax::Function>()) {
      for (const syntax::Param& p : fn->params) {
        vars.push_back(MakeVar(p.name, RangeOf(*fn, p.extent), p.defaultValue, ValueType::kAny, pos));
      }
    }
  }
  // Added after the loop so that the backward search meets it before any other entry of that name.
  if (outermost != nullptr) {
    vars.push_back(MakeVar("$", RangeOf(outermost), outermost, ValueType::kObject, 1));
  }
  return VarMap(std::move(vars));
}

std::optional<Var> LookupVar(std::span<const syntax::Node* const> stack, std::string_view name) {
  if (name == "$") {
    // The outermost object, whatever binds the name below it.
    for (std::size_t i = 0; i < stack.size(); ++i) {
      if (const auto* object = stack[i] != nullptr ? stack[i]->As<syntax::Object>() : nullptr) {
        return MakeVar("$", RangeOf(object), object, ValueType::kObject, 1);
      }
    }
  }
  // The innermost binding wins; within one node the later one.
  for (std::size_t i = stack.size(); i-- > 0;) {
    const syntax::Node* node = stack[i];
    if (node == nullptr) continue;
    const int pos = static_cast<int>(i);
    if (const auto* local = node->As<syntax::Local>()) {
      for (std::size_t b = local->binds.size(); b-- > 0;) {
        const syntax::Bind& bind = local->binds[b];
        if (bind.name != name) continue;
        Var v = MakeVar(bind.name, RangeOf(*local, bind.extent), bind.body, simpleToValueType(bind.body).first, pos);
        if (b == 0) v.LocalFodder = local->OpeningFodder();
        v.NameFodder = bind.nameFodder;
        return v;
      }
    } else if (const auto* object = node->As<syntax::Object>()) {
      if (name == "self") return MakeVar("self", RangeOf(object), object, ValueType::kObject, 0);
      for (std::size_t b = object->locals.size(); b-- > 0;) {
        const syntax::Bind& bind = object->locals[b];
        if (bind.name != name) continue;
        Var v = MakeVar(bind.name, RangeOf(*object, bind.extent), bind.body, simpleToValueType(bind.body).first, pos);
        v.LocalFodder = bind.localFodder;
        v.NameFodder = bind.nameFodder;
        return v;
      }
    } else if (const auto* fn = node->As<syntax::Function>()) {
      for (std::size_t p = fn->params.size(); p-- > 0;) {
        const syntax::Param& param = fn->params[p];
        if (param.name == name) return MakeVar(param.name, RangeOf(*fn, param.extent), param.defaultValue, ValueType::kAny, pos);
      }
    }
  }
  // Reached only when no node binds the name, which matches its first place in StackVars.
  if (name == "std") return MakeVar("std", {}, nullptr, ValueType::kObject, 0);
  return std::nullopt;
}

// A conditional is stepped over without being pushed because it binds no names. For `local a = 1;
// assert c; a` the stack gains the local and the result is the final `a`. A conditional with no
// else-branch, or an ordinary one, ends the walk and is returned itself.
std::pair<ScopeStack, const syntax::Node*> unwindLocals(const syntax::Node* node, ScopeStack stack) {
  while (node != nullptr) {
    if (const auto* local = node->As<syntax::Local>()) {
      stack.push_back(local);
      node = local->body;
    } else if (const auto* cond = node->As<syntax::Conditional>();
               cond != nullptr && cond->elseBranch != nullptr && cond->elseBranch->kind == syntax::NodeKind::kError) {
      node = cond->thenBranch;
    } else {
      break;
    }
  }
  return {std::move(stack), node};
}

std::pair<VarMap, const syntax::Node*> UnwindLocals(const syntax::Node* node) {
  // Only local nodes are pushed here, so the map holds "std" and their binds but never "self" or
  // "$".
  auto [stack, inner] = unwindLocals(node, {});
  return {StackVars(stack), inner};
}

}  // namespace quorvex::analysis
