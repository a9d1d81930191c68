/*
 * Finds the first NUL byte and counts the line feeds before it to give its line and column.
 */
#include "evaluation/nul_byte.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace quorvex::evaluation {

std::optional<std::string> NulByteProblem(std::string_view text) {
  const size_t at = text.find('\0');
  if (at == std::string_view::npos) return std::nullopt;
  const auto before = text.substr(0, at);
  const size_t line = static_cast<size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
  const size_t lineStart = before.rfind('\n');
  // For "a\nb\0" the NUL is at 3 and the line feed at 1, so the column is 2.
  const size_t column = lineStart == std::string_view::npos ? at + 1 : at - lineStart;
  return fmt::format("holds a NUL byte at {}:{} (the Jsonnet library reads text only up to it)", line, column);
}

}  // namespace quorvex::evaluation
