/*
 * Lexes a single token with a throwaway arena and lexer, returning plain values that outlive both.
 */
#include "syntax/next_token.hpp"

#include "syntax/arena.hpp"
#include "syntax/lexer.hpp"

namespace quorvex::syntax {

std::optional<TokenSpan> NextToken(std::string_view text, std::size_t offset, Location at) {
  // The lexer takes offset minus (column - 1) as its line start, so column 8 at offset 5 would
  // wrap below zero.
  if (offset > text.size() || at.line < 1 || at.column < 1 || static_cast<std::size_t>(at.column - 1) > offset) {
    return std::nullopt;
  }
  Arena arena;
  Lexer lexer(text, arena, offset, at);
  try {
    const Token t = lexer.Next();
    if (t.kind == TokenKind::kEndOfFile) return TokenSpan{t.kind, t.begin, t.end, text.size(), text.size()};
    const auto begin = static_cast<std::size_t>(t.text.data() - text.data());
    return TokenSpan{t.kind, t.begin, t.end, begin, begin + t.text.size()};
  } catch (const SyntaxFailure&) {
    return std::nullopt;
  }
}

}  // namespace quorvex::syntax
