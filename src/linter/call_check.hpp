// The check of one call against what is known of the callee: that it is a
// function at all, the number of arguments against its parameters, named
// arguments given twice or naming no parameter, and argument types against
// annotated or catalogued parameter types. Any thread, with a resolver the
// calling task owns.
#pragma once

#include <vector>

#include "analysis/resolver.hpp"
#include "analysis/value.hpp"
#include "protocol/protocol.hpp"
#include "syntax/node.hpp"

namespace quorvex::linter {

// The findings of the call `apply` whose target has the value `callee`; all
// carry the range of the whole call. Argument types are inferred with
// `resolver`.
std::vector<protocol::Diagnostic> checkFunctionCall(const analysis::Value& callee, const syntax::Apply& apply,
                                                    analysis::Resolver& resolver);

}  // namespace quorvex::linter
