// The opening fodder of a tree's nodes, kept beside the nodes rather than in
// each: most nodes have none (only a node that starts a line or follows a
// comment does), so a node holds no field for it. Filled while parsing, then
// sealed (sorted) before the tree is handed out; read-only and safe to read
// from any thread after that.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "syntax/fodder.hpp"

namespace quorvex::syntax {

struct Node;

class OpeningFodders {
 public:
  // Gives `node` its opening fodder; a later call for the same node wins.
  // A node never given one has none.
  void Set(const Node* node, Fodder fodder) {
    if (!fodder.empty()) entries_.emplace_back(node, fodder);
  }
  // Sorts by node, keeping the last call for each.
  void Seal() {
    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
      return std::less<const Node*>()(a.first, b.first);
    });
    std::vector<Entry> kept;
    kept.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (i + 1 < entries_.size() && entries_[i + 1].first == entries_[i].first) continue;
      kept.push_back(entries_[i]);
    }
    entries_ = std::move(kept);
  }
  // The node's opening fodder (empty when it has none).
  Fodder Of(const Node* node) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), node, [](const Entry& e, const Node* n) {
      return std::less<const Node*>()(e.first, n);
    });
    return it != entries_.end() && it->first == node ? it->second : Fodder{};
  }
  std::size_t Bytes() const { return entries_.capacity() * sizeof(Entry); }

 private:
  using Entry = std::pair<const Node*, Fodder>;
  std::vector<Entry> entries_;
};

}  // namespace quorvex::syntax
