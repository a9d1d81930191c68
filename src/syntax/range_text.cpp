/*
 * Appends an optional file prefix and then one of three position forms to a single string.
 */
#include "syntax/range_text.hpp"

#include <fmt/format.h>

namespace quorvex::syntax {

std::string RangeText(const LocationRange& r) {
  // With no file name either, the result is empty.
  if (!r.IsSet()) return r.file;
  std::string out;
  if (!r.file.empty()) {
    out = r.file;
    out += ':';
  }
  // Tested before the same-line case, which a single point also meets: 3:5 would otherwise print
  // as 3:5-5.
  if (r.begin == r.end) {
    fmt::format_to(std::back_inserter(out), "{}:{}", r.begin.line, r.begin.column);
  } else if (r.begin.line == r.end.line) {
    fmt::format_to(std::back_inserter(out), "{}:{}-{}", r.begin.line, r.begin.column, r.end.column);
  } else {
    fmt::format_to(std::back_inserter(out), "({}:{})-({}:{})", r.begin.line, r.begin.column, r.end.line,
                   r.end.column);
  }
  return out;
}

}  // namespace quorvex::syntax
