// A per-tree index for scope-stack searches on large trees. StackAtLoc tests
// every child of every node on the path, so on an object with thousands of
// fields each search costs thousands of tests; the index remembers, for each
// wide node it meets, the span of positions at which each child's subtree
// can hold a result, and finds the children worth searching by binary
// search. Its answers are exactly those of StackAtLoc and StackAtNode of the
// same root.
//
// Wide nodes are indexed when a search first reaches them, so an index is
// used by one task at a time (like the resolver that owns it). It refers to
// the tree's nodes and must not outlive the tree.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "analysis/scope_stack.hpp"
#include "analysis/walk.hpp"
#include "syntax/location.hpp"
#include "syntax/node.hpp"

namespace quorvex::analysis {

class ScopeIndex {
 public:
  explicit ScopeIndex(const syntax::Node* root) : root_(root) {}
  ScopeIndex(const ScopeIndex&) = delete;
  ScopeIndex& operator=(const ScopeIndex&) = delete;

  const syntax::Node* Root() const { return root_; }
  // Same as StackAtLoc(Root(), loc).
  ScopeStack StackAtLoc(syntax::Location loc);
  // Same as StackAtNode(Root(), node).
  ScopeStack StackAtNode(const syntax::Node* node);

 private:
  // One child of a wide node that can hold a result, with the span of
  // positions where it can, as byte offsets in the root's text.
  struct Entry {
    std::uint32_t begin;
    std::uint32_t end;
    std::uint32_t maxEnd;  // the latest end among this and earlier entries
    std::uint32_t order;      // the child's place in walk order
    const syntax::Node* child;
  };

  const std::vector<Entry>& EntriesOf(const syntax::Node* node);
  ScopeStack StackAt(const Probe& at);
  void Search(const syntax::Node* node, const Probe& at, ScopeStack& stack, ScopeStack& best,
              std::vector<const Entry*>& scratch);

  const syntax::Node* root_;
  // Wide nodes met so far; entries sorted by begin.
  std::unordered_map<const syntax::Node*, std::vector<Entry>> wide_;
};

}  // namespace quorvex::analysis
