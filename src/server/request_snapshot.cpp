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

RequestSnapshot SnapshotAt(const overlay::Overlay::Snapshot& at) {
  RequestSnapshot out;
  out.entry = at.Current;
  if (!out.entry) return out;
  out.parse = TreeOf(out.entry);
  out.exact = out.parse != nullptr;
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
