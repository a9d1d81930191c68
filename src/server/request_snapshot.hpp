// What an editor request answers from: the document as it stood right after
// the changes sent before the request (overlay::Overlay::MarkQueued, then
// WaitFor), and the tree stored with that very text. Nothing a request reads
// comes from another request or another document's edits. The record is
// immutable and keeps its text and tree alive; any thread.
#pragma once

#include <memory>

#include "overlay/entry.hpp"
#include "overlay/overlay.hpp"
#include "server/parse_result.hpp"
#include "support/utf16.hpp"

namespace quorvex::server {

struct RequestSnapshot {
  // The text the request followed; null when the document is not open.
  overlay::EntryPtr entry;
  // The entry's own parse, its lines always set: the tree of that very text
  // (with its errors when it does not parse); null when there is none (a
  // text too large to parse).
  ParseResultPtr parse;
  // Whether there is a parse: ranges of its tree then fit the client's text.
  bool exact = false;
};

// The snapshot of the entries a mark waited for.
RequestSnapshot SnapshotAt(const overlay::Overlay::Snapshot& at);

// The lines of the snapshot's own text (the parse's when it is exact), for
// reading the text around a request's position; null when not open.
std::shared_ptr<const support::TextLines> TextLinesOf(const RequestSnapshot& at);

}  // namespace quorvex::server
