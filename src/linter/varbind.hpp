// The binding table of one lint run: every variable the tree binds (locals,
// object locals, an object's `self`, function parameters), keyed by the node
// that binds it and its name, with the number of var nodes that refer to it;
// what the table finds unused once the walk is done; and the search that
// says which binding a name refers to. Owned by one lint run.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "analysis/source_range.hpp"
#include "analysis/walk.hpp"
#include "protocol/protocol.hpp"
#include "syntax/node.hpp"

namespace quorvex::linter {

// One binding: the local, object or function node that introduces it
// (compared by identity) and the bound name.
struct varbind {
  const syntax::Node* def = nullptr;
  std::string_view name;
  friend bool operator==(const varbind&, const varbind&) = default;
};

struct varbindHash {
  std::size_t operator()(const varbind& b) const {
    return std::hash<const void*>()(b.def) ^ (std::hash<std::string_view>()(b.name) * 0x9e3779b97f4a7c15ULL);
  }
};

struct varbindInfo {
  int refs = 0;                // var nodes found to refer to the binding
  analysis::SourceRange loc;   // where an unused binding is reported
  const syntax::Node* body = nullptr;  // the bound expression, default or object
  bool param = false;          // a function parameter
};

// Bindings in the order they were entered, so that what is reported from the
// table comes out the same way on every run.
class varbindTable {
 public:
  // Enters a binding; one already present keeps its count.
  void Add(const varbind& key, varbindInfo info);
  // The binding's entry, or null.
  varbindInfo* Find(const varbind& key);

  // Enters the bindings the node introduces: a local's binds, an object's
  // `self` and locals, a function's parameters. Other kinds add nothing.
  void AddBindingsOf(const syntax::Node& node);

  // A warning `UnusedVar` for every binding never referred to, except
  // parameters, `self` and names beginning with "$" (made by desugaring).
  std::vector<protocol::Diagnostic> Unused() const;

 private:
  std::vector<std::pair<varbind, varbindInfo>> entries_;
  std::unordered_map<varbind, std::size_t, varbindHash> index_;
};

// The binding that `name` refers to at the last node of `stack`: the
// innermost local bind, object local or parameter of that name on the stack,
// or none (`std`, `$std`). Within one node the first of the name wins; the
// binds of a local are visible in each other's values. The expression of a
// computed field name lies outside its object's scope, so the object's
// locals are not visible there.
std::optional<varbind> findVarbindInStack(std::string_view name, const analysis::ScopeStack& stack);

}  // namespace quorvex::linter
