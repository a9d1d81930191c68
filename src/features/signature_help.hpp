// textDocument/signatureHelp: the innermost call around the cursor, found in
// the tree of the text the request followed (a call left open, in a text
// that does not parse, reaches as far as the text shows it was left open,
// and on over the blanks and comments after it), the argument the cursor is
// in from the places of the arguments and of the commas between them (lexed
// on demand: the tree keeps no punctuation); the callee's signature with one
// entry per parameter, and the parameter of that argument. Runs on the task
// that owns the resolver.
#pragma once

#include <string>

#include "analysis/resolver.hpp"
#include "protocol/protocol.hpp"
#include "syntax/location.hpp"
#include "syntax/node.hpp"

namespace quorvex::features {

// The help at `cursor` (1-based line, byte column plus one) of the
// resolver's document, whose tree's root is `root`. Empty (no signatures)
// outside every call's parentheses, in a parameter list (`function(`,
// `local f(`, a method `f(` in an object; a call in a parameter's default
// value has its help), inside strings and comments, and when the callee's
// signature is not known. The signature's documentation is the callee's
// docsonnet help, then its comments; parameters without a type take
// docsonnet's.
protocol::SignatureHelp SignatureHelp(analysis::Resolver& resolver, const syntax::Node* root, syntax::Location cursor);

// The name a call's target is shown under: the field name of `o.f` (and
// std.f), the variable's name, else "function".
std::string CalleeName(const syntax::Node* target);
std::string CalleeName(const syntax::Apply& call);

}  // namespace quorvex::features
