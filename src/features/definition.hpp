// textDocument/definition over the tree of the text the request followed: the place
// where the value of the expression under the cursor is written, followed
// through variables, fields, calls and imports, possibly in another file.
// A use of a parameter without a default goes to the parameter itself.
// Runs on the task that owns the resolver.
#pragma once

#include <vector>

#include "analysis/resolver.hpp"
#include "protocol/protocol.hpp"
#include "syntax/location.hpp"

namespace quorvex::features {

// None or one location, its URI made from the file name the target's tree
// records and its range in byte columns of that file; none on text that did
// not parse (an Unparsed node).
std::vector<protocol::Location> Definition(analysis::Resolver& resolver, syntax::Location cursor);

}  // namespace quorvex::features
