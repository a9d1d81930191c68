// The text form of documentation lines in answers: the lines joined with
// line feeds, as they are. Pure function; any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quorvex::features {

inline std::string JoinLines(std::span<const std::string_view> lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

}  // namespace quorvex::features
