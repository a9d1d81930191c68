// The static checks that run on the core tree after parsing: unknown
// variables and self or super outside an object. Internal to the front end.
// Errors are thrown as SyntaxFailure and caught by Parse, or collected.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "syntax/lexer.hpp"
#include "syntax/node.hpp"

namespace quorvex::syntax {

void CheckTree(const Node* root);
// Every error of the tree, appended to `errors` while it holds fewer than
// `max`; nothing is checked inside an Unparsed node, whose text did not
// parse (what it holds is not known to be in scope there).
void CheckTree(const Node* root, std::vector<SyntaxFailure>& errors, std::size_t max);
// The same checks for one subtree, with `names` bound around it (the
// variables its place in a tree sees) and whether it lies inside an object.
void CheckInScope(const Node* node, bool inObject, std::span<const std::string_view> names);
// Every error of that subtree, collected as CheckTree collects them.
void CheckInScope(const Node* node, bool inObject, std::span<const std::string_view> names,
                  std::vector<SyntaxFailure>& errors, std::size_t max);

}  // namespace quorvex::syntax
