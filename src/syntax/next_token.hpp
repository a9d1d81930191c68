// The punctuation that the tree does not keep (the "," and ";" after a bind,
// the "," between object members), found on demand: the first token at or
// after a point of a text, past whitespace and comments, lexed exactly as
// the parser lexes it. Pure; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "syntax/location.hpp"
#include "syntax/token.hpp"

namespace quorvex::syntax {

struct TokenSpan {
  TokenKind kind = TokenKind::kEndOfFile;
  Location begin;
  Location end;  // exclusive
  std::size_t beginOffset = 0;  // byte offsets in the text
  std::size_t endOffset = 0;
};

// The token that follows byte `offset` of `text`, which must be the location
// `at` and lie between two tokens (the end of a node's range, say). None
// when the text there does not lex or the point is not in the text.
std::optional<TokenSpan> NextToken(std::string_view text, std::size_t offset, Location at);

}  // namespace quorvex::syntax
