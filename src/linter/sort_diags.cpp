#include "linter/sort_diags.hpp"

#include <algorithm>
#include <tuple>

namespace quorvex::linter {

bool diagBefore(const protocol::Diagnostic& a, const protocol::Diagnostic& b) {
  const auto& ra = a.range;
  const auto& rb = b.range;
  return std::tie(ra.start.line, ra.start.character, ra.end.line, ra.end.character, a.message) <
         std::tie(rb.start.line, rb.start.character, rb.end.line, rb.end.character, b.message);
}

std::vector<protocol::Diagnostic>& sortDiags(std::vector<protocol::Diagnostic>& diags) {
  // Stable: an editor that redraws on every publish must not see equal
  // findings swap places.
  std::stable_sort(diags.begin(), diags.end(), diagBefore);
  return diags;
}

}  // namespace quorvex::linter
