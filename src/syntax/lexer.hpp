// The Jsonnet lexer: one pass over the bytes, producing tokens on demand with
// the fodder before each. Internal to the front end; one thread per lexer.
// Errors are thrown as SyntaxFailure and caught by Parse; a lexer that
// recovers notes them instead and makes the token it can of the text.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "syntax/arena.hpp"
#include "syntax/static_error.hpp"
#include "syntax/token.hpp"

namespace quorvex::syntax {

// Thrown inside the front end only; Parse turns it into its error result.
struct SyntaxFailure {
  Location begin;
  Location end;
  std::string message;
  // Of a strict parse: the offsets where the brackets (and binds of a
  // `local`) still open at the failure began, innermost first.
  std::vector<std::uint32_t> open;
};

class Lexer {
 public:
  Lexer(std::string_view text, Arena& arena) : src_(text), arena_(arena) {}
  // Starts at byte `offset` of the text, which is the location `at` and
  // lies between two tokens.
  Lexer(std::string_view text, Arena& arena, std::size_t offset, Location at)
      : src_(text), arena_(arena), pos_(offset), lineStart_(offset - static_cast<std::size_t>(at.column - 1)),
        line_(at.line) {}

  // Appends to `lines` the line of every `//` or `#` comment with nothing but
  // blanks before it on its line.
  void RecordOwnLineComments(std::vector<int>* lines) { ownLineComments_ = lines; }
  // From now on errors are appended to `errors` and the text goes on: a
  // string or a verbatim string ends at its line's end when it is not closed
  // there, a bad escape is kept as written, a malformed number ends where
  // it went wrong, a text block ends where it did, a comment left open runs
  // to the end, and characters that start no token are skipped.
  // A string cut so is only one that ends within two lines before the
  // strict parse's failure at `failedAt` (its closing quote was very likely
  // typed for another string), one after that failure or one that is never
  // closed: before it, strings over several lines read as strictly.
  // Where a string that was closed is cut, the offset goes to `guesses`.
  void Recover(std::vector<SyntaxFailure>* errors, std::uint32_t failedAt,
               std::vector<std::uint32_t>* guesses = nullptr) {
    errors_ = errors;
    failedAt_ = failedAt;
    guesses_ = guesses;
  }

  // The next token; after the end of the text, end-of-file tokens forever.
  Token Next();
  // Whether a quoted or verbatim string read so far spans lines (which a
  // recovering lexer reads otherwise after a failure).
  bool SawMultiLineString() const { return sawMultiLineString_; }
  // Whether it failed (thrown an error) so far.
  bool Failed() const { return failed_; }

 private:
  [[noreturn]] void Fail(Location begin, Location end, std::string message) const;
  // Fails, or when recovering notes the error and returns.
  void Report(Location begin, Location end, std::string message);
  bool Recovering() const { return errors_ != nullptr; }
  Location Here() const { return {line_, static_cast<int>(pos_ - lineStart_) + 1}; }
  char Peek(std::size_t ahead = 0) const {
    return pos_ + ahead < src_.size() ? src_[pos_ + ahead] : '\0';
  }
  bool AtEnd(std::size_t ahead = 0) const { return pos_ + ahead >= src_.size(); }
  void SkipWhitespace(unsigned& newLines, unsigned& indent);
  void PushFodder(FodderKind kind, unsigned blanks, unsigned indent);
  Fodder KeepFodder();  // the fodder gathered so far, copied into the arena
  void PushFodderMerged(FodderKind kind, unsigned blanks, unsigned indent);
  void LineComment();
  void BlockComment();
  void LexNumber(Token& t);
  void LexQuoted(Token& t, char quote);
  void LexVerbatim(Token& t);
  void LexTextBlock(Token& t);
  void LexOperator(Token& t);
  std::string_view Unescape(std::string_view body, Location begin, Location end);
  // Unescape, or when recovering from a bad escape the body as written.
  std::string_view UnescapeOrKeep(std::string_view body, Location begin, Location end);

  std::string_view src_;
  Arena& arena_;
  std::size_t pos_ = 0;
  std::size_t lineStart_ = 0;
  int line_ = 1;
  bool freshLine_ = true;
  std::vector<FodderElement> fodder_;
  std::vector<std::string_view> comments_;  // lines of the fodder element being built
  std::string scratch_;
  std::vector<int>* ownLineComments_ = nullptr;
  std::vector<SyntaxFailure>* errors_ = nullptr;
  std::uint32_t failedAt_ = 0;
  std::vector<std::uint32_t>* guesses_ = nullptr;
  bool sawMultiLineString_ = false;
  mutable bool failed_ = false;
  // Fodder of one element without comments (a line break and the next
  // line's indentation: nearly all fodder) is kept once per shape.
  std::unordered_map<std::uint64_t, Fodder> plainFodders_;
};

}  // namespace quorvex::syntax
