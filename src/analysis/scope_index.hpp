// A per-tree index for scope-stack searches on large trees. StackAtLoc tests
// every child of every node on the path, so on an object with thousands of
// fields each search costs thousands of tests; the index remembers, for each
// wide node, the span of positions that each child's subtree covers and
// finds the children worth searching by binary search. Its answers are
// exactly those of StackAtLoc and StackAtNode of the same root.
//
// Built once (one walk of the tree), then read-only: any thread may search
// it. It refers to the tree's nodes and must not outlive the tree.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "analysis/walk.hpp"
#include "syntax/location.hpp"
#include "syntax/node.hpp"

namespace quorvex::analysis {

class ScopeIndex {
 public:
  explicit ScopeIndex(const syntax::Node* root);
  ScopeIndex(const ScopeIndex&) = delete;
  ScopeIndex& operator=(const ScopeIndex&) = delete;

  const syntax::Node* Root() const { return root_; }
  // Same as StackAtLoc(Root(), loc).
  ScopeStack StackAtLoc(syntax::Location loc) const;
  // Same as StackAtNode(Root(), node).
  ScopeStack StackAtNode(const syntax::Node* node) const;

 private:
  // Positions are compared as (line, column) pairs.
  struct Hull {
    syntax::Location begin;
    syntax::Location end;
    bool empty = true;
    void Add(syntax::Location b, syntax::Location e);
    void Add(const Hull& h) {
      if (!h.empty) Add(h.begin, h.end);
    }
  };
  // One child of a wide node whose subtree holds at least one set range.
  struct Entry {
    syntax::Location begin;   // of the child's hull
    syntax::Location end;     // of the child's hull
    syntax::Location maxEnd;  // the latest end among this and earlier entries
    std::uint32_t order;      // the child's place in walk order
    const syntax::Node* child;
  };

  Hull Build(const syntax::Node* node);
  void Search(const syntax::Node* node, syntax::Location loc, ScopeStack& stack, ScopeStack& best,
              std::vector<const Entry*>& scratch) const;

  const syntax::Node* root_;
  // Wide nodes only; entries sorted by hull begin.
  std::unordered_map<const syntax::Node*, std::vector<Entry>> wide_;
};

}  // namespace quorvex::analysis
