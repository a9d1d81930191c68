// A location range whose file name is a view of the name its tree was parsed
// under, so that values and variables can carry ranges without copying the
// name. Valid while the tree is (like the nodes the records point to).
// Plain value; any thread.
#pragma once

#include <string_view>

#include "syntax/location.hpp"
#include "syntax/node.hpp"

namespace quorvex::analysis {

struct SourceRange {
  std::string_view file;
  syntax::Location begin;
  syntax::Location end;  // exclusive, as in the tree

  bool IsSet() const { return begin.line != 0; }
  syntax::LocationRange Owned() const { return {std::string(file), begin, end}; }
  friend bool operator==(const SourceRange&, const SourceRange&) = default;
};

// The range `r` of a node, bind, field or parameter of `node`'s tree.
inline SourceRange RangeOf(const syntax::Node& node, const syntax::Range& r) {
  SourceRange out;
  if (node.File() != nullptr) out.file = node.File()->file;
  out.begin = r.begin;
  out.end = r.end;
  return out;
}

// The node's own range; empty for an absent node.
inline SourceRange RangeOf(const syntax::Node* node) {
  return node == nullptr ? SourceRange{} : RangeOf(*node, node->range);
}

}  // namespace quorvex::analysis
