// textDocument/codeAction: the quick fix "Remove unused local 'x'" for each
// unused local the linter finds (UnusedVar) whose range meets the request's
// range. The edit removes the bind: the whole `local ...;` when it is the
// only bind (in parentheses when the local stood as an operand, so the body
// keeps its grouping), else the bind and one adjoining comma; for an object
// local, the member and its comma. Comments outside the removed bind stay,
// and a line left empty goes. Ranges count bytes. Pure function of the
// tree and its text; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "analysis/varbind.hpp"
#include "protocol/protocol.hpp"
#include "support/utf16.hpp"
#include "syntax/parse.hpp"

namespace quorvex::features {

// The finding an action fixes, made for entry i of the tree's binding table:
// the linter's, which the caller passes in since this layer does not lint.
using UnusedFinding = protocol::Diagnostic (*)(const analysis::varbindTable& table, std::size_t i);

// One action per unused local whose finding's range meets `range` (byte
// columns), editing the document `uri`. `lines` are the lines of the tree's
// text.
std::vector<protocol::CodeAction> RemoveUnusedLocals(const syntax::Tree& tree, const support::TextLines& lines,
                                                     const protocol::Range& range, const std::string& uri,
                                                     UnusedFinding finding);

}  // namespace quorvex::features
