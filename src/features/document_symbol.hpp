// textDocument/documentSymbol: the variables that a document's top-level
// local chain defines, as a flat list of Variable symbols in ascending byte
// order of their names, with byte-column ranges. The implicit `std` is not
// one of them unless the document binds a local of that name. Pure function
// of the tree; any thread.
#pragma once

#include <vector>

#include "protocol/protocol.hpp"
#include "syntax/node.hpp"

namespace quorvex::features {

std::vector<protocol::DocumentSymbol> DocumentSymbol(const syntax::Node* root);

}  // namespace quorvex::features
