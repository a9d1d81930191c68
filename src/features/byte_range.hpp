// Ranges of a tree as protocol ranges whose characters still count bytes:
// 0-based lines and columns, each 1-based value less one when greater than 0
// (an unset location becomes line 0, character 0). The server recounts the
// characters in UTF-16 against the text of the file a range points into.
// Pure functions; any thread.
#pragma once

#include <cstdint>

#include "analysis/source_range.hpp"
#include "protocol/protocol.hpp"
#include "syntax/location.hpp"
#include "syntax/node.hpp"

namespace quorvex::features {

inline protocol::Position BytePosition(const syntax::Location& l) {
  return protocol::Position{static_cast<std::uint32_t>(l.line > 0 ? l.line - 1 : 0),
                            static_cast<std::uint32_t>(l.column > 0 ? l.column - 1 : 0)};
}

inline protocol::Range ByteRange(const syntax::Location& begin, const syntax::Location& end) {
  return protocol::Range{BytePosition(begin), BytePosition(end)};
}

inline protocol::Range ByteRange(const syntax::Range& r) { return ByteRange(r.begin, r.end); }
inline protocol::Range ByteRange(const analysis::SourceRange& r) { return ByteRange(r.begin(), r.end()); }

}  // namespace quorvex::features
