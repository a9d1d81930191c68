// The code walk: every node as WalkStack hands it, and the default
// expressions of each function's parameters, walked right after the
// function with the function last on their stack (its parameters in scope).
// The linter walks a tree this way, and whatever asks which binding a name
// refers to walks it the same way, so that both see exactly the same code.
// Pure; any thread.
#pragma once

#include "analysis/walk.hpp"
#include "syntax/node.hpp"

namespace quorvex::analysis {

// Walks the tree under `root` starting with an empty stack.
void WalkCode(const syntax::Node* root, const Visitor& visit);

// Walks from `node` with `stack` as the stack above it; `stack` is as it was
// on return.
void walkCode(const syntax::Node* node, ScopeStack& stack, const Visitor& visit);

}  // namespace quorvex::analysis
