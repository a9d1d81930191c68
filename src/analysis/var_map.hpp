// The variables in scope along a scope stack (StackVars), including the
// implicit "std", "self" and "$", and the unwinding of the local and assert
// wrappers around an expression. Results are new on each call and belong to
// the caller; names and ranges are views of the tree. Any thread.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/source_range.hpp"
#include "analysis/value_type.hpp"
#include "analysis/walk.hpp"
#include "syntax/node.hpp"

namespace quorvex::analysis {

struct Var {
  std::string_view Name;
  // Where the binding is written: the bind's or parameter's own range; the
  // object's range for "self" and "$"; empty for "std".
  SourceRange Loc;
  // The expression bound to the name: a bind's body (a function node for the
  // function form), a parameter's default (null when it has none), the
  // object for "self" and "$", null for "std".
  const syntax::Node* Node = nullptr;
  ValueType Type = ValueType::kAny;  // the simple type of Node; any for parameters
  int StackPos = 0;  // the binding node's place in the stack ("std", "self": 0, "$": 1)
  // Documentation written directly above the definition: the fodder before
  // `local` (for the first bind of a local, and for every object local) and
  // the fodder before the bind's name. Empty for the implicit names and
  // parameters.
  syntax::Fodder LocalFodder;
  syntax::Fodder NameFodder;
};

// Variables by name. A default-made map is empty (no "std" either).
class VarMap {
 public:
  VarMap() = default;
  // A map of `vars`; of several with the same name the later one counts.
  explicit VarMap(std::vector<Var> vars) : vars_(std::move(vars)) {}

  // All names in ascending byte order.
  std::vector<std::string_view> Names() const;
  // The variable of that name, or null.
  const Var* Get(std::string_view name) const;
  // One variable per name, in ascending byte order of the names.
  std::vector<Var> All() const;
  bool empty() const { return vars_.empty(); }

 private:
  // In the order they were bound; a later one shadows an earlier one of the
  // same name. Scopes hold few names, so lookups scan from the end rather
  // than pay for sorting on every StackVars.
  std::vector<Var> vars_;
};

// The variables visible at the last node of the stack.
VarMap StackVars(std::span<const syntax::Node* const> stack);

// StackVars(stack).Get(name) without building the map: the binding of
// `name` visible at the last node of the stack, or none.
std::optional<Var> LookupVar(std::span<const syntax::Node* const> stack, std::string_view name);

// Follows `node` through local nodes (appending each to `stack`) and through
// conditionals whose else-branch is an error node (assertions) to the
// expression that gives its value; returns the grown stack and that node.
std::pair<ScopeStack, const syntax::Node*> unwindLocals(const syntax::Node* node, ScopeStack stack);

// The variables bound by the local wrappers of `node` and the innermost
// expression.
std::pair<VarMap, const syntax::Node*> UnwindLocals(const syntax::Node* node);

}  // namespace quorvex::analysis
