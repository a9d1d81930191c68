#include "analysis/scope_stack.hpp"

namespace quorvex::analysis {
namespace {

// Whether `at` lies in extent `e` of `node`, both ends inclusive.
bool InExtent(const syntax::Node& node, syntax::Extent e, const Probe& at) {
  if (!e.IsSet()) return false;
  // A probe of a whole parse's text meets only that parse's nodes.
  if (at.single && at.source->base == nullptr) return e.begin <= at.offset && at.offset <= e.end;
  if (at.source != nullptr) {
    const syntax::SourceFile* of = node.File();
    if (of == at.source || (of != nullptr && of == at.source->base)) {
      const syntax::Extent here = at.source->InThisText(of, e);
      return here.begin <= at.offset && at.offset <= here.end;
    }
  }
  const syntax::Range r = node.RangeOf(e);
  return r.begin <= at.loc && at.loc <= r.end;
}

// The walk of StackAtLoc with its visitor written inline.
void Search(const syntax::Node* node, const Probe& loc, ScopeStack& stack, ScopeStack& best) {
  if (node == nullptr) return;
  stack.push_back(node);
  if (node->HasRange()) {
    if (!ContainsLoc(*node, loc)) {
      stack.pop_back();
      return;
    }
    if (stack.size() > best.size()) best = stack;
  }
  ForEachChild(*node, [&](const syntax::Node* child) { Search(child, loc, stack, best); });
  stack.pop_back();
}

}  // namespace

bool locInNode(const syntax::Node* node, int line, int column) {
  if (node == nullptr) return false;
  const syntax::Range r = node->range();
  if (line < r.begin.line) return false;
  if (line > r.end.line) return false;
  if (line == r.begin.line && column < r.begin.column) return false;
  if (line == r.end.line && column > r.end.column) return false;
  return true;
}

Probe ProbeAt(const syntax::Node* root, syntax::Location loc) {
  Probe p{loc};
  const syntax::SourceFile* source = root != nullptr ? root->File() : nullptr;
  if (source == nullptr || loc.line < 1 || static_cast<std::size_t>(loc.line) > source->lines.Lines() ||
      loc.column < 1) {
    return p;
  }
  // Only a place on the line itself (or just past its end) has an offset
  // that compares as its line and column do.
  const std::uint32_t offset = source->lines.Offset(loc);
  if (offset > source->text->size() || source->lines.At(offset) != loc) return p;
  p.source = source;
  p.offset = offset;
  p.single = true;
  return p;
}

Probe ProbeAtEnd(const syntax::Node* root, const syntax::Node& node) {
  const syntax::SourceFile* source = root != nullptr ? root->File() : nullptr;
  const syntax::SourceFile* of = node.File();
  if (source != nullptr && (of == source || (of != nullptr && of == source->base))) {
    return Probe{{}, source, source->InThisText(of, node.extent()).end, true};
  }
  // A node of another tree: by line and column.
  return Probe{node.range().end, of, node.extent().end, false};
}

bool ContainsLoc(const syntax::Node& node, const Probe& at) {
  if (!node.HasRange()) return false;
  if (InExtent(node, node.extent(), at)) return true;
  if (const auto* fn = node.As<syntax::Function>(); fn != nullptr && fn->body != nullptr) {
    return InExtent(*fn->body, fn->body->extent(), at);
  }
  return false;
}

ScopeStack StackAtLoc(const syntax::Node* root, syntax::Location loc) {
  ScopeStack stack;
  ScopeStack best;
  Search(root, ProbeAt(root, loc), stack, best);
  return best;
}

ScopeStack StackAtNode(const syntax::Node* root, const syntax::Node* node) {
  if (node == nullptr || !node->HasRange()) return {};
  ScopeStack stack;
  ScopeStack best;
  Search(root, ProbeAtEnd(root, *node), stack, best);
  return best;
}

}  // namespace quorvex::analysis
