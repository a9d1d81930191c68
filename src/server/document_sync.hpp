// Turning the protocol's change events into the overlay's text edits.
// Pure function; any thread.
#pragma once

#include <vector>

#include "overlay/text_edit.hpp"
#include "protocol/protocol.hpp"

namespace quorvex::server {

// One edit per event, in order: 0-based positions become 1-based; columns
// stay in the protocol's UTF-16 units (the overlay converts them against the
// text each edit applies to). An event without a range replaces the whole text.
std::vector<overlay::TextEdit> convChangeEvents(const std::vector<protocol::TextDocumentContentChangeEvent>& events);

}  // namespace quorvex::server
