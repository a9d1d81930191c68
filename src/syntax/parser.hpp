// The recursive-descent parser that turns the tokens of one text straight into
// the core (desugared) tree, with the syntax errors and the duplicate-name and
// argument-order checks. Internal to the front end; one thread per parser.
// Errors are thrown as SyntaxFailure and caught by Parse.
#pragma once

#include "syntax/arena.hpp"
#include "syntax/lexer.hpp"
#include "syntax/node.hpp"

namespace quorvex::syntax {

// The deepest nesting the parser and the tree walkers of the server are asked
// to handle: recursion of this depth stays far below an ordinary 8 MB thread
// stack, also with sanitizers. Deeper texts are a located error.
inline constexpr int kMaxNestingDepth = 1000;

// Parses the whole text of `source` into nodes allocated in `arena`.
const Node* ParseTree(const SourceFile& source, Arena& arena);

}  // namespace quorvex::syntax
