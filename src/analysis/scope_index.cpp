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

struct Span {
  syntax::Location begin;
  syntax::Location end;
  bool empty = true;
  void Add(const syntax::Range& r) {
    if (!r.IsSet()) return;
    if (empty) {
      begin = r.begin;
      end = r.end;
      empty = false;
      return;
    }
    begin = std::min(begin, r.begin);
    end = std::max(end, r.end);
  }
  void Add(const Span& s) {
    if (!s.empty) Add(syntax::Range{s.begin, s.end});
  }
};

// The positions at which the subtree of `node` can hold a result. A node
// with a range is searched only when it contains the position (a function
// also when its body does), so its own range bounds its whole subtree; a
// node without one is transparent and spans what its children span.
Span Reach(const syntax::Node* node) {
  Span s;
  if (node == nullptr) return s;
  if (node->range.IsSet()) {
    s.Add(node->range);
    if (const auto* fn = node->As<syntax::Function>(); fn != nullptr && fn->body != nullptr) s.Add(fn->body->range);
    return s;
  }
  ForEachChild(*node, [&](const syntax::Node* child) { s.Add(Reach(child)); });
  return s;
}

}  // namespace

const std::vector<ScopeIndex::Entry>& ScopeIndex::EntriesOf(const syntax::Node* node) {
  auto [it, added] = wide_.try_emplace(node);
  if (!added) return it->second;
  std::vector<Entry>& entries = it->second;
  std::uint32_t order = 0;
  ForEachChild(*node, [&](const syntax::Node* child) {
    Span s = Reach(child);
    if (!s.empty) entries.push_back(Entry{s.begin, s.end, s.end, order, child});
    ++order;
  });
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.begin < b.begin; });
  for (std::size_t i = 1; i < entries.size(); ++i) entries[i].maxEnd = std::max(entries[i - 1].maxEnd, entries[i].end);
  return entries;
}

void ScopeIndex::Search(const syntax::Node* node, syntax::Location loc, ScopeStack& stack, ScopeStack& best,
                        std::vector<const Entry*>& scratch) {
  if (node == nullptr) return;
  stack.push_back(node);
  if (node->range.IsSet()) {
    if (!ContainsLoc(*node, loc)) {
      stack.pop_back();
      return;
    }
    if (stack.size() > best.size()) best = stack;
  }
  if (ChildCount(*node) < kWideNode) {
    ForEachChild(*node, [&](const syntax::Node* child) { Search(child, loc, stack, best, scratch); });
  } else {
    // Only children whose span holds the position can hold a result; they
    // are searched in walk order, as the plain walk would.
    const std::vector<Entry>& entries = EntriesOf(node);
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

ScopeStack ScopeIndex::StackAtLoc(syntax::Location loc) {
  ScopeStack stack;
  ScopeStack best;
  std::vector<const Entry*> scratch;
  stack.reserve(64);
  Search(root_, loc, stack, best, scratch);
  return best;
}

ScopeStack ScopeIndex::StackAtNode(const syntax::Node* node) {
  if (node == nullptr || !node->range.IsSet()) return {};
  return StackAtLoc(node->range.end);
}

}  // namespace quorvex::analysis
