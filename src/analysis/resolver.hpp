// The interface through which value inference reaches beyond one tree: the
// trees of imported files, the node at a position of the document, and the
// variables in scope at a node. The server implements it per document (one
// request or one diagnostics run); an implementation is used by one task at
// a time.
#pragma once

#include <optional>
#include <string_view>

#include "analysis/var_map.hpp"
#include "analysis/walk.hpp"
#include "syntax/location.hpp"
#include "syntax/node.hpp"

namespace quorvex::analysis {

class InferenceCache;

struct NodeAtResult {
  const syntax::Node* node = nullptr;  // null when no node contains the position
  ScopeStack stack;                    // empty then
};

class Resolver {
 public:
  virtual ~Resolver() = default;

  // The root node of the file that `path` names, imported from the file
  // `importingFile` (as the import node's range records it), or null when it
  // cannot be found or parsed.
  virtual const syntax::Node* Import(std::string_view importingFile, std::string_view path) = 0;

  // The deepest node of the document's tree containing the 1-based location
  // and the scope stack down to it.
  virtual NodeAtResult NodeAt(syntax::Location loc) = 0;

  // The variables in scope at a node of any tree the resolver handed out.
  virtual VarMap Vars(const syntax::Node* node) = 0;

  // The variable named `var` in scope at that var node: by default
  // Vars(&var).Get(var.name). Implementations may answer it without
  // building the whole map (see LookupVar); the answer must be the same.
  virtual std::optional<Var> Lookup(const syntax::Var& var) {
    VarMap vars = Vars(&var);
    const analysis::Var* v = vars.Get(var.name());
    return v != nullptr ? std::optional<analysis::Var>(*v) : std::nullopt;
  }

  // The scope stack down to `node`, a node of any tree the resolver handed
  // out; empty when it cannot be had (then `self` and `super` there are not
  // followed).
  virtual ScopeStack StackAt(const syntax::Node* node) {
    (void)node;
    return {};
  }

  // A cache that inference may fill for as long as the resolver lives, or
  // null. Trees are immutable, so what it holds stays true for the
  // resolver's life; results are the same with or without it.
  virtual InferenceCache* Cache() { return nullptr; }
};

}  // namespace quorvex::analysis
