/*
 * Turns source text into tokens, one per call of Next, each with its range, its decoded value and
 * the whitespace and comments in front of it. Next first gathers that fodder, then picks a
 * scanning method by the first character. The methods share one cursor, and whoever passes a line
 * break must also move the line number and the line start, from which locations are made. Text
 * that needs decoding is built in a scratch buffer and copied to the arena; other text stays a
 * view into the source. Errors go through Report, which throws in a strict run and records in a
 * recovering one, so the code after a Report call must leave a usable token and a sensible cursor.
 */
#include "syntax/lexer.hpp"

#include <fmt/format.h>

#include <cstring>

namespace quorvex::syntax {

namespace {

bool IsIdentFirst(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsIdent(char c) { return IsIdentFirst(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The carriage return counts as a blank, so in text with CRLF line ends it is trimmed from comment
// lines along with other trailing blanks.
bool IsHorizontalSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool IsSymbol(char c) {
  switch (c) {
    case '!': case '$': case ':': case '~': case '+': case '-': case '&': case '|':
    case '^': case '=': case '<': case '>': case '*': case '/': case '%':
      return true;
    default:
      return false;
  }
}

// A multi-character operator never ends in one of these, so that `x=-1` is
// `=` followed by `-`.
bool AllowedAtOperatorEnd(char c) {
  switch (c) {
    case '+': case '-': case '~': case '!': case '$':
      return false;
    default:
      return true;
  }
}

// Appends the UTF-8 form of a code point in one to four bytes. For 0x20AC the third case applies:
// 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC. The caller pairs surrogates beforehand, so
// `cp` is at most 0x10FFFF and four bytes are enough.
void AppendUtf8(std::string& out, unsigned long cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// A byte that begins no token (the lexer's switch below knows the others).
bool StartsNoToken(char c) {
  if (IsIdentFirst(c) || IsDigit(c) || IsSymbol(c) || IsHorizontalSpace(c)) return false;
  switch (c) {
    case '{': case '}': case '[': case ']': case ',': case '.': case '(': case ')': case ';':
    case '"': case '\'': case '@': case '#': case '\n':
      return false;
    default:
      return true;
  }
}

std::string Printable(char c) {
  // Through unsigned char, a byte above 0x7F keeps its value from 128 to 255 where char is signed,
  // and prints as, say, byte 0xc3.
  auto u = static_cast<unsigned char>(c);
  if (u < 32 || u >= 127) return fmt::format("byte 0x{:02x}", u);
  return fmt::format("'{}'", c);
}

}  // namespace

// Sorting by length first means that an identifier is compared with at most the five keywords of
// its own length; one of 7 characters, such as selfish, is compared with none.
TokenKind KeywordOrIdentifier(std::string_view id) {
  switch (id.size()) {
    case 2:
      if (id == "if") return TokenKind::kIf;
      if (id == "in") return TokenKind::kIn;
      break;
    case 3:
      if (id == "for") return TokenKind::kFor;
      break;
    case 4:
      if (id == "else") return TokenKind::kElse;
      if (id == "null") return TokenKind::kNull;
      if (id == "self") return TokenKind::kSelf;
      if (id == "then") return TokenKind::kThen;
      if (id == "true") return TokenKind::kTrue;
      break;
    case 5:
      if (id == "error") return TokenKind::kError;
      if (id == "false") return TokenKind::kFalse;
      if (id == "local") return TokenKind::kLocal;
      if (id == "super") return TokenKind::kSuper;
      break;
    case 6:
      if (id == "assert") return TokenKind::kAssert;
      if (id == "import") return TokenKind::kImport;
      break;
    case 8:
      if (id == "function") return TokenKind::kFunction;
      break;
    case 9:
      if (id == "importstr") return TokenKind::kImportStr;
      if (id == "importbin") return TokenKind::kImportBin;
      break;
    case 10:
      if (id == "tailstrict") return TokenKind::kTailStrict;
      break;
    default:
      break;
  }
  return TokenKind::kIdentifier;
}

// Names a kind for messages. Punctuation comes in quotes, and the four quoted string kinds share
// one name, since the difference does not matter to a reader of the message.
std::string_view TokenKindName(TokenKind kind) {
  switch (kind) {
    case TokenKind::kBraceL: return "\"{\"";
    case TokenKind::kBraceR: return "\"}\"";
    case TokenKind::kBracketL: return "\"[\"";
    case TokenKind::kBracketR: return "\"]\"";
    case TokenKind::kComma: return "\",\"";
    case TokenKind::kDot: return "\".\"";
    case TokenKind::kParenL: return "\"(\"";
    case TokenKind::kParenR: return "\")\"";
    case TokenKind::kSemicolon: return "\";\"";
    case TokenKind::kDollar: return "\"$\"";
    case TokenKind::kOperator: return "operator";
    case TokenKind::kNumber: return "number";
    case TokenKind::kStringDouble:
    case TokenKind::kStringSingle:
    case TokenKind::kVerbatimDouble:
    case TokenKind::kVerbatimSingle: return "string";
    case TokenKind::kTextBlock: return "text block";
    case TokenKind::kIdentifier: return "identifier";
    case TokenKind::kAssert: return "assert";
    case TokenKind::kElse: return "else";
    case TokenKind::kError: return "error";
    case TokenKind::kFalse: return "false";
    case TokenKind::kFor: return "for";
    case TokenKind::kFunction: return "function";
    case TokenKind::kIf: return "if";
    case TokenKind::kImport: return "import";
    case TokenKind::kImportStr: return "importstr";
    case TokenKind::kImportBin: return "importbin";
    case TokenKind::kIn: return "in";
    case TokenKind::kLocal: return "local";
    case TokenKind::kNull: return "null";
    case TokenKind::kSelf: return "self";
    case TokenKind::kSuper: return "super";
    case TokenKind::kTailStrict: return "tailstrict";
    case TokenKind::kThen: return "then";
    case TokenKind::kTrue: return "true";
    case TokenKind::kEndOfFile: return "end of file";
  }
  return "token";
}

void Lexer::Fail(Location begin, Location end, std::string message) const {
  // Set before the throw, so the lexer still knows that it failed after the exception has left it.
  failed_ = true;
  throw SyntaxFailure{begin, end, std::move(message), {}};
}

// Returns only when there is an error list. Without one Fail throws, so the push below is not
// reached with a null pointer.
void Lexer::Report(Location begin, Location end, std::string message) {
  if (errors_ == nullptr) Fail(begin, end, std::move(message));
  errors_->push_back(SyntaxFailure{begin, end, std::move(message), {}});
}

// Both results are reset first, then describe the blanks just passed: the number of line breaks,
// and the width of the blanks after the last one, a tab counting 8. For two line breaks and three
// spaces they are 2 and 3, which callers store as one blank line and an indent of 3.
void Lexer::SkipWhitespace(unsigned& newLines, unsigned& indent) {
  newLines = 0;
  indent = 0;
  while (pos_ < src_.size()) {
    switch (src_[pos_]) {
      case '\n':
        ++newLines;
        indent = 0;
        ++line_;
        lineStart_ = pos_ + 1;
        break;
      case ' ': indent += 1; break;
      case '\t': indent += 8; break;
      case '\r': break;
      default: return;
    }
    ++pos_;
  }
}

// Moves the gathered elements to the arena. A lone element without comment, the usual line break
// and indent, is looked up by shape, so equal ones share a single arena block.
Fodder Lexer::KeepFodder() {
  if (fodder_.empty()) return {};
  const auto place = [this] {
    return Fodder::Place(arena_.Allocate(Fodder::BytesFor(fodder_.size()), Fodder::kAlign), fodder_);
  };
  const FodderElement& only = fodder_.front();
  // The key holds the whole shape exactly; counts beyond its bits are not shared.
  if (fodder_.size() != 1 || !only.comment.empty() || only.blanks >= (1u << 24)) return place();
  // The kind takes the bits from 56 up, the blank lines the 24 bits from 32, the indent the low
  // 32. A kLineEnd (0) with 1 blank line and indent 2 gives 0x0000000100000002. With 2^24 blank
  // lines the count would run into the kind, hence the limit above.
  const std::uint64_t shape = (std::uint64_t{static_cast<std::uint8_t>(only.kind)} << 56) |
                              (std::uint64_t{only.blanks} << 32) | std::uint64_t{only.indent};
  auto [it, added] = plainFodders_.try_emplace(shape);
  if (added) it->second = place();
  return it->second;
}

void Lexer::PushFodder(FodderKind kind, unsigned blanks, unsigned indent) {
  FodderElement e;
  e.kind = kind;
  e.blanks = blanks;
  e.indent = indent;
  // The element takes over the pending comment lines. Clearing them keeps them out of the next
  // element, which would otherwise repeat them.
  e.comment = arena_.Copy(comments_);
  comments_.clear();
  fodder_.push_back(e);
}

// Keeps the rule that a paragraph starts on a fresh line: a paragraph that
// follows nothing or an interstitial gets a line end in front.
void Lexer::PushFodderMerged(FodderKind kind, unsigned blanks, unsigned indent) {
  bool cleanEndline = !fodder_.empty() && fodder_.back().kind != FodderKind::kInterstitial;
  if (!cleanEndline && kind == FodderKind::kParagraph) {
    // Pushed directly and not through PushFodder, which would attach the pending comment lines to
    // this line end instead of to the paragraph.
    fodder_.push_back(FodderElement{FodderKind::kLineEnd, 0, indent, {}});
  }
  PushFodder(kind, blanks, indent);
}

// Takes a comment up to its line end, then the blanks after it. On a fresh line it becomes a
// paragraph; behind a token or a block comment on the same line it becomes the comment of a line
// end.
void Lexer::LineComment() {
  if (freshLine_ && ownLineComments_ != nullptr) ownLineComments_->push_back(line_);
  std::size_t start = pos_;
  // Starts at the marker, so a comment without text still keeps its first character.
  std::size_t lastNonSpace = pos_;
  while (pos_ < src_.size() && src_[pos_] != '\n') {
    if (!IsHorizontalSpace(src_[pos_])) lastNonSpace = pos_;
    ++pos_;
  }
  comments_.push_back(src_.substr(start, lastNonSpace - start + 1));
  unsigned newLines, indent;
  SkipWhitespace(newLines, indent);
  // The first line break ends the comment itself, so only the others are blank lines. There is
  // none when the text ends here, and 0 - 1 would wrap around.
  unsigned blanks = newLines == 0 ? 0 : newLines - 1;
  PushFodder(freshLine_ ? FodderKind::kParagraph : FodderKind::kLineEnd, blanks, indent);
  freshLine_ = true;
}

// A comment within one line becomes an interstitial, followed by a separate line end if a line
// break comes next. A comment over several lines becomes a paragraph with one entry per line.
void Lexer::BlockComment() {
  Location begin = Here();
  std::size_t start = pos_;
  pos_ += 2;  // so that "/*/" does not close the comment
  bool multiLine = false;
  for (;;) {
    // With fewer than two characters left no closing mark fits. A last line break is still
    // counted, so that locations at the end of the text are right.
    if (pos_ + 1 >= src_.size()) {
      if (pos_ < src_.size() && src_[pos_] == '\n') ++line_, lineStart_ = pos_ + 1;
      pos_ = src_.size();
      Report(begin, begin, "unterminated comment: no closing */");
      break;  // the rest of the text is the comment
    }
    char c = src_[pos_];
    if (c == '*' && src_[pos_ + 1] == '/') {
      pos_ += 2;
      break;
    }
    if (c == '\n') {
      multiLine = true;
      ++line_;
      lineStart_ = pos_ + 1;
    }
    ++pos_;
  }
  std::string_view comment = src_.substr(start, pos_ - start);

  unsigned newLinesAfter, indentAfter;
  SkipWhitespace(newLinesAfter, indentAfter);
  if (!multiLine) {
    comments_.push_back(comment);
    PushFodder(FodderKind::kInterstitial, 0, 0);
    if (newLinesAfter > 0) {
      PushFodder(FodderKind::kLineEnd, newLinesAfter - 1, indentAfter);
      freshLine_ = true;
    }
    return;
  }
  // One line per source line: trailing blanks go; the lines after the first
  // also lose their leading blanks, and those that then start with "*" get
  // one blank in front so that they line up under the opening "/*".
  bool first = true;
  std::size_t i = 0;
  // The bound is inclusive: after a final line break `i` equals the size, and the empty last line
  // still gets its entry. The last round sets `i` to size + 1, which ends the loop.
  while (i <= comment.size()) {
    std::size_t nl = comment.find('\n', i);
    if (nl == std::string_view::npos) nl = comment.size();
    std::size_t b = i;
    std::size_t e = nl;
    if (!first) {
      while (b < e && (comment[b] == ' ' || comment[b] == '\t')) ++b;
    }
    while (e > b && IsHorizontalSpace(comment[e - 1])) --e;
    std::string_view line = comment.substr(b, e - b);
    if (!first && !line.empty() && line[0] == '*') {
      // The added blank does not stand next to the line in the source, so this line needs a copy
      // of its own in the arena. For a source line of three blanks and "* a" the entry is " * a".
      char* p = static_cast<char*>(arena_.Allocate(line.size() + 1, 1));
      p[0] = ' ';
      std::memcpy(p + 1, line.data(), line.size());
      line = std::string_view(p, line.size() + 1);
    }
    comments_.push_back(line);
    first = false;
    i = nl + 1;
  }
  // Code follows on the same line. The paragraph is treated as if a line break stood after it,
  // which also keeps newLinesAfter - 1 below from wrapping around.
  if (newLinesAfter == 0) {
    newLinesAfter = 1;
    indentAfter = 0;
  }
  PushFodderMerged(FodderKind::kParagraph, newLinesAfter - 1, indentAfter);
  freshLine_ = true;
}

// Moves the cursor over the number and leaves the conversion to others; the caller has set the
// kind and seen a digit. A sign is lexed as an operator of its own. A point must have a digit
// after it, so 1.e5 is malformed, and in recovery the token is then "1.".
void Lexer::LexNumber(Token& t) {
  // JSON numbers without the sign: 0 | [1-9][0-9]*, then .[0-9]+, then
  // [eE][+-]?[0-9]+. "01" is two numbers, which the parser rejects.
  // Recovering, the number ends where it went wrong.
  auto junk = [&](const char* after) {
    char c = Peek();
    std::string what = AtEnd() ? std::string("end of file") : Printable(c);
    Report(t.begin, t.begin, fmt::format("malformed number: {} after {}", what, after));
  };
  if (Peek() == '0') {
    ++pos_;
  } else {
    while (IsDigit(Peek())) ++pos_;
  }
  if (Peek() == '.') {
    ++pos_;
    if (!IsDigit(Peek())) return junk("the decimal point");
    while (IsDigit(Peek())) ++pos_;
  }
  if (Peek() == 'e' || Peek() == 'E') {
    ++pos_;
    if (Peek() == '+' || Peek() == '-') {
      ++pos_;
      if (!IsDigit(Peek())) return junk("the exponent sign");
    } else if (!IsDigit(Peek())) {
      return junk("the exponent marker");
    }
    while (IsDigit(Peek())) ++pos_;
  }
}

// Decodes the escapes of a string body. A body without a backslash is returned as it is, a view
// into the source; otherwise the result is built in the scratch buffer and copied to the arena,
// because the buffer is reused by later tokens. Failures here throw even when errors are being
// collected; UnescapeOrKeep handles that case.
std::string_view Lexer::Unescape(std::string_view body, Location begin, Location end) {
  if (body.find('\\') == std::string_view::npos) return body;
  scratch_.clear();
  auto hex4 = [&](std::size_t at) -> unsigned long {
    if (at + 4 > body.size()) Fail(begin, end, "truncated \\u escape in string");
    unsigned long cp = 0;
    for (std::size_t k = at; k < at + 4; ++k) {
      char c = body[k];
      unsigned d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else Fail(begin, end, fmt::format("bad \\u escape in string: {} is not a hex digit", Printable(c)));
      cp = cp * 16 + d;
    }
    return cp;
  };
  for (std::size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c != '\\') {
      scratch_ += c;
      continue;
    }
    // An escaped quote does not close a string, so a closed body cannot end in a lone backslash.
    // An unterminated one at the end of the text can.
    if (++i >= body.size()) Fail(begin, end, "truncated escape sequence in string");
    switch (body[i]) {
      case '"': case '\'': case '\\': case '/': scratch_ += body[i]; break;
      case 'b': scratch_ += '\b'; break;
      case 'f': scratch_ += '\f'; break;
      case 'n': scratch_ += '\n'; break;
      case 'r': scratch_ += '\r'; break;
      case 't': scratch_ += '\t'; break;
      case 'u': {
        unsigned long cp = hex4(i + 1);
        // Leaves `i` on the last hex digit, and the loop's own step moves past it.
        i += 4;
        bool bmp = cp < 0xD800 || (cp >= 0xE000 && cp < 0x10000);
        // Four hex digits reach at most 0xFFFF, so what is left here is a surrogate. A low one in
        // first place also enters and is refused by one of the two checks below.
        if (!bmp) {
          if (i + 2 >= body.size() || body[i + 1] != '\\' || body[i + 2] != 'u') {
            Fail(begin, end, "bad \\u escape in string: a surrogate must be followed by a \\u low surrogate");
          }
          unsigned long low = hex4(i + 3);
          i += 6;
          if (!(cp >= 0xD800 && cp < 0xDC00 && low >= 0xDC00 && low < 0xE000)) {
            Fail(begin, end, "bad \\u escape in string: invalid surrogate pair");
          }
          cp = 0x10000 + ((cp & 0x3FF) << 10) + (low & 0x3FF);
        }
        AppendUtf8(scratch_, cp);
        break;
      }
      default:
        Fail(begin, end, fmt::format("unknown escape sequence \\{} in string", body[i]));
    }
  }
  return arena_.CopyString(scratch_);
}

// Recovering, whether the quoted string that begins at byte `begin` is
// taken as left open at its line's end: when it is never closed, closed
// within two lines before where the strict parse failed (so that the
// closing quote begins the trouble there), or after that failure, an unclosed quote being
// likely and turning the code after it into strings. (Before the failure
// the text read as strings over several lines; after it, such strings are
// rare enough.)
bool CutAtLineEnd(std::string_view src, std::size_t begin, char quote, bool verbatim, std::uint32_t failedAt) {
  // The scan looks for the closing quote and steps over escapes two bytes at a time, so it may end
  // beyond the text; the test below therefore uses >= and not equality.
  std::size_t i = begin + 1;
  while (i < src.size() && src[i] != quote) i += src[i] == '\\' && !verbatim ? 2 : 1;
  if (i >= src.size()) return true;
  const std::size_t lineBreak = src.find('\n', begin);
  if (lineBreak == std::string_view::npos || lineBreak > i) return false;  // on one line
  // After the failure nothing is known to be valid.
  if (begin >= failedAt) return true;
  // Closed within two lines of the failure (a comment in between, say).
  int lines = 0;
  for (std::size_t k = i; k < failedAt && lines <= 2; ++k) lines += src[k] == '\n';
  return lines <= 2;
}

// Scans a string in single or double quotes, which may run over several lines, and then decodes
// its escapes. The cut is decided while the cursor is still on the opening quote, the position
// CutAtLineEnd expects.
void Lexer::LexQuoted(Token& t, char quote) {
  const bool cut = Recovering() && CutAtLineEnd(src_, pos_, quote, false, failedAt_);
  std::size_t start = ++pos_;
  bool closed = true;
  for (;;) {
    if (pos_ >= src_.size()) {
      Report(t.begin, t.begin, "unterminated string");
      closed = false;
      break;
    }
    char c = src_[pos_];
    if (c == quote) break;
    if (c == '\n' && cut) {
      // Records the byte of the opening quote for a string ended by the guess, as opposed to one
      // that ran into the end of the text. The line break is not consumed, so the next token's
      // fodder counts it.
      if (guesses_ != nullptr) guesses_->push_back(static_cast<std::uint32_t>(start - 1));
      Report(t.begin, t.begin, "unterminated string");
      closed = false;
      break;
    }
    // Stepping over the backslash keeps an escaped quote from closing the string. Reading `c`
    // again lets an escaped line break still be counted below.
    if (c == '\\' && pos_ + 1 < src_.size()) ++pos_, c = src_[pos_];
    if (c == '\n') {
      ++line_;
      lineStart_ = pos_ + 1;
      sawMultiLineString_ = true;
    }
    ++pos_;
  }
  std::string_view body = src_.substr(start, pos_ - start);
  // An unterminated string has no closing quote to step over; a step here would swallow the line
  // break or leave the text.
  if (closed) ++pos_;
  t.kind = quote == '"' ? TokenKind::kStringDouble : TokenKind::kStringSingle;
  t.value = UnescapeOrKeep(body, t.begin, Here());
}

// In recovery a bad escape costs one error and the string keeps its raw body, backslashes
// included, so that lexing goes on behind it.
std::string_view Lexer::UnescapeOrKeep(std::string_view body, Location begin, Location end) {
  if (!Recovering()) return Unescape(body, begin, end);
  try {
    return Unescape(body, begin, end);
  } catch (SyntaxFailure& f) {
    errors_->push_back(std::move(f));
    return body;
  }
}

// Scans a string that starts with @, in which a backslash is an ordinary character and a doubled
// quote stands for one. The body is a view into the source unless a doubled quote makes a decoded
// copy necessary.
void Lexer::LexVerbatim(Token& t) {
  ++pos_;  // '@'
  char quote = Peek();
  if (quote != '"' && quote != '\'') {
    Report(t.begin, t.begin,
           fmt::format("expected a quote after @ for a verbatim string, got {}",
                       AtEnd() ? std::string("end of file") : Printable(quote)));
    // Recovering: an empty verbatim string of the "@" alone.
    t.kind = TokenKind::kVerbatimDouble;
    t.value = {};
    return;
  }
  const bool cut = Recovering() && CutAtLineEnd(src_, pos_, quote, true, failedAt_);
  std::size_t start = ++pos_;
  bool doubled = false;
  bool closed = true;
  for (;;) {
    // The cut at a line end is a guess and is recorded; reaching the end of the text is certain
    // and is not.
    if (pos_ < src_.size() && src_[pos_] == '\n' && cut && guesses_ != nullptr) {
      guesses_->push_back(static_cast<std::uint32_t>(start - 1));
    }
    if (pos_ >= src_.size() || (src_[pos_] == '\n' && cut)) {
      Report(t.begin, t.begin, "unterminated verbatim string");
      closed = false;
      break;
    }
    char c = src_[pos_];
    if (c == quote) {
      if (pos_ + 1 < src_.size() && src_[pos_ + 1] == quote) {
        doubled = true;
        pos_ += 2;
        continue;
      }
      break;
    }
    if (c == '\n') {
      ++line_;
      lineStart_ = pos_ + 1;
      sawMultiLineString_ = true;
    }
    ++pos_;
  }
  std::string_view body = src_.substr(start, pos_ - start);
  if (closed) ++pos_;
  t.kind = quote == '"' ? TokenKind::kVerbatimDouble : TokenKind::kVerbatimSingle;
  if (!doubled) {
    t.value = body;
    return;
  }
  // Quotes stand in pairs in the body, since a single one ended the scan, so skipping the
  // character after a quote drops just its double: a""b becomes a"b.
  scratch_.clear();
  for (std::size_t i = 0; i < body.size(); ++i) {
    scratch_ += body[i];
    if (body[i] == quote) ++i;  // a doubled quote stands for one
  }
  t.value = arena_.CopyString(scratch_);
}

// Scans a ||| block. The blanks before its first text line are the prefix, which is removed from
// the lines of the block; the first non-empty line that lacks it must hold the closing |||. With a
// prefix of two blanks, lines indented by 2 and 4 that hold a and b give "a\n  b\n", and with |||-
// the final line break goes too.
void Lexer::LexTextBlock(Token& t) {
  pos_ += 3;
  bool chomp = false;
  if (Peek() == '-') {
    chomp = true;
    ++pos_;
  }
  while (IsHorizontalSpace(Peek())) ++pos_;
  t.kind = TokenKind::kTextBlock;
  if (Peek() != '\n') {
    // Recovering: an empty block of the "|||" alone.
    Report(t.begin, t.begin, "text block: ||| must be followed by a new line");
    t.value = {};
    return;
  }
  scratch_.clear();
  ++pos_;
  ++line_;
  lineStart_ = pos_;
  while (Peek() == '\n') {  // leading blank lines belong to the text
    ++pos_;
    ++line_;
    lineStart_ = pos_;
    scratch_ += '\n';
  }
  std::size_t firstLine = pos_;
  std::size_t indent = 0;
  // The first text line may also be the end of the text; the indent is then 0 and the block is
  // reported below.
  while (firstLine + indent < src_.size() && (src_[firstLine + indent] == ' ' || src_[firstLine + indent] == '\t')) {
    ++indent;
  }
  if (indent == 0) {
    Report(t.begin, t.begin, "text block: the first line must be indented");
    t.value = arena_.CopyString(scratch_);
    return;
  }
  // The prefix is compared character by character, so a tab does not match blanks of the same
  // width.
  std::string_view prefix = src_.substr(firstLine, indent);
  for (;;) {
    // The prefix is known to be here: it was taken from the first line, and the loop goes on only
    // after a match.
    pos_ += indent;
    std::size_t lineBegin = pos_;
    while (pos_ < src_.size() && src_[pos_] != '\n') ++pos_;
    if (pos_ >= src_.size()) {
      Report(t.begin, t.begin, "text block: unexpected end of file, missing |||");
      scratch_.append(src_.substr(lineBegin, pos_ - lineBegin));
      t.value = arena_.CopyString(scratch_);
      return;
    }
    scratch_.append(src_.substr(lineBegin, pos_ - lineBegin));
    scratch_ += '\n';
    ++pos_;
    ++line_;
    lineStart_ = pos_;
    // Empty lines belong to the text without an indent, so they are taken before the prefix test,
    // which would end the block at them.
    while (Peek() == '\n') {
      ++pos_;
      ++line_;
      lineStart_ = pos_;
      scratch_ += '\n';
    }
    // Near the end of the text substr returns fewer characters, which differ from the prefix and
    // end the loop as well.
    if (src_.substr(pos_, indent) != prefix) break;
  }
  while (Peek() == ' ' || Peek() == '\t') ++pos_;
  if (!(Peek() == '|' && Peek(1) == '|' && Peek(2) == '|')) {
    // Recovering, the block ends before the line that should have closed it.
    Report(Here(), Here(), "text block: expected ||| to close the block");
  } else {
    pos_ += 3;
  }
  // Removes a single line break: after an empty last line, "a\n\n" becomes "a\n".
  if (chomp && !scratch_.empty() && scratch_.back() == '\n') scratch_.pop_back();
  t.value = arena_.CopyString(scratch_);
}

// Takes the longest run of symbol characters, stopping before a comment or a |||, then gives back
// characters that may not end an operator. For =-1 the run is "=-", the minus is given back, and
// the next call returns it. The first character is kept, so a lone ! or - is still an operator.
// The caller has ruled out comments and ||| at the start, so the run is not empty.
void Lexer::LexOperator(Token& t) {
  std::size_t start = pos_;
  while (pos_ < src_.size() && IsSymbol(src_[pos_])) {
    char c = src_[pos_];
    char n = Peek(1);
    if (c == '/' && (n == '/' || n == '*')) break;
    if (c == '|' && n == '|' && Peek(2) == '|') break;
    ++pos_;
  }
  while (pos_ > start + 1 && !AllowedAtOperatorEnd(src_[pos_ - 1])) --pos_;
  std::string_view op = src_.substr(start, pos_ - start);
  t.kind = op == "$" ? TokenKind::kDollar : TokenKind::kOperator;
  t.value = op;
}

// At the end of the text it returns an end token carrying the remaining comments, and further
// calls return end tokens again.
Token Lexer::Next() {
  fodder_.clear();
  Token t;
  // Recovering, characters that begin no token are skipped, and the lexer
  // comes back here for the token after them.
lex:
  // Collects fodder until something other than a blank or a comment comes up. The comment methods
  // also consume the blanks behind the comment and store them themselves, so a line break is not
  // recorded twice.
  for (;;) {
    unsigned newLines, indent;
    SkipWhitespace(newLines, indent);
    if (AtEnd()) break;  // trailing whitespace is dropped
    if (newLines > 0) {
      PushFodder(FodderKind::kLineEnd, newLines - 1, indent);
      freshLine_ = true;
    }
    char c = src_[pos_];
    if (c == '#' || (c == '/' && Peek(1) == '/')) {
      LineComment();
      continue;
    }
    if (c == '/' && Peek(1) == '*') {
      BlockComment();
      continue;
    }
    break;
  }

  // Taken after the fodder, so a token's range covers neither the blanks nor the comments in front
  // of it.
  t.begin = Here();
  std::size_t start = pos_;
  if (AtEnd()) {
    t.kind = TokenKind::kEndOfFile;
    t.end = t.begin;
    t.fodder = KeepFodder();
    return t;
  }
  char c = src_[pos_];
  switch (c) {
    case '{': t.kind = TokenKind::kBraceL; ++pos_; break;
    case '}': t.kind = TokenKind::kBraceR; ++pos_; break;
    case '[': t.kind = TokenKind::kBracketL; ++pos_; break;
    case ']': t.kind = TokenKind::kBracketR; ++pos_; break;
    case ',': t.kind = TokenKind::kComma; ++pos_; break;
    case '.': t.kind = TokenKind::kDot; ++pos_; break;
    case '(': t.kind = TokenKind::kParenL; ++pos_; break;
    case ')': t.kind = TokenKind::kParenR; ++pos_; break;
    case ';': t.kind = TokenKind::kSemicolon; ++pos_; break;
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
      t.kind = TokenKind::kNumber;
      LexNumber(t);
      break;
    case '"': LexQuoted(t, '"'); break;
    case '\'': LexQuoted(t, '\''); break;
    case '@': LexVerbatim(t); break;
    default:
      if (IsIdentFirst(c)) {
        while (pos_ < src_.size() && IsIdent(src_[pos_])) ++pos_;
        t.kind = KeywordOrIdentifier(src_.substr(start, pos_ - start));
      } else if (c == '|' && Peek(1) == '|' && Peek(2) == '|') {
        LexTextBlock(t);
      } else if (IsSymbol(c)) {
        LexOperator(t);
      } else {
        Report(t.begin, t.begin, fmt::format("unexpected character {}", Printable(c)));
        // Recovering: the run of such characters is skipped as one.
        while (pos_ < src_.size() && StartsNoToken(src_[pos_])) ++pos_;
        // The fodder gathered so far is not cleared, so what stood before the skipped characters
        // goes to the next real token. One error covers the run: a character of two UTF-8 bytes is
        // reported once, by its first byte.
        goto lex;
      }
  }
  // The cursor stands behind the last byte, so `end` is exclusive, and it is right after strings
  // over several lines because the scanning methods kept the line fields current.
  t.end = Here();
  t.text = src_.substr(start, pos_ - start);
  switch (t.kind) {
    case TokenKind::kStringDouble:
    case TokenKind::kStringSingle:
    case TokenKind::kVerbatimDouble:
    case TokenKind::kVerbatimSingle:
    case TokenKind::kTextBlock:
      break;  // the decoded value is already set
    default:
      t.value = t.text;
  }
  t.fodder = KeepFodder();
  // A comment later on this line then belongs to a line end and is not taken for a paragraph, as
  // in "x, // note". It is reset only after a token, since the comment methods read it while
  // fodder is gathered.
  freshLine_ = false;
  return t;
}

}  // namespace quorvex::syntax
