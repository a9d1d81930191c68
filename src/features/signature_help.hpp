// textDocument/signatureHelp over a document's newest parsed tree: inside a
// call, the callee's signature with one entry per parameter, and the first
// parameter that the call's arguments do not supply yet. Runs on the task
// that owns the resolver.
#pragma once

#include <string>

#include "analysis/resolver.hpp"
#include "protocol/protocol.hpp"
#include "syntax/location.hpp"
#include "syntax/node.hpp"

namespace quorvex::features {

// The help at `cursor` (1-based line and byte column): empty (no
// signatures) unless the innermost node there is a call of a function whose
// signature is known.
protocol::SignatureHelp SignatureHelp(analysis::Resolver& resolver, syntax::Location cursor);

// The name a call's target is shown under: the field name of `o.f` (and
// std.f), the variable's name, else "function".
std::string CalleeName(const syntax::Apply& call);

}  // namespace quorvex::features
