// textDocument/signatureHelp: the innermost call around the cursor, found
// from the tokens of the text the request followed (features/call_at_cursor),
// its callee inferred from that text's tree; the callee's signature
// with one entry per parameter, and the parameter of the argument the
// cursor is in. Runs on the task that owns the resolver.
#pragma once

#include <cstddef>
#include <string>

#include "analysis/resolver.hpp"
#include "protocol/protocol.hpp"
#include "support/utf16.hpp"
#include "syntax/node.hpp"

namespace quorvex::features {

// The help at byte `cursor` of `text` (the text the request followed);
// `parsed` is the text of the resolver's tree, which is an earlier one while
// `text` does not parse: the callee must be written at the same place in
// both. Empty (no signatures) outside
// every call's parentheses, inside strings and comments, and when the
// callee's signature is not known. The signature's documentation is the
// callee's docsonnet help, then its comments; parameters without a type
// take docsonnet's.
protocol::SignatureHelp SignatureHelp(analysis::Resolver& resolver, const support::TextLines& text, std::size_t cursor,
                                      const support::TextLines& parsed);

// The name a call's target is shown under: the field name of `o.f` (and
// std.f), the variable's name, else "function".
std::string CalleeName(const syntax::Node* target);
std::string CalleeName(const syntax::Apply& call);

}  // namespace quorvex::features
