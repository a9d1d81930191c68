#include "analysis/scope_stack.hpp"

namespace quorvex::analysis {
namespace {

bool InRange(const syntax::Range& r, syntax::Location loc) {
  return r.IsSet() && r.begin <= loc && loc <= r.end;
}

// The walk of StackAtLoc with its visitor written inline.
void Search(const syntax::Node* node, syntax::Location loc, ScopeStack& stack, ScopeStack& best) {
  if (node == nullptr) return;
  stack.push_back(node);
  if (node->range.IsSet()) {
    if (!ContainsLoc(*node, loc)) {
      stack.pop_back();
      return;
    }
    if (stack.size() > best.size()) best = stack;
  }
  ForEachChild(*node, [&](const syntax::Node* child) { Search(child, loc, stack, best); });
  stack.pop_back();
}

}  // namespace

bool locInNode(const syntax::Node* node, int line, int column) {
  if (node == nullptr) return false;
  const syntax::Range& r = node->range;
  if (line < r.begin.line) return false;
  if (line > r.end.line) return false;
  if (line == r.begin.line && column < r.begin.column) return false;
  if (line == r.end.line && column > r.end.column) return false;
  return true;
}

bool ContainsLoc(const syntax::Node& node, syntax::Location loc) {
  if (!node.range.IsSet()) return false;
  if (InRange(node.range, loc)) return true;
  if (const auto* fn = node.As<syntax::Function>(); fn != nullptr && fn->body != nullptr) {
    return InRange(fn->body->range, loc);
  }
  return false;
}

ScopeStack StackAtLoc(const syntax::Node* root, syntax::Location loc) {
  ScopeStack stack;
  ScopeStack best;
  Search(root, loc, stack, best);
  return best;
}

ScopeStack StackAtNode(const syntax::Node* root, const syntax::Node* node) {
  if (node == nullptr || !node->range.IsSet()) return {};
  return StackAtLoc(root, node->range.end);
}

}  // namespace quorvex::analysis
