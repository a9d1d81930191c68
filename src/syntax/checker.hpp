// The static checks that run on the core tree after parsing: unknown
// variables and self or super outside an object. Internal to the front end.
// Errors are thrown as SyntaxFailure and caught by Parse.
#pragma once

#include <span>
#include <string_view>

#include "syntax/node.hpp"

namespace quorvex::syntax {

void CheckTree(const Node* root);
// The same checks for one subtree, with `names` bound around it (the
// variables its place in a tree sees) and whether it lies inside an object.
void CheckInScope(const Node* node, bool inObject, std::span<const std::string_view> names);

}  // namespace quorvex::syntax
