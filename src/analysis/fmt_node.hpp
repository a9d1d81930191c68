// FmtNode of the analysis: the front end's one-line debug text of a node, for
// log lines and invariant messages. Pure function; any thread.
#pragma once

#include "syntax/fmt_node.hpp"

namespace quorvex::analysis {

using syntax::FmtNode;

}  // namespace quorvex::analysis
