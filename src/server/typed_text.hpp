// The document's text as the user typed it (its newest version, whether it
// parsed or not), for the requests that read the text around the cursor
// rather than only the newest parsed tree: signature help and the `super.`
// of completion. Reader thread; the record keeps the text alive.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "overlay/entry.hpp"
#include "overlay/overlay.hpp"
#include "protocol/protocol.hpp"
#include "server/parse_result.hpp"
#include "support/utf16.hpp"

namespace quorvex::server {

struct TypedText {
  overlay::EntryPtr entry;
  std::shared_ptr<const support::TextLines> lines;

  // The byte offset of a request's position (UTF-16 columns) in the text.
  std::size_t Offset(const protocol::Position& p) const;
};

// The newest text of `uri`, or none when it is not open. The lines of
// `parsed` are reused when it is the parse of that very text.
std::optional<TypedText> typedText(const overlay::Overlay& overlay, const std::string& uri, const ParseResultPtr& parsed);

}  // namespace quorvex::server
