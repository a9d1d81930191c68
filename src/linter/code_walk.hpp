// The walk the linter makes over a tree: every node as WalkStack hands it,
// and the default expressions of each function's parameters, walked right
// after the function with the function last on their stack (its parameters
// in scope). Whatever asks which binding a name refers to walks the tree
// this way, so that it sees exactly the code the linter sees. Pure; any
// thread.
#pragma once

#include "analysis/walk.hpp"
#include "syntax/node.hpp"

namespace quorvex::linter {

// Walks the tree under `root` starting with an empty stack.
void WalkCode(const syntax::Node* root, const analysis::Visitor& visit);

// Walks from `node` with `stack` as the stack above it; `stack` is as it was
// on return.
void walkCode(const syntax::Node* node, analysis::ScopeStack& stack, const analysis::Visitor& visit);

}  // namespace quorvex::linter
