// The static checks that run on the core tree after parsing: unknown
// variables and self or super outside an object. Internal to the front end.
// Errors are thrown as SyntaxFailure and caught by Parse.
#pragma once

#include "syntax/node.hpp"

namespace quorvex::syntax {

void CheckTree(const Node* root);

}  // namespace quorvex::syntax
