// A one-line debug text of a node for log lines and invariant messages.
// Pure function; any thread.
#pragma once

#include <string>

#include "syntax/node.hpp"

namespace quorvex::syntax {

// "<nil node>" for null; "(var=x)[file:1:1-2]" for a var; "string:\"a\""
// (Go-quoted) for a literal string; "number:1.5"; "boolean:true"; "null";
// otherwise "(Kind)[range text]", e.g. "(Object)[a.jsonnet:1:1-9]". The range
// text is that of RangeText: the file name alone for an unset range.
std::string FmtNode(const Node* node);

}  // namespace quorvex::syntax
