// The binding table of one code walk: every variable the tree binds (locals,
// object locals, an object's `self`, function parameters), keyed by the node
// that binds it and its name, with the number of var nodes that refer to it;
// the locals nobody refers to once the walk is done; and the search that
// says which binding a name refers to. Owned by one walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/source_range.hpp"
#include "analysis/walk.hpp"
#include "syntax/node.hpp"

namespace quorvex::analysis {

// One binding: the local, object or function node that introduces it
// (compared by identity) and the bound name.
struct varbind {
  const syntax::Node* def = nullptr;
  std::string_view name;
  friend bool operator==(const varbind&, const varbind&) = default;
};

struct varbindInfo {
  int refs = 0;                // var nodes found to refer to the binding
  SourceRange loc;             // where an unused binding is reported
  const syntax::Node* body = nullptr;  // the bound expression, default or object
  bool param = false;          // a function parameter
};

// Bindings in the order they were entered, so that what is reported from the
// table comes out the same way on every run. The bindings of one node are
// entered together, in the node's order (an object's `self` first), so an
// entry is found from the node's first entry and the bind's place. An entry
// holds only the node, the place and the count; its key and the rest of its
// varbindInfo are read from the node when asked for, which keeps the table
// of a large document small.
class varbindTable {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  // Enters the bindings the node introduces: a local's binds, an object's
  // `self` and locals, a function's parameters. Returns the index of the
  // first, or npos when the node binds nothing.
  std::size_t AddBindingsOf(const syntax::Node& node);

  std::size_t size() const { return entries_.size(); }
  varbind Key(std::size_t i) const;
  varbindInfo Info(std::size_t i) const;
  // Whether entry i is the binding at `offset` among those of `def`.
  bool Is(std::size_t i, const syntax::Node* def, std::size_t offset) const {
    return i < entries_.size() && entries_[i].def == def && entries_[i].offset == offset;
  }
  void AddRef(std::size_t i) { ++entries_[i].refs; }
  // Entry i's place among the bindings of its node (an object's `self` is 0).
  std::size_t Offset(std::size_t i) const { return entries_[i].offset; }

  // The entries of the bindings never referred to, in entry order, except
  // parameters, `self` and names beginning with "$" (made by desugaring).
  std::vector<std::size_t> UnusedEntries() const;

 private:
  struct Entry {
    const syntax::Node* def;
    std::uint32_t offset;  // the binding's place among those of `def`
    std::int32_t refs;
  };
  std::vector<Entry> entries_;
};

// Where a name's binding is: the binding node's place in the scope stack,
// the binding's place among the entries that node enters in the table, and
// the binding itself.
struct varbindAt {
  std::size_t stackPos = 0;
  std::size_t offset = 0;
  varbind key;
};

// findVarbindInStack with the places of what it finds.
std::optional<varbindAt> findVarbindAt(std::string_view name, const ScopeStack& stack);

// The binding that `name` refers to at the last node of `stack`: the
// innermost local bind, object local or parameter of that name on the stack,
// or none (`std`, `$std`). Within one node the first of the name wins; the
// binds of a local are visible in each other's values. The expression of a
// computed field name lies outside its object's scope, so the object's
// locals are not visible there.
std::optional<varbind> findVarbindInStack(std::string_view name, const ScopeStack& stack);

// findVarbindAt as it would answer were the binding `renamed` called
// `newName`, every other binding keeping its name. What it finds is keyed
// by the names the tree holds (`renamed` keeps its old name in the key).
std::optional<varbindAt> findVarbindAtRenamed(std::string_view name, const ScopeStack& stack,
                                              const varbind& renamed, std::string_view newName);

}  // namespace quorvex::analysis
