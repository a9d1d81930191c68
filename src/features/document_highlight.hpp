// textDocument/documentHighlight over a document's tree: the variable under
// the cursor marked where it is bound (Write) and wherever it is used
// (Read), with byte-column ranges. Nothing for what references finds
// nothing for. Pure function of the tree; any thread.
#pragma once

#include <vector>

#include "protocol/protocol.hpp"
#include "syntax/location.hpp"
#include "support/utf16.hpp"
#include "syntax/node.hpp"

namespace quorvex::features {

std::vector<protocol::DocumentHighlight> DocumentHighlight(const syntax::Node* root, const support::TextLines& lines,
                                                           syntax::Location cursor);

}  // namespace quorvex::features
