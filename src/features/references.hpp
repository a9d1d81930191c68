// textDocument/references over a document's tree: every use of the variable
// under the cursor (at a use or at its binding), and its bound name when
// asked for, as byte-column ranges of the document. Nothing for std, self,
// $, field names or what is not a variable. Pure function of the tree; any
// thread.
#pragma once

#include <vector>

#include "protocol/protocol.hpp"
#include "syntax/location.hpp"
#include "support/utf16.hpp"
#include "syntax/node.hpp"

namespace quorvex::features {

// The bound name first (when `includeDeclaration`), then the uses in the
// order of the text.
// `lines` are of the tree's text.
std::vector<protocol::Range> References(const syntax::Node* root, const support::TextLines& lines, syntax::Location cursor,
                                        bool includeDeclaration);

}  // namespace quorvex::features
