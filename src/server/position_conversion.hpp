// Conversion between the tree's 1-based locations and the protocol's 0-based
// positions. Pure functions; any thread.
#pragma once

#include "protocol/protocol.hpp"
#include "syntax/location.hpp"

namespace quorvex::server {

// Each value less one when it is greater than 0 (0 stays 0).
inline protocol::Position ToProtocolPosition(const syntax::Location& l) {
  return protocol::Position{static_cast<std::uint32_t>(l.line > 0 ? l.line - 1 : 0),
                  static_cast<std::uint32_t>(l.column > 0 ? l.column - 1 : 0)};
}

inline protocol::Range ToProtocolRange(const syntax::LocationRange& r) {
  return protocol::Range{ToProtocolPosition(r.begin), ToProtocolPosition(r.end)};
}

}  // namespace quorvex::server
