// The recursive-descent parser that turns the tokens of one text straight into
// the core (desugared) tree, with the syntax errors and the duplicate-name and
// argument-order checks. Internal to the front end; one thread per parser.
// Errors are thrown as SyntaxFailure and caught by Parse.
#pragma once

#include <vector>

#include "syntax/arena.hpp"
#include "syntax/lexer.hpp"
#include "syntax/node.hpp"

namespace quorvex::syntax {

// Limits that keep the parser's recursion and every recursive walk over a
// tree far below an ordinary 8 MB thread stack, also in sanitizer builds
// (whose frames are several times larger): at most this many nested
// expressions in the text...
inline constexpr int kMaxNestingDepth = 500;
// ...and at most this many levels in the core tree (left-nested operator
// chains such as a + b + ... and the desugared forms add levels without
// recursion in the parser). Deeper texts are a located error.
inline constexpr int kMaxTreeHeight = 1000;

// Parses the whole text of `source` into nodes allocated in `arena`; when
// `ownLineComments` is given, the lines of the `//` and `#` comments that
// stand alone on their line are appended to it in text order.
const Node* ParseTree(const SourceFile& source, Arena& arena, std::vector<int>* ownLineComments = nullptr);

}  // namespace quorvex::syntax
