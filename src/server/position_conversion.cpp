/*
 * Recounts columns between bytes and UTF-16 units against the lines of one text; those lines must
 * belong to the text the position points into.
 */
#include "server/position_conversion.hpp"

#include <climits>

namespace quorvex::server {

protocol::Position Utf16Position(const protocol::Position& bytes, const support::TextLines& lines) {
  return protocol::Position{bytes.line, lines.Utf16Column(bytes.line, bytes.character)};
}

protocol::Range Utf16Range(const protocol::Range& bytes, const support::TextLines& lines) {
  return protocol::Range{Utf16Position(bytes.start, lines), Utf16Position(bytes.end, lines)};
}

syntax::Location LocationOf(const protocol::Position& p, const support::TextLines& lines) {
  const size_t column = lines.ByteColumn(p.line, p.character);
  const auto clampInt = [](uint64_t v) { return v >= INT_MAX ? INT_MAX : static_cast<int>(v); };
  return syntax::Location{clampInt(uint64_t{p.line} + 1), clampInt(uint64_t{column} + 1)};
}

}  // namespace quorvex::server
