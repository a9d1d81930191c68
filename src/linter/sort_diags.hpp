// The order in which lint findings are published: by start, then end, then
// message; findings equal in all of these keep the order they were found
// in, so the same text always publishes the same list. Any thread.
#pragma once

#include <vector>

#include "protocol/protocol.hpp"

namespace quorvex::linter {

// Whether `a` is published before `b`: the order itself.
bool diagBefore(const protocol::Diagnostic& a, const protocol::Diagnostic& b);

// Sorts `diags` in place and returns it.
std::vector<protocol::Diagnostic>& sortDiags(std::vector<protocol::Diagnostic>& diags);

}  // namespace quorvex::linter
