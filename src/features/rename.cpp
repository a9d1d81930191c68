/*
 * Finds the variable under the cursor, puts the new name through a chain of checks that each yield
 * a refusal message or nothing, and builds the text edits only once all of them pass. The capture
 * check has a second job: it gathers the uses that are later turned into edits, so its list is
 * complete only when it refuses nothing. PrepareRename runs just the first step, the lookup.
 * Nothing here changes the tree.
 */
#include "features/rename.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "analysis/code_walk.hpp"
#include "analysis/inference.hpp"
#include "analysis/keywords.hpp"
#include "features/byte_range.hpp"
#include "features/guarded.hpp"
#include "features/variable_references.hpp"
#include "syntax/token.hpp"

namespace quorvex::features {
namespace {

using Edits = std::vector<protocol::TextEdit>;

std::optional<std::string> CheckNewName(std::string_view name) {
  // The shape test goes first, so `a-b` is reported as no identifier, while a well-formed word
  // such as `local` gets the keyword message.
  if (!analysis::MatchesIdentifier(name)) return fmt::format("'{}' is not an identifier", name);
  if (syntax::KeywordOrIdentifier(name) != syntax::TokenKind::kIdentifier) {
    return fmt::format("'{}' is a keyword", name);
  }
  return std::nullopt;
}

// Whether each var keeps its binding once the variable is called `newName`:
// its uses must still find it, and no other var of the new name may find it.
// The uses met on the way are collected, sparing a second walk.
std::optional<std::string> CheckCaptures(const VariableAt& v, const support::TextLines& lines, std::string_view newName,
                                         std::vector<const syntax::Var*>& uses) {
  const std::string_view oldName = v.binding.name;
  std::optional<std::string> refusal;
  // Both names are searched for because subtrees containing none of the given names are skipped.
  // With the old name alone, a subtree that mentions only the new name would be passed over and
  // its capture missed.
  ForEachVarInScope(v, NamePlaces(lines, v.binding.def->range(), {oldName, newName}), [&](const syntax::Var& var, const analysis::ScopeStack& stack) {
    // The callback cannot stop the walk, so after the first refusal the remaining vars are ignored
    // and that first message stands.
    if (refusal || (var.name() != oldName && var.name() != newName)) return;
    // A var that finds no binding, such as `std`, counts as no use but still goes through the
    // second test below, since the renamed variable could capture it.
    const auto before = analysis::findVarbindAt(var.name(), stack);
    const bool isUse = before && before->key == v.binding;
    if (isUse) uses.push_back(&var);
    // Repeats the lookup as if the rename were done. In `local x = 1; local y = 2; x`, renaming x
    // to y makes the use look for y and stop at the inner binding, which the first branch refuses.
    // In `local y = 1; local x = 2; y`, the same rename makes y find the renamed variable, which
    // the second branch refuses.
    const auto after = analysis::findVarbindAtRenamed(isUse ? newName : var.name(), stack, v.binding, newName);
    if (isUse && !(after && after->key == v.binding)) {
      refusal = fmt::format("cannot rename '{}' to '{}': the use of '{}' at line {} would refer to another '{}'",
                            oldName, newName, oldName, var.range().begin.line, newName);
    } else if (!isUse && after && after->key == v.binding) {
      refusal = fmt::format("cannot rename '{}' to '{}': the use of '{}' at line {} would refer to the renamed variable",
                            oldName, newName, newName, var.range().begin.line);
    }
  });
  return refusal;
}

// A parameter is also named by the calls that pass it by name; those calls
// are not rewritten, so a rename they would notice is refused.
std::optional<std::string> CheckNamedArguments(analysis::Resolver& resolver, const syntax::Node* root,
                                               const VariableAt& v, std::string_view newName) {
  // Only a variable bound by a function node is a parameter; locals cannot be named by a call.
  if (v.binding.def->kind != syntax::NodeKind::kFunction) return std::nullopt;
  const std::string_view oldName = v.binding.name;
  std::optional<std::string> refusal;
  analysis::WalkCode(root, [&](const syntax::Node* n, const analysis::ScopeStack&) {
    if (refusal) return false;
    const auto* apply = n != nullptr ? n->As<syntax::Apply>() : nullptr;
    if (apply == nullptr) return true;
    for (const syntax::NamedArg& arg : apply->namedArgs) {
      // The new name matters too: a call already passing it would start to supply this parameter.
      // Comparing names first keeps inference to the calls that mention one of them.
      if (arg.name != oldName && arg.name != newName) continue;
      if (analysis::NodeToValue(apply->target, resolver).Node != v.binding.def) continue;
      refusal = fmt::format("cannot rename '{}' to '{}': the call at line {} passes '{}' by name", oldName, newName,
                            apply->range().begin.line, arg.name);
      return false;
    }
    return true;
  });
  return refusal;
}

}  // namespace

std::optional<protocol::Range> PrepareRename(const syntax::Node* root, syntax::Location cursor) {
  return Guarded("prepare rename", std::optional<protocol::Range>{}, [&]() -> std::optional<protocol::Range> {
    const auto v = VariableAtCursor(root, cursor);
    if (!v) return std::nullopt;
    // This is the occurrence under the cursor, which may be a use, not necessarily the place of
    // binding.
    return ByteRange(v->cursorRange);
  });
}

support::Result<std::optional<Edits>> Rename(analysis::Resolver& resolver, const syntax::Node* root,
                                             const support::TextLines& lines, syntax::Location cursor,
                                             std::string_view newName) {
  using R = support::Result<std::optional<Edits>>;
  return Guarded("rename", R(std::nullopt), [&]() -> R {
    const auto v = VariableAtCursor(root, cursor);
    if (!v) return std::nullopt;
    if (auto bad = CheckNewName(newName)) return support::Fail(*bad);
    const std::string_view oldName = v->binding.name;
    // Must come before the next test, which would otherwise find the variable itself under its
    // unchanged name and refuse.
    if (newName == oldName) return Edits{};
    // One node can bind several names: in `local x = 1, y = 2;` renaming x to y would bind y
    // twice. This is caught here even if neither has a use.
    if (BindingNameRange({v->binding.def, newName}).IsSet()) {
      return support::Fail(fmt::format("cannot rename '{}' to '{}': '{}' is already bound in the same place", oldName,
                                       newName, newName));
    }
    std::vector<const syntax::Var*> uses;
    if (auto captured = CheckCaptures(*v, lines, newName, uses)) return support::Fail(*captured);
    if (auto named = CheckNamedArguments(resolver, root, *v, newName)) return support::Fail(*named);

    const std::string text(newName);
    // The binding's own name is not a var node, so the walk never collects it and it needs its own
    // edit.
    Edits edits{{ByteRange(v->nameRange), text}};
    for (const syntax::Var* use : uses) edits.push_back({ByteRange(use->range()), text});
    // Uses arrive in walk order after the binding, yet an object local may be used earlier in the
    // text than it is bound. Sorting puts the edits in document order.
    std::sort(edits.begin(), edits.end(), [](const protocol::TextEdit& a, const protocol::TextEdit& b) {
      return std::tie(a.range.start.line, a.range.start.character) <
             std::tie(b.range.start.line, b.range.start.character);
    });
    return edits;
  });
}

}  // namespace quorvex::features
