// textDocument/references over a document's tree: every use of the variable
// under the cursor (at a use or at its binding), and its bound name when
// asked for, as byte-column ranges of the document. Nothing for std, self,
// $, field names or what is not a variable. Pure function of the tree; any
// thread.
#pragma once

#include <vector>

#include "protocol/protocol.hpp"
#include "syntax/location.hpp"
#include "syntax/parse.hpp"

namespace quorvex::features {

// The bound name first (when `includeDeclaration`), then the uses in the
// order of the text.
std::vector<protocol::Range> References(const syntax::Tree& tree, syntax::Location cursor, bool includeDeclaration);

}  // namespace quorvex::features
