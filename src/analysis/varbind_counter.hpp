// The part of a code walk that counts, for every binding of a tree, the var
// nodes that refer to it: the linter's unused-variable findings and the quick
// fix that removes an unused local both read its table. Owned by one walk; one
// thread.
#pragma once

#include <cstddef>
#include <vector>

#include "analysis/varbind.hpp"
#include "analysis/walk.hpp"
#include "syntax/node.hpp"

namespace quorvex::analysis {

class varbindCounter {
 public:
  // Enters the bindings of a local, object or function node, or counts the
  // reference of a var node; other nodes are passed over. Call it for every
  // node of the code walk (WalkCode), in walk order.
  void Visit(const syntax::Node& node, const ScopeStack& stack);

  const varbindTable& Table() const { return bindings_; }

 private:
  // Enters the node's bindings and remembers where they start for the vars
  // below it: by the node's place in the stack, which no other node takes
  // until the walk has left this one.
  void enterBindings(const syntax::Node& node, const ScopeStack& stack);

  varbindTable bindings_;
  // The first table entry of the binding node at each place of the stack.
  std::vector<std::size_t> firstEntry_;
};

// The binding table of the tree under `root`, every reference counted.
varbindTable CountVarbinds(const syntax::Node* root);

}  // namespace quorvex::analysis
