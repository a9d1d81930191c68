/*
 * Finds the call whose parentheses enclose a cursor, by scanning tokens instead of parsing, so
 * unfinished code works too. CallAt runs a Scanner from the start of the text to the cursor,
 * keeping a stack with one Frame per bracket still open. The kinds of the last two tokens decide
 * whether a "(" calls something, opens a parameter list or only groups. Result then reads the
 * stack from the innermost frame outwards, and is meaningful only after Run has returned true.
 * Names kept in frames are views into the scanned text, which must outlive the scan.
 */
#include "features/call_at_cursor.hpp"

#include <array>

namespace quorvex::features {
namespace {

enum class Tok { kNone, kIdent, kKeyword, kSelf, kLocal, kFunction, kDollar, kOpen, kClose, kComma, kSemicolon, kEquals, kOther };

bool IsIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsSymbol(char c) {
  switch (c) {
    case '!': case '$': case ':': case '~': case '+': case '-': case '&': case '|': case '^':
    case '=': case '<': case '>': case '*': case '/': case '%':
      return true;
    default:
      return false;
  }
}

// Keywords are kept apart from identifiers so that the "(" in `if (` is not taken for a call.
// `self` has its own kind because a "(" after it does count as one.
Tok WordKind(std::string_view w) {
  static constexpr std::array<std::string_view, 15> kKeywords = {
      "assert", "else", "error", "false", "for", "if", "import", "importstr", "importbin", "in",
      "null", "super", "tailstrict", "then", "true"};
  if (w == "self") return Tok::kSelf;
  if (w == "local") return Tok::kLocal;
  if (w == "function") return Tok::kFunction;
  for (std::string_view k : kKeywords) {
    if (w == k) return Tok::kKeyword;
  }
  return Tok::kIdent;
}

struct Frame {
  char open = '(';
  std::size_t offset = 0;
  bool call = false;        // a "(" that calls what precedes it
  bool parameters = false;  // a "(" that opens a parameter list
  bool localBinds = false;  // after `local` at this depth, until ";"
  // Where the token before the "(" ends; set for "(" frames only.
  std::size_t calleeEnd = 0;
  // Commas directly at this depth, which makes it the 0-based index of the current argument: 2 in
  // `f(a, [b, c], `, as the comma inside the array belongs to another frame.
  std::size_t commas = 0;
  // The current argument: how many tokens it has so far, and its first
  // token when that is an identifier.
  int argTokens = 0;
  std::string_view firstWord;
  // The name of the current argument once `name =` has been read, and the names given in earlier
  // ones: after `f(a, b=1, ` the first is empty and the second holds b.
  std::string_view named;
  std::vector<std::string_view> namedBefore;
};

class Scanner {
 public:
  Scanner(std::string_view text, std::size_t cursor) : text_(text), end_(cursor < text.size() ? cursor : text.size()) {}

  // False when the cursor is inside a string or comment.
  bool Run();
  std::optional<CallAtCursor> Result() const;

 private:
  // Reads past the end give a zero byte, so lookahead needs no bounds check.
  char At(std::size_t i) const { return i < text_.size() ? text_[i] : '\0'; }
  // Skips a token that starts at pos_ and is not code; false when it reaches
  // the cursor (the cursor is inside it).
  bool SkipQuoted(char quote, bool verbatim);
  bool SkipTextBlock();
  void Token(Tok kind, std::size_t begin, std::size_t end);
  void Close(char open);

