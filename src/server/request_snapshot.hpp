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
  // The parse answered from, its lines always set; null when there is none.
  // It is the entry's own (of its text, or of that text's repair), or else
  // FallBackToNewestTree's.
  ParseResultPtr parse;
  // Whether `parse` is of the entry's text itself: not a repair, not an
  // earlier text's. Ranges of its tree then fit the client's text.
  bool exact = false;
};

// The snapshot of the entries a mark waited for.
RequestSnapshot SnapshotAt(const overlay::Overlay::Snapshot& at);

// Until the front end gives every text a tree: for an entry whose text has
// none, the newest earlier entry of the document that has one, so that a
// request typed into a broken text still answers (from an older text). This
// is the only place a request reads an entry other than the one it followed;
// remove it once every entry holds a tree.
ParseResultPtr FallBackToNewestTree(const overlay::Overlay::Snapshot& at);

// The lines of the snapshot's own text (the parse's when it is exact), for
// reading the text around a request's position; null when not open.
std::shared_ptr<const support::TextLines> TextLinesOf(const RequestSnapshot& at);

}  // namespace quorvex::server
