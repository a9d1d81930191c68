/*
 * Counts references during a single walk: a binding node puts its entries in the table and notes
 * their first index under its stack position, and a var below it adds its binding's offset to that
 * index to reach the entry directly. This needs parents visited before their children.
 */
#include "analysis/varbind_counter.hpp"

#include "analysis/code_walk.hpp"
#include "analysis/fmt_node.hpp"
#include "support/log.hpp"

namespace quorvex::analysis {

void varbindCounter::Visit(const syntax::Node& node, const ScopeStack& stack) {
  switch (node.kind) {
    case syntax::NodeKind::kLocal:
    case syntax::NodeKind::kObject:
    case syntax::NodeKind::kFunction: enterBindings(node, stack); break;
    case syntax::NodeKind::kVar: {
      const auto& var = static_cast<const syntax::Var&>(node);
      // Every node on the stack was visited, and its bindings entered,
      // before the var.
      if (auto at = findVarbindAt(var.name(), stack)) {
        // A position may still hold the index of a node already left, but the search returns only
        // positions of binding nodes, which overwrote theirs when visited.
        const std::size_t first = at->stackPos < firstEntry_.size() ? firstEntry_[at->stackPos] : varbindTable::npos;
        if (first != varbindTable::npos && bindings_.Is(first + at->offset, at->key.def, at->offset)) {
          bindings_.AddRef(first + at->offset);
        } else {
          support::logf("invariant: no binding entered for {}", FmtNode(&node));
        }
      }
      break;
    }
    default: break;
  }
}

void varbindCounter::enterBindings(const syntax::Node& node, const ScopeStack& stack) {
  const std::size_t pos = stack.size() - 1;
  // Positions skipped by growing belong to nodes that bind nothing and get npos.
  if (firstEntry_.size() <= pos) firstEntry_.resize(pos + 1, varbindTable::npos);
  firstEntry_[pos] = bindings_.AddBindingsOf(node);
}

varbindTable CountVarbinds(const syntax::Node* root) {
  varbindCounter counter;
  WalkCode(root, [&](const syntax::Node* node, const ScopeStack& stack) {
    if (node != nullptr) counter.Visit(*node, stack);
    return true;
  });
  return counter.Table();
}

}  // namespace quorvex::analysis
