// textDocument/foldingRange from a document's tree: objects, arrays and
// comprehensions, parenthesised calls, function bodies and text blocks that
// span several lines, and runs of consecutive comment lines (kind comment)
// from the comments the front end recorded. A closing bracket on a line of
// its own stays visible; at most one range starts on a line (the widest).
// Whole lines, 0-based. Pure function of the tree and its lines; any
// thread.
#pragma once

#include <vector>

#include "protocol/protocol.hpp"
#include "support/utf16.hpp"
#include "syntax/parse.hpp"

namespace quorvex::features {

std::vector<protocol::FoldingRange> FoldingRanges(const syntax::Tree& tree, const support::TextLines& lines);

}  // namespace quorvex::features
