// Conversion between the tree's 1-based locations and the protocol's 0-based
// positions. Pure functions; any thread.
#pragma once

#include "lsp/protocol.hpp"
#include "syntax/location.hpp"

namespace quorvex::lsp {

// Each value less one when it is greater than 0 (0 stays 0).
inline Position ToProtocolPosition(const syntax::Location& l) {
  return Position{static_cast<std::uint32_t>(l.line > 0 ? l.line - 1 : 0),
                  static_cast<std::uint32_t>(l.column > 0 ? l.column - 1 : 0)};
}

inline Range ToProtocolRange(const syntax::LocationRange& r) {
  return Range{ToProtocolPosition(r.begin), ToProtocolPosition(r.end)};
}

}  // namespace quorvex::lsp