  std::string_view text_;
  std::size_t end_;
  std::size_t pos_ = 0;
  std::vector<Frame> frames_;
  bool topLocal_ = false;  // localBinds outside every bracket
  Tok prev_ = Tok::kNone;
  Tok prevPrev_ = Tok::kNone;
  std::size_t prevEnd_ = 0;
};

// Starts on the opening quote and ends just past the closing one. In a verbatim string a backslash
// is ordinary and a doubled quote stands for one quote, so only a single quote closes it.
bool Scanner::SkipQuoted(char quote, bool verbatim) {
  ++pos_;
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (!verbatim && c == '\\') {
      pos_ += 2;
      continue;
    }
    if (c == quote) {
      if (verbatim && At(pos_ + 1) == quote) {
        pos_ += 2;
        continue;
      }
      ++pos_;
      // A cursor right after the closing quote is outside the string: in `f("ab")` offset 6 is
      // outside, 5 still inside.
      return pos_ <= end_;
    }
    ++pos_;
  }
  return false;  // unterminated: runs past the cursor
}

bool Scanner::SkipTextBlock() {
  pos_ += 3;
  if (At(pos_) == '-') ++pos_;
  while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
  if (pos_ >= text_.size()) return false;
  ++pos_;
  while (At(pos_) == '\n') ++pos_;
  std::size_t indent = 0;
  while (At(pos_ + indent) == ' ' || At(pos_ + indent) == '\t') ++indent;
  // The first line that is not blank sets the indentation. The block goes on while lines start
  // with exactly this prefix, and blank lines never end it.
  const std::string_view prefix = text_.substr(pos_, indent);
  for (;;) {
    // A line of the block: skip it, then the blank lines after it.
    while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
    if (pos_ >= text_.size()) return false;
    ++pos_;
    while (At(pos_) == '\n') ++pos_;
    if (indent == 0 || text_.substr(pos_, indent) != prefix) break;
  }
  while (At(pos_) == ' ' || At(pos_) == '\t') ++pos_;
  if (text_.substr(pos_, 3) == "|||") pos_ += 3;
  return pos_ <= end_;
}

void Scanner::Token(Tok kind, std::size_t begin, std::size_t end) {
  if (!frames_.empty() && kind != Tok::kOpen) {
    Frame& f = frames_.back();
    // Only the first two tokens of an argument can name it: in `f(x = 1`, x arrives at count 0 and
    // "=" at count 1. In `f(x.y = 1` the "." comes second, so nothing is named.
    if (f.argTokens == 0 && kind == Tok::kIdent) f.firstWord = text_.substr(begin, end - begin);
    if (f.argTokens == 1 && kind == Tok::kEquals && !f.firstWord.empty()) f.named = f.firstWord;
    ++f.argTokens;
  }
  prevPrev_ = prev_;
  prev_ = kind;
  prevEnd_ = end;
}

void Scanner::Close(char open) {
  // Drops the nearest matching bracket together with those left open inside it: the ")" of `f([a)`
  // removes both "[" and "(".
  for (std::size_t i = frames_.size(); i-- > 0;) {
    if (frames_[i].open == open) {
      frames_.resize(i);
      return;
    }
  }
  // A closing bracket without its opening one: ignored.
}

bool Scanner::Run() {
  // A token that starts before the cursor is read to its end, even past the cursor, so a word is
  // classified whole.
  while (pos_ < end_) {
    const char c = text_[pos_];
    const std::size_t begin = pos_;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++pos_;
    } else if (c == '#' || (c == '/' && At(pos_ + 1) == '/')) {
      while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      // At the end of the line, before the newline, the cursor still counts as inside the comment.
      if (pos_ >= end_) return false;
    } else if (c == '/' && At(pos_ + 1) == '*') {
      const std::size_t close = text_.find("*/", pos_ + 2);
      if (close == std::string_view::npos || close + 2 > end_) return false;
      pos_ = close + 2;
    } else if (c == '\'' || c == '"') {
      if (!SkipQuoted(c, false)) return false;
      Token(Tok::kOther, begin, pos_);
    } else if (c == '@' && (At(pos_ + 1) == '\'' || At(pos_ + 1) == '"')) {
      ++pos_;
      if (!SkipQuoted(text_[pos_], true)) return false;
      Token(Tok::kOther, begin, pos_);
    } else if (c == '|' && At(pos_ + 1) == '|' && At(pos_ + 2) == '|') {
      if (!SkipTextBlock()) return false;
      Token(Tok::kOther, begin, pos_);
    } else if (IsIdentStart(c)) {
      while (pos_ < text_.size() && IsIdentChar(text_[pos_])) ++pos_;
      const Tok kind = WordKind(text_.substr(begin, pos_ - begin));
      // Until the ";", a comma at this depth separates binds, so in `local f(x) = 1, g(y) = 2` the
      // "(" after g opens parameters too.
      if (kind == Tok::kLocal && !frames_.empty()) frames_.back().localBinds = true;
      if (kind == Tok::kLocal && frames_.empty()) topLocal_ = true;
      Token(kind, begin, pos_);
    } else if (c >= '0' && c <= '9') {
      ++pos_;
      // A sign belongs to the number only right after an e: `1e+5` is one token, `1+5` is three.
      while (pos_ < text_.size() &&
             (IsIdentChar(text_[pos_]) || text_[pos_] == '.' ||
              ((text_[pos_] == '+' || text_[pos_] == '-') && (text_[pos_ - 1] == 'e' || text_[pos_ - 1] == 'E')))) {
        ++pos_;
      }
      Token(Tok::kOther, begin, pos_);
    } else if (c == '(' || c == '[' || c == '{') {
      Frame f;
      f.open = c;
      f.offset = pos_;
      if (c == '(') {
        const bool inObject = !frames_.empty() && frames_.back().open == '{';
        const bool inLocal = frames_.empty() ? topLocal_ : frames_.back().localBinds;
        // Parameters follow `function`, a name after `local`, a name after a comma among binds or
        // fields, or a name that comes first in an object. So `{ f(x)` defines f, while `[f(x)`
        // calls it.
        const bool definition = prev_ == Tok::kFunction ||
                                (prev_ == Tok::kIdent && (prevPrev_ == Tok::kLocal ||
                                                          (prevPrev_ == Tok::kComma && (inObject || inLocal)) ||
                                                          (prevPrev_ == Tok::kOpen && inObject)));
        f.parameters = definition;
        // What can be called ends in a name, a closing bracket, `self` or `$`, which covers
        // `f(1)(2)` and `a[0](x)`. After anything else the "(" groups.
        f.call = !definition && (prev_ == Tok::kIdent || prev_ == Tok::kClose || prev_ == Tok::kSelf ||
                                 prev_ == Tok::kDollar);
        f.calleeEnd = prevEnd_;
      }
      Token(Tok::kOther, begin, begin + 1);  // counts in the enclosing argument
      frames_.push_back(std::move(f));
      ++pos_;
      // Set by hand, so that the new frame still counts no tokens and its first word can become a
      // name.
      prevPrev_ = prev_;
      prev_ = Tok::kOpen;
      prevEnd_ = pos_;
    } else if (c == ')' || c == ']' || c == '}') {
      // The frame goes first, so that the closing bracket counts as a token of the argument around
      // it.
      Close(c == ')' ? '(' : c == ']' ? '[' : '{');
      ++pos_;
      Token(Tok::kClose, begin, pos_);
    } else if (c == ',') {
      ++pos_;
      if (!frames_.empty()) {
        Frame& f = frames_.back();
        ++f.commas;
        if (!f.named.empty()) f.namedBefore.push_back(f.named);
        f.argTokens = 0;
        f.firstWord = {};
        f.named = {};
      }
      // The comma bypasses Token, which would count it as the first token of the next argument and
      // hide that argument's name.
      prevPrev_ = prev_;
      prev_ = Tok::kComma;
      prevEnd_ = pos_;
    } else if (c == ';') {
      ++pos_;
      if (!frames_.empty()) {
        frames_.back().localBinds = false;
      } else {
        topLocal_ = false;
      }
      Token(Tok::kSemicolon, begin, pos_);
    } else if (c == '$') {
      ++pos_;
      Token(Tok::kDollar, begin, pos_);
    } else if (IsSymbol(c)) {
      // Joins operator characters into one token but stops before `$`, a comment or a text block,
      // which must be scanned as themselves: `+//` is an operator, then a comment.
      while (pos_ < text_.size() && IsSymbol(text_[pos_]) && text_[pos_] != '$') {
        const char n = At(pos_ + 1);
        if (pos_ > begin && text_[pos_] == '/' && (n == '/' || n == '*')) break;
        if (pos_ > begin && text_[pos_] == '|' && n == '|' && At(pos_ + 2) == '|') break;
        ++pos_;
      }
      // Only a lone "=" can name an argument; `==` is an ordinary operator.
      Token(pos_ - begin == 1 && c == '=' ? Tok::kEquals : Tok::kOther, begin, pos_);
    } else {
      ++pos_;  // ".", and anything the language does not have
      Token(Tok::kOther, begin, pos_);
    }
  }
  return true;
}

std::optional<CallAtCursor> Scanner::Result() const {
  for (std::size_t i = frames_.size(); i-- > 0;) {
    const Frame& f = frames_[i];
    if (f.open != '(') continue;
    // A parameter list ends the search even inside a call: in `f(function(x` nothing is reported.
    // Arrays, objects and grouping parentheses are passed over, so `f(a, [b, ` reports argument 1
    // of f.
    if (f.parameters) return std::nullopt;
    if (!f.call) continue;
    CallAtCursor out;
    out.openParen = f.offset;
    out.calleeEnd = f.calleeEnd;
    out.argument = f.commas;
    out.named = f.named;
    out.namedBefore = f.namedBefore;
    return out;
  }
  return std::nullopt;
}

}  // namespace

// Gives nothing when the cursor is in a string or comment, or when no call encloses it. The cursor
// is a byte offset; one past the end counts as the end.
std::optional<CallAtCursor> CallAt(std::string_view text, std::size_t cursor) {
  Scanner scanner(text, cursor);
  if (!scanner.Run()) return std::nullopt;
  return scanner.Result();
}

}  // namespace quorvex::features
