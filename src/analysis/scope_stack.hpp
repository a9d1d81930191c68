// The scope stack at a position or at a node of a tree: the path from the
// root to the deepest node whose range contains the position. Nodes with an
// unset range (made up by the desugaring) are transparent: never a result
// themselves, but their children are searched. Pure functions; any thread.
#pragma once

#include <cstdint>

#include "analysis/walk.hpp"
#include "syntax/location.hpp"
#include "syntax/node.hpp"

namespace quorvex::analysis {

// Whether the 1-based position lies in the node's range, both ends inclusive.
bool locInNode(const syntax::Node* node, int line, int column);

// A position searched for in the tree of a root, with its byte offset in
// the root's text when known: every node of the tree is then tested by
// offset (the nodes a tree parsed again by one field shares with its whole
// parse count the earlier text, whose offsets the root's source maps),
// without working out lines and columns.
struct Probe {
  syntax::Location loc;  // unset when `single`
  const syntax::SourceFile* source = nullptr;
  std::uint32_t offset = 0;
  bool single = false;  // `offset` is of the root's text, `source`
};
// `loc` in the tree of `root`, with its offset in the root's text when it
// lies on a line of it.
Probe ProbeAt(const syntax::Node* root, syntax::Location loc);
// The end of the range (set) of `node`, in the tree of `root`; without its
// line and column when `single`.
Probe ProbeAtEnd(const syntax::Node* root, const syntax::Node& node);

// Whether the node is a candidate at `loc`: its range is set and contains
// it, or for a function node with a set range, its body's range does.
bool ContainsLoc(const syntax::Node& node, const Probe& at);
inline bool ContainsLoc(const syntax::Node& node, syntax::Location loc) { return ContainsLoc(node, Probe{loc}); }

// The stack of the deepest node under `root` that contains `loc`; among
// equally deep ones the first in walk order. Empty when none does.
ScopeStack StackAtLoc(const syntax::Node* root, syntax::Location loc);

// StackAtLoc at the end of the node's range; empty when its range is unset.
ScopeStack StackAtNode(const syntax::Node* root, const syntax::Node* node);

}  // namespace quorvex::analysis
