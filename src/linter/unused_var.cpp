/*
 * Turns entries of the binding table into warnings; the table itself decides which entries are
 * unused.
 */
#include "linter/unused_var.hpp"

#include <fmt/format.h>

#include "linter/diagnostic.hpp"

namespace quorvex::linter {

// Place and name are read from the same entry, so `i` must be an index into this very table.
protocol::Diagnostic UnusedVarDiagnostic(const analysis::varbindTable& table, std::size_t i) {
  return newDiag(rangeToProto(table.Info(i).loc), kSeverityWarning, DiagCode::UnusedVar,
                 fmt::format("unused local variable '{}'", table.Key(i).name));
}

std::vector<protocol::Diagnostic> UnusedVarDiagnostics(const analysis::varbindTable& table) {
  std::vector<protocol::Diagnostic> out;
  for (std::size_t i : table.UnusedEntries()) out.push_back(UnusedVarDiagnostic(table, i));
  return out;
}

}  // namespace quorvex::linter
