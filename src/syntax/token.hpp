// The tokens of the Jsonnet lexer. Internal to the front end; plain values
// whose views point into the source text or the tree's arena.
#pragma once

#include <cstdint>
#include <string_view>

#include "syntax/fodder.hpp"
#include "syntax/location.hpp"

namespace quorvex::syntax {

enum class TokenKind : std::uint8_t {
  kBraceL,
  kBraceR,
  kBracketL,
  kBracketR,
  kComma,
  kDot,
  kParenL,
  kParenR,
  kSemicolon,
  kDollar,
  kOperator,
  kNumber,
  kStringDouble,
  kStringSingle,
  kVerbatimDouble,
  kVerbatimSingle,
  kTextBlock,
  kIdentifier,
  // keywords
  kAssert,
  kElse,
  kError,
  kFalse,
  kFor,
  kFunction,
  kIf,
  kImport,
  kImportStr,
  kImportBin,
  kIn,
  kLocal,
  kNull,
  kSelf,
  kSuper,
  kTailStrict,
  kThen,
  kTrue,
  kEndOfFile,
};

struct Token {
  TokenKind kind = TokenKind::kEndOfFile;
  // The token as written (for strings the whole literal with its quotes).
  std::string_view text;
  // Identifiers, numbers and operators: the text; strings: the decoded value.
  std::string_view value;
  Fodder fodder;  // whitespace and comments before the token
  Location begin;
  Location end;  // exclusive
};

// A short description of a token for messages, e.g. "end of file", "`,`",
// "identifier foo", "string".
std::string_view TokenKindName(TokenKind kind);

// The keyword kind of a word (`importbin` included), or kIdentifier for
// any other word.
TokenKind KeywordOrIdentifier(std::string_view word);

}  // namespace quorvex::syntax
