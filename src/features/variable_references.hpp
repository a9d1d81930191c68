// The variable under a cursor and the var nodes bound to it, found exactly as
// the linter binds names: over the code walk (parameter defaults included),
// each name to the innermost binding along the scope stack
// (findVarbindInStack). References, highlights and rename read it. Pure
// functions of a tree; any thread.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "analysis/varbind.hpp"
#include "analysis/walk.hpp"
#include "features/name_places.hpp"
#include "syntax/location.hpp"
#include "syntax/node.hpp"

namespace quorvex::features {

struct VariableAt {
  analysis::varbind binding;    // the binding node and the name it binds
  syntax::Range nameRange;      // the name where it is bound
  analysis::ScopeStack stack;   // from the root down to the binding node
  syntax::Range cursorRange;    // the name under the cursor: a use or nameRange
};

// The variable whose use or whose name at its binding (a local, an object
// local, a parameter, a comprehension variable) lies at `cursor` (both ends
// of a name count). None for std, self, $, field names and anything else.
std::optional<VariableAt> VariableAtCursor(const syntax::Node* root, syntax::Location cursor);

// Calls `f` with every var node in the binding node's subtree (where any use
// of the variable lies) that may be named as in `names`, and the var's scope
// stack (valid during the call). Subtrees where none of the names stands are
// passed over.
void ForEachVarInScope(const VariableAt& v, const NamePlaces& names,
                       const std::function<void(const syntax::Var&, const analysis::ScopeStack&)>& f);

// The var nodes bound to the variable, in the order of the text; `lines`
// are of the tree's text.
std::vector<const syntax::Var*> UsesOf(const VariableAt& v, const support::TextLines& lines);

// The range of the bound name of a binding the lookup found.
syntax::Range BindingNameRange(const analysis::varbind& b);

}  // namespace quorvex::features
