/*
 * Wraps the caller's visitor so that the plain stack walk also enters parameter defaults. The
 * wrapper hands itself to those inner walks, so functions nested inside a default get the same
 * treatment.
 */
#include "linter/code_walk.hpp"

namespace quorvex::linter {

void walkCode(const syntax::Node* node, analysis::ScopeStack& stack, const analysis::Visitor& visit) {
  analysis::Visitor withDefaults;
  withDefaults = [&](const syntax::Node* n, const analysis::ScopeStack& st) {
    // A visitor that declines a function thereby skips its defaults too.
    if (!visit(n, st)) return false;
    if (const auto* fn = n != nullptr ? n->As<syntax::Function>() : nullptr) {
      for (const syntax::Param& p : fn->params) {
        if (p.defaultValue == nullptr) continue;
        // Copied because walkStack needs a stack it can modify.
        analysis::ScopeStack inner = st;
        analysis::walkStack(p.defaultValue, inner, withDefaults);
      }
    }
    return true;
  };
  analysis::walkStack(node, stack, withDefaults);
}

void WalkCode(const syntax::Node* root, const analysis::Visitor& visit) {
  analysis::ScopeStack stack;
  walkCode(root, stack, visit);
}

}  // namespace quorvex::linter
