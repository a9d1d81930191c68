#include "analysis/scope_index.hpp"

#include <algorithm>

#include "analysis/scope_stack.hpp"

namespace quorvex::analysis {
namespace {

// Nodes with fewer children are searched child by child.
constexpr std::size_t kWideNode = 16;

// The number of children ForEachChild visits, without visiting them.
std::size_t ChildCount(const syntax::Node& node) {
  switch (node.kind) {
    case syntax::NodeKind::kApply: {
      const auto& n = static_cast<const syntax::Apply&>(node);
      return 1 + n.args.size() + n.namedArgs.size();
    }
    case syntax::NodeKind::kArray: return static_cast<const syntax::Array&>(node).elements.size();
    case syntax::NodeKind::kLocal: return static_cast<const syntax::Local&>(node).binds.size() + 1;
    case syntax::NodeKind::kObject: {
      const auto& n = static_cast<const syntax::Object&>(node);
      return n.locals.size() + 2 * n.fields.size() + n.asserts.size();
    }
    default: return 2;  // at most three, all narrow
  }
}

}  // namespace

void ScopeIndex::Hull::Add(syntax::Location b, syntax::Location e) {
  if (empty) {
    begin = b;
    end = e;
    empty = false;
    return;
  }
  begin = std::min(begin, b);
  end = std::max(end, e);
}

ScopeIndex::ScopeIndex(const syntax::Node* root) : root_(root) { Build(root); }

ScopeIndex::Hull ScopeIndex::Build(const syntax::Node* node) {
  Hull hull;
  if (node == nullptr) return hull;
  if (node->range.IsSet()) hull.Add(node->range.begin, node->range.end);
  if (ChildCount(*node) < kWideNode) {
    ForEachChild(*node, [&](const syntax::Node* child) { hull.Add(Build(child)); });
    return hull;
  }
  std::vector<Entry> entries;
  std::uint32_t order = 0;
  ForEachChild(*node, [&](const syntax::Node* child) {
    Hull h = Build(child);
    if (!h.empty) entries.push_back(Entry{h.begin, h.end, h.end, order, child});
    hull.Add(h);
    ++order;
  });
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.begin < b.begin; });
  for (std::size_t i = 1; i < entries.size(); ++i) entries[i].maxEnd = std::max(entries[i - 1].maxEnd, entries[i].end);
  wide_.emplace(node, std::move(entries));
  return hull;
}

void ScopeIndex::Search(const syntax::Node* node, syntax::Location loc, ScopeStack& stack, ScopeStack& best,
                        std::vector<const Entry*>& scratch) const {
  if (node == nullptr) return;
  stack.push_back(node);
  if (node->range.IsSet()) {
    if (!ContainsLoc(*node, loc)) {
      stack.pop_back();
      return;
    }
    if (stack.size() > best.size()) best = stack;
  }
  auto it = ChildCount(*node) < kWideNode ? wide_.end() : wide_.find(node);
  if (it == wide_.end()) {
    ForEachChild(*node, [&](const syntax::Node* child) { Search(child, loc, stack, best, scratch); });
  } else {
    // Only children whose hull holds the position can hold a candidate;
    // they are searched in walk order, as the plain walk would.
    const std::vector<Entry>& entries = it->second;
    auto last = std::upper_bound(entries.begin(), entries.end(), loc,
                                 [](syntax::Location l, const Entry& e) { return l < e.begin; });
    const std::size_t mark = scratch.size();
    for (auto e = last; e != entries.begin();) {
      --e;
      if (e->maxEnd < loc) break;
      if (loc <= e->end) scratch.push_back(&*e);
    }
    std::sort(scratch.begin() + static_cast<std::ptrdiff_t>(mark), scratch.end(),
              [](const Entry* a, const Entry* b) { return a->order < b->order; });
    for (std::size_t i = mark; i < scratch.size(); ++i) Search(scratch[i]->child, loc, stack, best, scratch);
    scratch.resize(mark);
  }
  stack.pop_back();
}

ScopeStack ScopeIndex::StackAtLoc(syntax::Location loc) const {
  ScopeStack stack;
  ScopeStack best;
  std::vector<const Entry*> scratch;
  Search(root_, loc, stack, best, scratch);
  return best;
}

ScopeStack ScopeIndex::StackAtNode(const syntax::Node* node) const {
  if (node == nullptr || !node->range.IsSet()) return {};
  return StackAtLoc(node->range.end);
}

}  // namespace quorvex::analysis
