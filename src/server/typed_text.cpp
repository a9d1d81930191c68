/*
 * Fetches a document's newest text and maps request positions to byte offsets in it.
 */
#include "server/typed_text.hpp"

namespace quorvex::server {

std::size_t TypedText::Offset(const protocol::Position& p) const {
  return lines->Offset(p.line, lines->ByteColumn(p.line, p.character));
}

std::optional<TypedText> typedText(const overlay::Overlay& overlay, const std::string& uri, const ParseResultPtr& parsed) {
  overlay::EntryPtr current = overlay.Current(uri);
  if (!current || !current->Contents) return std::nullopt;
  TypedText out;
  out.entry = current;
  const ParseResultPtr own = ParseResultOf(current->Data);
  // A repaired text carries the error of the text as it was.
  if (parsed && parsed->Lines && own && !own->Err && own->Root && parsed->Root && *own->Root == *parsed->Root) {
    out.lines = parsed->Lines;
  } else {
    // Also taken when the newest text has a parse error: `parsed` may then belong to an older or
    // repaired text, whose lines would give wrong offsets.
    out.lines = std::make_shared<const support::TextLines>(*current->Contents);
  }
  return out;
}

}  // namespace quorvex::server
