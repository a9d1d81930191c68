// The depth-first walk of a tree that hands a visitor each node together with
// its scope stack: the nodes from the walk's start down to that node. The
// linter and the scope-stack searches are built on it. Trees are never
// changed; any thread may walk any tree. The recursion is as deep as the
// tree, which the front end bounds.
#pragma once

#include <functional>
#include <vector>

#include "syntax/node.hpp"

namespace quorvex::analysis {

// An ordered list of nodes, the outermost first; each encloses the next and
// the last is the node the stack belongs to.
using ScopeStack = std::vector<const syntax::Node*>;

// Takes a node and its stack (valid only during the call; copy it to keep
// it); false skips the node's children.
using Visitor = std::function<bool(const syntax::Node*, const ScopeStack&)>;

// Calls f(child) for each child of `node` in walk order (default expressions
// of parameters are not children).
template <typename F>
void ForEachChild(const syntax::Node& node, F&& f) {
  switch (node.kind) {
    case syntax::NodeKind::kApply: {
      const auto& n = static_cast<const syntax::Apply&>(node);
      f(n.target);
      for (const syntax::Node* a : n.args) f(a);
      for (const syntax::NamedArg& a : n.namedArgs) f(a.value);
      break;
    }
    case syntax::NodeKind::kArray:
      for (const syntax::Node* e : static_cast<const syntax::Array&>(node).elements) f(e);
      break;
    case syntax::NodeKind::kBinary: {
      const auto& n = static_cast<const syntax::Binary&>(node);
      f(n.left);
      f(n.right);
      break;
    }
    case syntax::NodeKind::kConditional: {
      const auto& n = static_cast<const syntax::Conditional&>(node);
      f(n.cond);
      f(n.thenBranch);
      f(n.elseBranch);
      break;
    }
    case syntax::NodeKind::kError: f(static_cast<const syntax::ErrorExpr&>(node).expr); break;
    case syntax::NodeKind::kInSuper: f(static_cast<const syntax::InSuper&>(node).index); break;
    case syntax::NodeKind::kUnary: f(static_cast<const syntax::Unary&>(node).operand); break;
    case syntax::NodeKind::kFunction: f(static_cast<const syntax::Function&>(node).body); break;
    case syntax::NodeKind::kSuperIndex: f(static_cast<const syntax::SuperIndex&>(node).index); break;
    case syntax::NodeKind::kIndex: {
      const auto& n = static_cast<const syntax::Index&>(node);
      f(n.target);
      f(n.index);
      break;
    }
    case syntax::NodeKind::kLocal: {
      const auto& n = static_cast<const syntax::Local&>(node);
      for (const syntax::Bind& b : n.binds) f(b.body);
      f(n.body);
      break;
    }
    case syntax::NodeKind::kObject: {
      const auto& n = static_cast<const syntax::Object&>(node);
      for (const syntax::Bind& b : n.locals) f(b.body);
      for (const syntax::Field& fl : n.fields) {
        f(fl.name);
        f(fl.body);
      }
      for (const syntax::Node* a : n.asserts) f(a);
      break;
    }
    case syntax::NodeKind::kUnparsed:
      for (const syntax::Node* p : static_cast<const syntax::Unparsed&>(node).parts) f(p);
      break;
    default: break;  // var, self, literals, imports
  }
}

// Walks the tree under `root` starting with an empty stack.
void WalkStack(const syntax::Node* root, const Visitor& visit);

// Walks from `node` with `stack` as the stack above it: appends the node,
// calls the visitor, and unless it answers false (or the node is null)
// walks each child with the same stack. `stack` is as it was on return.
void walkStack(const syntax::Node* node, ScopeStack& stack, const Visitor& visit);

}  // namespace quorvex::analysis
