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
    case syntax::NodeKind::kUnparsed: return static_cast<const syntax::Unparsed&>(node).parts.size();
    default: return 2;  // at most three, all narrow
  }
}

struct Span {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  bool empty = true;
  void Add(std::uint32_t b, std::uint32_t e) {
    if (empty) {
      begin = b;
      end = e;
      empty = false;
      return;
    }
    begin = std::min(begin, b);
    end = std::max(end, e);
  }
  void Add(const Span& s) {
    if (!s.empty) Add(s.begin, s.end);
  }
};

// The positions at which the subtree of `node` can hold a result, as
// offsets in the text of `source`, the root's. A node with a range is
// searched only when it contains the position (a function also when its
// body does), so its own range bounds its whole subtree; a node without one
// is transparent and spans what its children span.
Span Reach(const syntax::Node* node, const syntax::SourceFile& source) {
  Span s;
  if (node == nullptr) return s;
  const auto add = [&](const syntax::Node& n) {
    if (!n.HasRange()) return;
    // A whole parse's nodes are all of its source: no need to ask each.
    const syntax::Extent e = source.base == nullptr ? n.extent() : source.InThisText(n.File(), n.extent());
    s.Add(e.begin, e.end);
  };
  if (node->HasRange()) {
    add(*node);
    if (const auto* fn = node->As<syntax::Function>(); fn != nullptr && fn->body != nullptr) add(*fn->body);
    return s;
  }
  ForEachChild(*node, [&](const syntax::Node* child) { s.Add(Reach(child, source)); });
  return s;
}

}  // namespace

const std::vector<ScopeIndex::Entry>& ScopeIndex::EntriesOf(const syntax::Node* node) {
  auto [it, added] = wide_.try_emplace(node);
  if (!added) return it->second;
  std::vector<Entry>& entries = it->second;
  std::uint32_t order = 0;
  ForEachChild(*node, [&](const syntax::Node* child) {
    Span s = Reach(child, *root_->File());
    if (!s.empty) entries.push_back(Entry{s.begin, s.end, s.end, order, child});
    ++order;
  });
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.begin < b.begin; });
  for (std::size_t i = 1; i < entries.size(); ++i) entries[i].maxEnd = std::max(entries[i - 1].maxEnd, entries[i].end);
  return entries;
}

void ScopeIndex::Search(const syntax::Node* node, const Probe& at, ScopeStack& stack, ScopeStack& best,
                        std::vector<const Entry*>& scratch) {
  if (node == nullptr) return;
  stack.push_back(node);
  if (node->HasRange()) {
    if (!ContainsLoc(*node, at)) {
      stack.pop_back();
      return;
    }
    if (stack.size() > best.size()) best = stack;
  }
  if (ChildCount(*node) < kWideNode) {
    ForEachChild(*node, [&](const syntax::Node* child) { Search(child, at, stack, best, scratch); });
  } else {
    // Only children whose span holds the position can hold a result; they
    // are searched in walk order, as the plain walk would.
    const std::uint32_t loc = at.offset;
    const std::vector<Entry>& entries = EntriesOf(node);
    auto last = std::upper_bound(entries.begin(), entries.end(), loc,
                                 [](std::uint32_t l, const Entry& e) { return l < e.begin; });
    const std::size_t mark = scratch.size();
    for (auto e = last; e != entries.begin();) {
      --e;
      if (e->maxEnd < loc) break;
      if (loc <= e->end) scratch.push_back(&*e);
    }
    std::sort(scratch.begin() + static_cast<std::ptrdiff_t>(mark), scratch.end(),
              [](const Entry* a, const Entry* b) { return a->order < b->order; });
    for (std::size_t i = mark; i < scratch.size(); ++i) Search(scratch[i]->child, at, stack, best, scratch);
    scratch.resize(mark);
  }
  stack.pop_back();
}

ScopeStack ScopeIndex::StackAtLoc(syntax::Location loc) {
  const Probe at = ProbeAt(root_, loc);
  // The index counts offsets of the root's text, which a place past the
  // end of its line has none of.
  if (!at.single) return analysis::StackAtLoc(root_, loc);
  return StackAt(at);
}

ScopeStack ScopeIndex::StackAtNode(const syntax::Node* node) {
  if (node == nullptr || !node->HasRange()) return {};
  const Probe at = ProbeAtEnd(root_, *node);
  if (!at.single) return analysis::StackAtNode(root_, node);  // a node of another tree
  return StackAt(at);
}

ScopeStack ScopeIndex::StackAt(const Probe& at) {
  ScopeStack stack;
  ScopeStack best;
  std::vector<const Entry*> scratch;
  stack.reserve(64);
  Search(root_, at, stack, best, scratch);
  return best;
}

}  // namespace quorvex::analysis
