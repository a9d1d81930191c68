// textDocument/prepareRename and textDocument/rename of a variable (a local,
// an object local, a parameter, a comprehension variable) over a document's
// tree: the bound name and every use, renamed together. A rename is refused,
// with a message saying why, when the new name is not an identifier or is a
// keyword, when the binding's place already binds it, when any name would
// come to refer to something else (a use of the variable captured by an
// inner binding of the new name, or a use of another variable of that name
// captured by the renamed one), and when a call in the document passes a
// renamed parameter by name. Ranges count bytes. Runs on the task that owns
// the resolver.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "analysis/resolver.hpp"
#include "protocol/protocol.hpp"
#include "support/error.hpp"
#include "syntax/location.hpp"
#include "support/utf16.hpp"
#include "syntax/node.hpp"

namespace quorvex::features {

// The range of the variable's name under the cursor, or none where nothing
// can be renamed.
std::optional<protocol::Range> PrepareRename(const syntax::Node* root, syntax::Location cursor);

// The edits of the document (none when nothing at the cursor can be
// renamed), or the refusal. The resolver infers the targets of calls that
// pass arguments by name.
support::Result<std::optional<std::vector<protocol::TextEdit>>> Rename(analysis::Resolver& resolver,
                                                                       const syntax::Node* root,
                                                                       const support::TextLines& lines,
                                                                       syntax::Location cursor,
                                                                       std::string_view newName);

}  // namespace quorvex::features
