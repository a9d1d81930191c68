/*
 * Walks a tree depth first, parent before children, on one shared stack that each call pushes to
 * and pops from, leaving it balanced.
 */
#include "analysis/walk.hpp"

namespace quorvex::analysis {

void WalkStack(const syntax::Node* root, const Visitor& visit) {
  ScopeStack stack;
  walkStack(root, stack, visit);
}

void walkStack(const syntax::Node* node, ScopeStack& stack, const Visitor& visit) {
  stack.push_back(node);
  if (visit(node, stack) && node != nullptr) {
    ForEachChild(*node, [&](const syntax::Node* child) { walkStack(child, stack, visit); });
  }
  stack.pop_back();
}

}  // namespace quorvex::analysis
