/*
 * Records which node introduces each variable, and finds the binding a name refers to by scanning
 * a scope stack from the inside out. A table entry keeps a pointer into the tree, from which Key
 * and Info read the rest, so the tree must outlive the table. Table and search number bindings
 * alike, an object's `self` at 0 and local b at b + 1, so a found offset added to the node's first
 * table index gives the entry.
 */
#include "analysis/varbind.hpp"

#include <algorithm>
#include <cstdint>

namespace quorvex::analysis {
namespace {

// Whether `child` is the expression of one of the object's computed field
// names. Fields are in source order, so the candidate is found by its start,
// as an offset of the object's text (a tree parsed again by one field holds
// nodes of the earlier text too, whose offsets that text maps).
bool IsFieldName(const syntax::Object& object, const syntax::Node* child) {
  if (child == nullptr || !child->HasRange() || object.fields.empty()) return false;
  const syntax::SourceFile* source = object.File();
  const syntax::SourceFile* of = child->File();
  if (of != source && of != source->base) return false;  // not of this tree
  const std::uint32_t at = source->InThisText(of, child->extent()).begin;
  // upper_bound gives the first field that starts after `at`, so the one before it is the last
  // that starts at or before it. With fields at 10, 30 and 50 and `at` 30, `it` is the field at 50
  // and its predecessor the one at 30.
  auto it = std::upper_bound(object.fields.begin(), object.fields.end(), at,
                             [](std::uint32_t offset, const syntax::Field& f) { return offset < f.extent.begin; });
  // A node in a field's body lands on that field too, so only the node's identity tells the name
  // from the body. When `at` precedes the first field there is no predecessor to read.
  return it != object.fields.begin() && std::prev(it)->name == child;
}

}  // namespace

std::size_t varbindTable::AddBindingsOf(const syntax::Node& node) {
  std::size_t count = 0;
  if (const auto* local = node.As<syntax::Local>()) {
    count = local->binds.size();
  } else if (const auto* object = node.As<syntax::Object>()) {
    count = object->locals.size() + 1;  // and `self`
  } else if (const auto* fn = node.As<syntax::Function>()) {
    count = fn->params.size();
  }
  if (count == 0) return npos;
  const std::size_t first = entries_.size();
  for (std::size_t i = 0; i < count; ++i) entries_.push_back({&node, static_cast<std::uint32_t>(i), 0});
  return first;
}

varbind varbindTable::Key(std::size_t i) const {
  const Entry& e = entries_[i];
  if (const auto* local = e.def->As<syntax::Local>()) return {local, local->binds[e.offset].name};
  if (const auto* object = e.def->As<syntax::Object>()) {
    return {object, e.offset == 0 ? std::string_view("self") : object->locals[e.offset - 1].name.view()};
  }
  // AddBindingsOf enters only locals, objects and functions, so what is left here is a function
  // and the unchecked cast holds.
  const auto& fn = static_cast<const syntax::Function&>(*e.def);
  return {&fn, fn.params[e.offset].name};
}

varbindInfo varbindTable::Info(std::size_t i) const {
  const Entry& e = entries_[i];
  if (const auto* local = e.def->As<syntax::Local>()) {
    const syntax::Bind& b = local->binds[e.offset];
    return {e.refs, RangeOf(*local, b.extent), b.body, false};
  }
  if (const auto* object = e.def->As<syntax::Object>()) {
    if (e.offset == 0) return {e.refs, RangeOf(object), object, false};
    const syntax::Bind& b = object->locals[e.offset - 1];
    return {e.refs, RangeOf(*object, b.extent), b.body, false};
  }
  const auto& fn = static_cast<const syntax::Function&>(*e.def);
  const syntax::Param& p = fn.params[e.offset];
  return {e.refs, RangeOf(fn, p.extent), p.defaultValue, true};
}

std::vector<std::size_t> varbindTable::UnusedEntries() const {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    // The count is tested first, so a key is read from the tree only for entries without
    // references.
    if (entries_[i].refs != 0) continue;
    const varbind key = Key(i);
    if (key.name.starts_with('$') || key.name == "self" || entries_[i].def->kind == syntax::NodeKind::kFunction) {
      continue;
    }
    out.push_back(i);
  }
  return out;
}

namespace {

// The innermost binding along the stack whose name, as `nameOf(node, name
// in the tree)` gives it, is `name`.
template <typename NameOf>
std::optional<varbindAt> findWithNames(std::string_view name, const ScopeStack& stack, NameOf nameOf) {
  // Testing before the decrement lets the unsigned index reach 0 and stop there; an empty stack
  // runs no turn.
  for (std::size_t i = stack.size(); i-- > 0;) {
    const syntax::Node* node = stack[i];
    if (node == nullptr) continue;
    if (const auto* local = node->As<syntax::Local>()) {
      for (std::size_t b = 0; b < local->binds.size(); ++b) {
        if (nameOf(node, local->binds[b].name) == name) return varbindAt{i, b, {local, local->binds[b].name}};
      }
    } else if (const auto* object = node->As<syntax::Object>()) {
      // The next node on the stack is the child through which the path leaves this object. When
      // the object is itself the last node there is no such child, and its locals are searched.
      if (i + 1 < stack.size() && IsFieldName(*object, stack[i + 1])) continue;
      for (std::size_t b = 0; b < object->locals.size(); ++b) {
        // After the object's own `self` entry.
        if (nameOf(node, object->locals[b].name) == name) {
          return varbindAt{i, b + 1, {object, object->locals[b].name}};
        }
      }
    } else if (const auto* fn = node->As<syntax::Function>()) {
      for (std::size_t p = 0; p < fn->params.size(); ++p) {
        if (nameOf(node, fn->params[p].name) == name) return varbindAt{i, p, {fn, fn->params[p].name}};
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<varbindAt> findVarbindAt(std::string_view name, const ScopeStack& stack) {
  return findWithNames(name, stack, [](const syntax::Node*, std::string_view n) { return n; });
}

std::optional<varbindAt> findVarbindAtRenamed(std::string_view name, const ScopeStack& stack,
                                              const varbind& renamed, std::string_view newName) {
  return findWithNames(name, stack, [&](const syntax::Node* node, std::string_view n) {
    // Both node and name must match, so the node's other binds keep their names. With x renamed to
    // y in `local x = 1, y = 2`, a search for y stops at x, place 0, and one for x goes on
    // outward.
    return node == renamed.def && n == renamed.name ? newName : n;
  });
}

std::optional<varbind> findVarbindInStack(std::string_view name, const ScopeStack& stack) {
  auto at = findVarbindAt(name, stack);
  return at ? std::optional<varbind>(at->key) : std::nullopt;
}

}  // namespace quorvex::analysis
