// Conversion between the tree's 1-based byte locations and the protocol's
// 0-based positions, whose characters are UTF-16 code units. Inside the
// server every column counts bytes; these functions are the edge. Pure
// functions; any thread.
#pragma once

#include "protocol/protocol.hpp"
#include "support/utf16.hpp"
#include "syntax/location.hpp"

namespace quorvex::server {

// A location as a position, columns still in bytes: each value less one when
// greater than 0, so an unset location becomes line 0, character 0.
inline protocol::Position ToProtocolPosition(const syntax::Location& l) {
  return protocol::Position{static_cast<std::uint32_t>(l.line > 0 ? l.line - 1 : 0),
                            static_cast<std::uint32_t>(l.column > 0 ? l.column - 1 : 0)};
}

inline protocol::Range ToProtocolRange(const syntax::LocationRange& r) {
  return protocol::Range{ToProtocolPosition(r.begin), ToProtocolPosition(r.end)};
}

// A position or range whose characters count bytes, recounted in UTF-16
// units against the lines of the text it points into.
protocol::Position Utf16Position(const protocol::Position& bytes, const support::TextLines& lines);
protocol::Range Utf16Range(const protocol::Range& bytes, const support::TextLines& lines);

// A request's position as a 1-based tree location with a byte column.
syntax::Location LocationOf(const protocol::Position& p, const support::TextLines& lines);

}  // namespace quorvex::server
