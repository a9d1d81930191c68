// The scope stack at a position or at a node of a tree: the path from the
// root to the deepest node whose range contains the position. Nodes with an
// unset range (made up by the desugaring) are transparent: never a result
// themselves, but their children are searched. Pure functions; any thread.
#pragma once

#include "analysis/walk.hpp"
#include "syntax/location.hpp"
#include "syntax/node.hpp"

namespace quorvex::analysis {

// Whether the 1-based position lies in the node's range, both ends inclusive.
bool locInNode(const syntax::Node* node, int line, int column);

// Whether the node is a candidate at `loc`: its range is set and contains
// it, or for a function node with a set range, its body's range does.
bool ContainsLoc(const syntax::Node& node, syntax::Location loc);

// The stack of the deepest node under `root` that contains `loc`; among
// equally deep ones the first in walk order. Empty when none does.
ScopeStack StackAtLoc(const syntax::Node* root, syntax::Location loc);

// StackAtLoc at the end of the node's range; empty when its range is unset.
ScopeStack StackAtNode(const syntax::Node* root, const syntax::Node* node);

}  // namespace quorvex::analysis
