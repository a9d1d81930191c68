/*
 * Wraps the caller's visitor in one that walks each accepted function's parameter defaults through
 * itself, so functions nested inside defaults are covered too.
 */
#include "analysis/code_walk.hpp"

namespace quorvex::analysis {

void walkCode(const syntax::Node* node, ScopeStack& stack, const Visitor& visit) {
  Visitor withDefaults;
  withDefaults = [&](const syntax::Node* n, const ScopeStack& st) {
    // A false from the visitor also skips the defaults of that function.
    if (!visit(n, st)) return false;
    if (const auto* fn = n != nullptr ? n->As<syntax::Function>() : nullptr) {
      for (const syntax::Param& p : fn->params) {
        if (p.defaultValue == nullptr) continue;
        ScopeStack inner = st;
        walkStack(p.defaultValue, inner, withDefaults);
      }
    }
    return true;
  };
  walkStack(node, stack, withDefaults);
}

void WalkCode(const syntax::Node* root, const Visitor& visit) {
  ScopeStack stack;
  walkCode(root, stack, visit);
}

}  // namespace quorvex::analysis
