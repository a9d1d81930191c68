// The check of one index expression `a[i]` (and `a.f`) against the inferred
// types of target and index: objects take strings and, when their whole
// shape is known, only the fields they have; arrays and strings take
// numbers; functions, booleans and numbers cannot be indexed. A target of
// type any or null, or an index of type any, says nothing. Pure function;
// any thread.
#pragma once

#include <vector>

#include "analysis/value.hpp"
#include "protocol/protocol.hpp"
#include "syntax/node.hpp"

namespace quorvex::linter {

std::vector<protocol::Diagnostic> checkIndex(const analysis::Value& target, const analysis::Value& index,
                                             const syntax::Index& node);

}  // namespace quorvex::linter
