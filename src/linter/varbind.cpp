/*
 * Records the names that nodes bind and finds the binding a name refers to. AddBindingsOf enters
 * bindings with a count of zero, findVarbindInStack yields the key for a name, and Find turns that
 * key into the entry whose `refs` can be raised. Unused reads those counts, so it means something
 * only once all references have been counted.
 */
#include "linter/varbind.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "linter/diagnostic.hpp"

namespace quorvex::linter {
namespace {

// Whether `child` is the expression of one of the object's computed field
// names. Fields are in source order, so the candidate is found by its start.
bool IsFieldName(const syntax::Object& object, const syntax::Node* child) {
  if (child == nullptr || !child->range.IsSet() || object.fields.empty()) return false;
  const syntax::Location at = child->range.begin;
  // Finds the first field that starts after the child, so the one before it is the only candidate.
  // With fields starting at columns 10, 20 and 30 and a child at 22, `it` is the third field and
  // the second is tested.
  auto it = std::upper_bound(object.fields.begin(), object.fields.end(), at,
                             [](const syntax::Location& loc, const syntax::Field& f) { return loc < f.range.begin; });
  if (it == object.fields.begin()) return false;
  // Compared by identity, because an expression in the field's value leads to the same candidate.
  return std::prev(it)->name == child;
}

}  // namespace

void varbindTable::Add(const varbind& key, varbindInfo info) {
  // The index stores the position the new entry is about to take, so both containers must grow
  // together; a key already present changes neither.
  if (index_.try_emplace(key, entries_.size()).second) entries_.emplace_back(key, info);
}

// The pointer leads into a vector, so a later Add may invalidate it.
varbindInfo* varbindTable::Find(const varbind& key) {
  auto it = index_.find(key);
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

void varbindTable::AddBindingsOf(const syntax::Node& node) {
  if (const auto* local = node.As<syntax::Local>()) {
    for (const syntax::Bind& b : local->binds) Add({local, b.name}, {0, analysis::RangeOf(*local, b.range), b.body, false});
  } else if (const auto* object = node.As<syntax::Object>()) {
    Add({object, "self"}, {0, analysis::RangeOf(object), object, false});
    for (const syntax::Bind& b : object->locals) Add({object, b.name}, {0, analysis::RangeOf(*object, b.range), b.body, false});
  } else if (const auto* fn = node.As<syntax::Function>()) {
    for (const syntax::Param& p : fn->params) Add({fn, p.name}, {0, analysis::RangeOf(*fn, p.range), p.defaultValue, true});
  }
}

std::vector<protocol::Diagnostic> varbindTable::Unused() const {
  std::vector<protocol::Diagnostic> out;
  for (const auto& [key, info] : entries_) {
    if (info.refs != 0 || info.param || key.name.starts_with('$') || key.name == "self") continue;
    out.push_back(newDiag(rangeToProto(info.loc), kSeverityWarning, DiagCode::UnusedVar,
                          fmt::format("unused local variable '{}'", key.name)));
  }
  return out;
}

// Searches an object's locals but not its `self`, which therefore gives none unless something else
// binds that name.
std::optional<varbind> findVarbindInStack(std::string_view name, const analysis::ScopeStack& stack) {
  // Runs from the last node to the first, so the innermost binding wins; an empty stack skips the
  // loop.
  for (std::size_t i = stack.size(); i-- > 0;) {
    const syntax::Node* node = stack[i];
    if (node == nullptr) continue;
    if (const auto* local = node->As<syntax::Local>()) {
      for (const syntax::Bind& b : local->binds) {
        if (b.name == name) return varbind{local, b.name};
      }
    } else if (const auto* object = node->As<syntax::Object>()) {
      // The next node on the stack shows which part of the object the path enters. In `{ local x =
      // 1, [x]: 2 }` the `x` in brackets skips this object and is sought further out.
      if (i + 1 < stack.size() && IsFieldName(*object, stack[i + 1])) continue;
      for (const syntax::Bind& b : object->locals) {
        if (b.name == name) return varbind{object, b.name};
      }
    } else if (const auto* fn = node->As<syntax::Function>()) {
      for (const syntax::Param& p : fn->params) {
        if (p.name == name) return varbind{fn, p.name};
      }
    }
  }
  return std::nullopt;
}

}  // namespace quorvex::linter
