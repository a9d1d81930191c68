// The `UnusedVar` finding: a warning on each local that nothing refers to,
// read from the binding table of the lint walk. The quick fix that removes
// such a local carries the same finding. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <vector>

#include "analysis/varbind.hpp"
#include "protocol/protocol.hpp"

namespace quorvex::linter {

// The warning for entry i of the table.
protocol::Diagnostic UnusedVarDiagnostic(const analysis::varbindTable& table, std::size_t i);

// A warning for each of the table's unused entries, in entry order.
std::vector<protocol::Diagnostic> UnusedVarDiagnostics(const analysis::varbindTable& table);

}  // namespace quorvex::linter
