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
  // The text whose lines the extent counts; lines and columns are worked
  // out only when asked, since most values' ranges are never shown.
  const syntax::SourceFile* source = nullptr;
  syntax::Extent extent;

  bool IsSet() const { return source != nullptr && extent.IsSet(); }
  syntax::Location begin() const { return IsSet() ? source->lines.At(extent.begin) : syntax::Location{}; }
  syntax::Location end() const { return IsSet() ? source->lines.At(extent.end) : syntax::Location{}; }  // exclusive
  syntax::LocationRange Owned() const { return {std::string(file), begin(), end()}; }
  friend bool operator==(const SourceRange& a, const SourceRange& b) {
    return a.file == b.file && a.begin() == b.begin() && a.end() == b.end();
  }
};

// The range of an extent of `node` (its own, or of its binds, fields or
// parameters).
inline SourceRange RangeOf(const syntax::Node& node, syntax::Extent e) {
  SourceRange out;
  const syntax::SourceFile* source = node.File();
  if (source == nullptr) return out;
  // Placed as this thread reads it, so that its lines hold whenever read.
  const syntax::SourceFile::Placed at = syntax::SourceFile::AsRead(source, e);
  out.file = source->file;
  out.source = at.source;
  out.extent = at.extent;
  return out;
}

// The node's own range; empty for an absent node.
inline SourceRange RangeOf(const syntax::Node* node) {
  return node == nullptr ? SourceRange{} : RangeOf(*node, node->extent());
}

}  // namespace quorvex::analysis
