#include "server/request_snapshot.hpp"

namespace quorvex::server {
namespace {

// The parse stored in an entry when it holds a tree, with the lines of its
// text always set.
ParseResultPtr TreeOf(const overlay::EntryPtr& entry) {
  if (!entry) return nullptr;
  ParseResultPtr result = ParseResultOf(entry->Data);
  if (!result || !result->Root) return nullptr;
  if (result->Lines) return result;
  // Made without its lines: add them to a copy (it shares the tree).
  auto withLines = std::make_shared<ParseResult>(*result);
  withLines->Lines = LinesOf(*withLines->Root);
  return withLines;
}

}  // namespace

ParseResultPtr FallBackToNewestTree(const overlay::Overlay::Snapshot& at) { return TreeOf(at.Parsed); }

RequestSnapshot SnapshotAt(const overlay::Overlay::Snapshot& at) {
  RequestSnapshot out;
  out.entry = at.Current;
  if (!out.entry) return out;
  out.parse = TreeOf(out.entry);
  // A repaired text carries the error of the text as it was, and its tree
  // holds a text of its own; a tree of the entry's text holds that very text.
  out.exact = out.parse && (!out.parse->Err || &out.parse->Root->Source() == out.entry->Contents.get());
  if (!out.parse) out.parse = FallBackToNewestTree(at);
  return out;
}

std::shared_ptr<const support::TextLines> TextLinesOf(const RequestSnapshot& at) {
  if (at.exact) return at.parse->Lines;
  if (!at.entry || !at.entry->Contents) return nullptr;
  // The lines view the entry's text, which the entry keeps alive; the
  // returned pointer keeps the entry.
  auto holder = std::make_shared<std::pair<overlay::EntryPtr, support::TextLines>>(at.entry, *at.entry->Contents);
  return std::shared_ptr<const support::TextLines>(holder, &holder->second);
}

}  // namespace quorvex::server
