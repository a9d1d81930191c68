#include "syntax/parser.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "syntax/static_error.hpp"

namespace quorvex::syntax {

namespace {

// A smaller number binds tighter, and an operator is taken only while its number is below the
// limit given to Parse. The largest in use is 14, for `||`, so a limit of 15 admits them all; the
// forms that apply to an operand (`.`, `[`, `(`, `{`) have 2 and pass every limit used here.
constexpr int kApplyPrecedence = 2;
constexpr int kUnaryPrecedence = 4;
constexpr int kMaxPrecedence = 15;

// A parsed expression: its node, plus where its text begins and ends
// (parentheses included, which leave no node) and the height of its subtree.
struct Expr {
  const Node* node = nullptr;
  Location begin;
  Location end;
  int height = 1;
};

bool BinaryOperator(std::string_view op, BinaryOp& out, int& precedence) {
  // By length and first character: operators are met at every other token.
  const auto is = [&](BinaryOp o, int p) {
    out = o;
    precedence = p;
    return true;
  };
  if (op.size() == 1) {
    switch (op[0]) {
      case '*': return is(BinaryOp::kMult, 5);
      case '/': return is(BinaryOp::kDiv, 5);
      case '%': return is(BinaryOp::kPercent, 5);
      case '+': return is(BinaryOp::kPlus, 6);
      case '-': return is(BinaryOp::kMinus, 6);
      case '>': return is(BinaryOp::kGreater, 8);
      case '<': return is(BinaryOp::kLess, 8);
      case '&': return is(BinaryOp::kBitAnd, 10);
      case '^': return is(BinaryOp::kBitXor, 11);
      case '|': return is(BinaryOp::kBitOr, 12);
      default: return false;
    }
  }
  if (op.size() != 2) return false;
  const char a = op[0], b = op[1];
  if (a == '<' && b == '<') return is(BinaryOp::kShiftL, 7);
  if (a == '>' && b == '>') return is(BinaryOp::kShiftR, 7);
  if (a == '>' && b == '=') return is(BinaryOp::kGreaterEq, 8);
  if (a == '<' && b == '=') return is(BinaryOp::kLessEq, 8);
  if (a == '=' && b == '=') return is(BinaryOp::kEqual, 9);
  if (a == '!' && b == '=') return is(BinaryOp::kNotEqual, 9);
  if (a == '&' && b == '&') return is(BinaryOp::kAnd, 13);
  if (a == '|' && b == '|') return is(BinaryOp::kOr, 14);
  return false;
}

// Leaves `out` untouched when it returns false; ParseUnary passes an uninitialised variable and
// must not read it in that case.
bool UnaryOperator(std::string_view op, UnaryOp& out) {
  if (op == "!") out = UnaryOp::kNot;
  else if (op == "~") out = UnaryOp::kBitNot;
  else if (op == "+") out = UnaryOp::kPlus;
  else if (op == "-") out = UnaryOp::kMinus;
  else return false;
  return true;
}

bool IsStringToken(TokenKind k) {
  return k == TokenKind::kStringDouble || k == TokenKind::kStringSingle || k == TokenKind::kVerbatimDouble ||
         k == TokenKind::kVerbatimSingle || k == TokenKind::kTextBlock;
}

StringStyle StyleOf(TokenKind k) {
  switch (k) {
    case TokenKind::kStringSingle: return StringStyle::kSingle;
    case TokenKind::kVerbatimDouble: return StringStyle::kVerbatimDouble;
    case TokenKind::kVerbatimSingle: return StringStyle::kVerbatimSingle;
    case TokenKind::kTextBlock: return StringStyle::kBlock;
    default: return StringStyle::kDouble;
  }
}

// Names bound in one place (a local, an object, a parameter list), checked
// for repeats. Small sets are scanned; large ones use a hash set.
class NameSet {
 public:
  NameSet() = default;
  // With names taken already elsewhere (an object's fields before the one
  // parsed again), looked through as they are rather than copied in.
  explicit NameSet(std::span<const std::string_view> taken) : taken_(taken) {}

  // False when the name was there already.
  bool Insert(std::string_view name) {
    if (std::find(taken_.begin(), taken_.end(), name) != taken_.end()) return false;
    if (hashed_.empty()) {
      if (std::find(small_.begin(), small_.end(), name) != small_.end()) return false;
      small_.push_back(name);
      // The 17th distinct name copies all 17 into the hash set. From then on a non-empty hashed_
      // is the sign that small_ is out of date: it is neither searched nor added to again.
      if (small_.size() > 16) hashed_.insert(small_.begin(), small_.end());
      return true;
    }
    return hashed_.insert(name).second;
  }
  bool Contains(std::string_view name) const {
    if (std::find(taken_.begin(), taken_.end(), name) != taken_.end()) return true;
    if (hashed_.empty()) return std::find(small_.begin(), small_.end(), name) != small_.end();
    return hashed_.contains(name);
  }

 private:
  // Borrowed, like the names in the other two containers: the array and the characters of every
  // name must outlive the set.
  std::span<const std::string_view> taken_;
  std::vector<std::string_view> small_;
  std::unordered_set<std::string_view> hashed_;
};

std::string Describe(const Token& t) {
  switch (t.kind) {
    case TokenKind::kOperator: return fmt::format("operator \"{}\"", t.text);
    case TokenKind::kIdentifier: return fmt::format("identifier {}", t.text);
    case TokenKind::kNumber: return fmt::format("number {}", t.text);
    case TokenKind::kEndOfFile: return "end of file";
    default:
      if (IsStringToken(t.kind)) return std::string(TokenKindName(t.kind));
      // Relies on the enumeration listing the keywords from kAssert onwards. A kind of another
      // sort added after it would be reported as a keyword.
      if (t.kind >= TokenKind::kAssert) return fmt::format("keyword {}", t.text);
      return std::string(TokenKindName(t.kind));
  }
}

// Formats as Describe(token) only when an error message is built, so that
// the callers' frames hold no string temporaries (deep recursion is cheaper).
struct Desc {
  // A reference, so the token must live until the message is built. FailF formats before it
  // throws, and passing Desc{Peek()} next to Peek() is fine because the second call returns the
  // same slot without reading further.
  const Token& token;
};

}  // namespace
}  // namespace quorvex::syntax

// A specialisation of fmt::formatter cannot be declared inside quorvex::syntax, so the namespace
// is closed around it and opened again. It must come before the first message that formats a Desc.
// The base class supplies the parsing of the format spec.
template <>
struct fmt::formatter<quorvex::syntax::Desc> : fmt::formatter<std::string_view> {
  auto format(const quorvex::syntax::Desc& d, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(quorvex::syntax::Describe(d.token), ctx);
  }
};

namespace quorvex::syntax {
namespace {

bool IsCloser(TokenKind k) {
  return k == TokenKind::kParenR || k == TokenKind::kBracketR || k == TokenKind::kBraceR ||
         k == TokenKind::kSemicolon;
}

bool IsFieldOperator(const Token& t) {
  if (t.kind != TokenKind::kOperator) return false;
  const std::string_view s = t.text;
  return s == ":" || s == "::" || s == ":::" || s == "+:" || s == "+::" || s == "+:::";
}

// Whether a token can begin an expression.
bool StartsExpression(const Token& t) {
  switch (t.kind) {
    case TokenKind::kBraceL:
    case TokenKind::kBracketL:
    case TokenKind::kParenL:
    case TokenKind::kDollar:
    case TokenKind::kNumber:
    case TokenKind::kStringDouble:
    case TokenKind::kStringSingle:
    case TokenKind::kVerbatimDouble:
    case TokenKind::kVerbatimSingle:
    case TokenKind::kTextBlock:
    case TokenKind::kIdentifier:
    case TokenKind::kAssert:
    case TokenKind::kError:
    case TokenKind::kFalse:
    case TokenKind::kFunction:
    case TokenKind::kIf:
    case TokenKind::kImport:
    case TokenKind::kImportStr:
    case TokenKind::kImportBin:
    case TokenKind::kLocal:
    case TokenKind::kNull:
    case TokenKind::kSelf:
    case TokenKind::kSuper:
    case TokenKind::kTrue:
      return true;
    case TokenKind::kOperator: {
      UnaryOp op;
      return UnaryOperator(t.text, op);
    }
    default:
      return false;
  }
}

// The parser. A strict one stops at the first error, as the language's own
// does. A recovering one (made after a strict one failed) notes each error
// and goes on: where an expression is missing it puts an Unparsed without
// parts, where something stands that does not belong it reads what it can
// of it into an Unparsed, and a bracket whose closer is missing ends where
// the text shows it should have: at a closer of an enclosing bracket, or at
// a member of an enclosing object that begins a line (a field name followed
// by a colon, a `local`) less indented than the bracket's contents.
class Parser {
 public:
  // Recovering when `errors` is given, after the strict parse failed as
  // `strict` says.
  Parser(SourceFile& source, Arena& arena, std::vector<int>* ownLineComments,
         std::vector<SyntaxFailure>* errors = nullptr, const SyntaxFailure* strict = nullptr,
         std::vector<std::uint32_t>* guesses = nullptr)
      : arena_(arena),
        fodders_(source.fodders),
        lines_(source.lines),
        text_(*source.text),
        lexer_(*source.text, arena),
        errors_(errors),
        guesses_(guesses) {
    lexer_.RecordOwnLineComments(ownLineComments);
    if (errors_ != nullptr) {
      std::uint32_t failedAt = 0;
      if (strict != nullptr && strict->begin.IsSet()) {
        failedAt = lines_.Offset(strict->begin);
        broken_.assign(strict->open.begin(), strict->open.end());
        std::sort(broken_.begin(), broken_.end());
      }
      lexer_.Recover(errors_, failedAt, guesses_);
    }
  }

  // Strict: the offsets where the brackets open at a failure began.
  std::vector<std::uint32_t>& Unwound() { return unwound_; }

  // Recovering from `strict` within one field at `offset`, inside `around`.
  Parser(SourceFile& source, Arena& arena, std::vector<int>* ownLineComments, std::size_t offset, Location at,
         int depth, std::span<const OpenAround> around, const SyntaxFailure& strict,
         std::vector<SyntaxFailure>& errors, std::vector<std::uint32_t>& guesses)
      : Parser(source, arena, ownLineComments, offset, at, depth) {
    errors_ = &errors;
    guesses_ = &guesses;
    broken_.assign(strict.open.begin(), strict.open.end());
    std::sort(broken_.begin(), broken_.end());
    lexer_.Recover(errors_, lines_.Offset(strict.begin), guesses_);
    for (const OpenAround& o : around) {
      Token opener;
      opener.kind = o.openerKind;
      opener.begin = o.opener;
      opener.end = o.opener;
      open_.push_back(Open{o.closer, opener, o.indent, o.firstColumn, o.started, o.object, false, true});
      if (o.object) ++objectsOpen_;
    }
  }

  // Starts at byte `offset`, the location `at`, inside `depth` nested
  // expressions (for the nesting limit).
  Parser(SourceFile& source, Arena& arena, std::vector<int>* ownLineComments, std::size_t offset, Location at,
         int depth)
      : arena_(arena),
        fodders_(source.fodders),
        lines_(source.lines),
        text_(*source.text),
        lexer_(*source.text, arena, offset, at),
        depth_(depth),
        objectBodies_(1) {
    lexer_.RecordOwnLineComments(ownLineComments);
  }

  const Node* File() {
    Expr e = Parse(kMaxPrecedence);
    if (Peek().kind != TokenKind::kEndOfFile) {
      ReportF(Peek(), "unexpected {} after the end of the expression", Desc{Peek()});
      // Recovering: what follows is read as far as it goes; the expression
      // alone stays the root when nothing more could be read.
      std::vector<const Node*> strays;
      int height = 0;
      while (Peek().kind != TokenKind::kEndOfFile) ReadStray(strays, height);
      if (!strays.empty()) e = Joined(e, strays, height, prevEnd_);
    }
    return e.node;
  }

  FieldParse OneField(Fodder nameFodder, std::span<const std::string_view> earlierNames) {
    // The fodder before the name lies before the start: it is the caller's.
    Peek();
    ahead_[0].fodder = nameFodder;
    NameSet names(earlierNames);
    int height = 1;
    bool computed = false;
    FieldParse out;
    out.field = ParseField(names, height, computed);
    out.computed = computed;
    out.height = height;
    const Token& next = Peek();
    out.next = next.kind;
    out.nextBegin = next.begin;
    out.nextEnd = next.end;
    out.nextDescription = Describe(next);
    out.multiLineStrings = lexer_.SawMultiLineString();
    out.lastErrorAt = lastErrorAt_;
    return out;
  }

  // The loop of ParseObject from a `,` or `{` to the token at `stop`.
  GapParse Gap(TokenKind opener, std::size_t stop, std::span<const std::string_view> earlierNames) {
    GapParse out;
    if (Pop().kind != opener) return out;
    auto parts = std::make_unique<ObjectParts>();
    ObjectParts& o = *parts;
    o.fieldNames = NameSet(earlierNames);
    o.nested = true;
    o.gotComma = opener == TokenKind::kComma;
    bool first = opener == TokenKind::kBraceL;
    // The object's loop at each member, as the whole parse runs it: false
    // where it would not go on with the member ahead.
    const auto goesOn = [&] {
      if (!Recovering()) {
        CommaBefore(o, first, Peek());
        return true;
      }
      for (;;) {
        const Ahead ahead = BeforeMember(o, first);
        if (ahead == Ahead::kLeftOpen) return false;
        if (ahead == Ahead::kMember) return true;
        if (lines_.Offset(Peek().begin) >= stop) return false;
      }
    };
    for (;;) {
      const Token& next = Peek();
      const std::size_t at = lines_.Offset(next.begin);
      if (at == stop) break;
      if (next.kind == TokenKind::kBraceR || next.kind == TokenKind::kFor) return out;
      if (!goesOn()) return out;
      const Token& member = Peek();
      const std::size_t memberAt = lines_.Offset(member.begin);
      if (memberAt >= stop || member.kind == TokenKind::kLocal || member.kind == TokenKind::kAssert) return out;
      first = false;
      MemberThenComma(o);
      if (Recovering()) open_.back().started = true;
    }
    if (!goesOn() || lines_.Offset(Peek().begin) != stop) return out;
    const Token& next = Peek();
    out.reached = true;
    out.lastErrorAt = lastErrorAt_;
    out.fields = std::move(o.fields);
    out.computed = o.computedField;
    out.height = o.height;
    out.next = next;
    return out;
  }

 private:
  // ---- tokens ----
  const Token& Peek() {
    if (count_ == 0) Fill();
    return ahead_[0];
  }
  const Token& Peek2() {
    while (count_ < 2) Fill();
    return ahead_[1];
  }
  Token Pop() {
    if (count_ == 0) Fill();
    Token t = ahead_[0];
    ahead_[0] = ahead_[1];
    --count_;
    prevEnd_ = t.end;
    return t;
  }
  void Fill() { ahead_[count_++] = lexer_.Next(); }

  // ---- errors ----
  bool Recovering() const { return errors_ != nullptr; }

  [[noreturn]] void Fail(Location begin, Location end, std::string message) {
    failing_ = true;  // the brackets open now note where they began, unwinding
    throw SyntaxFailure{begin, end, std::move(message), {}};
  }
  [[noreturn]] void Fail(const Token& t, std::string message) { Fail(t.begin, t.end, std::move(message)); }
  // The message is formatted here, out of the caller's frame.
  template <typename... Args>
  [[noreturn, gnu::noinline, gnu::cold]] void FailF(const Token& t, fmt::format_string<const Args&...> f,
                                                   const Args&... args) {
    Fail(t.begin, t.end, fmt::format(f, args...));
  }
  // The strict parser fails here; the recovering one notes the error (the
  // first of those at one place only, so that one mistake is one error)
  // and the caller goes on.
  void Report(Location begin, Location end, std::string message) {
    if (!Recovering()) Fail(begin, end, std::move(message));
    // What holds an error is broken: where it ends, its indentation tells.
    for (Open& o : open_) o.broken = true;
    const std::size_t at = lines_.Offset(begin);
    if (at == lastErrorAt_) return;
    lastErrorAt_ = at;
    if (errors_->size() < kMaxSyntaxErrors) errors_->push_back(SyntaxFailure{begin, end, std::move(message), {}});
  }
  void Report(const Token& t, std::string message) { Report(t.begin, t.end, std::move(message)); }
  // The message is formatted here, out of the caller's frame.
  template <typename... Args>
  [[gnu::noinline, gnu::cold]] void ReportF(Location begin, Location end, fmt::format_string<const Args&...> f,
                                            const Args&... args) {
    Report(begin, end, fmt::format(f, args...));
  }
  template <typename... Args>
  [[gnu::noinline, gnu::cold]] void ReportF(const Token& t, fmt::format_string<const Args&...> f,
                                            const Args&... args) {
    Report(t.begin, t.end, fmt::format(f, args...));
  }

  // The token of `kind`, popped; or else the error, and when recovering
  // (where the token is taken as missing) nothing popped and false.
  bool Expect(TokenKind kind, std::string_view while_, Token* out = nullptr) {
    const Token& t = Peek();
    if (t.kind != kind) [[unlikely]] {
      ReportF(t, "expected {} {} but got {}", TokenKindName(kind), while_, Desc{t});
      return false;
    }
    if (out != nullptr) {
      *out = Pop();
    } else {
      Pop();
    }
    return true;
  }
  bool PeekOperator(std::string_view op) {
    const Token& t = Peek();
    return t.kind == TokenKind::kOperator && t.text == op;
  }

  // ---- recovery ----
  // A bracket being parsed (and, for a `local`, a bind being parsed, which
  // its `;` closes), for telling where one was left open. Where the text
  // shows it only by its indentation, the bracket must be `broken`: open
  // where the strict parse failed. Elsewhere the text is read as strictly,
  // so that what is valid gives the tree it would give alone.
  struct Open {
    TokenKind closer;
    Token opener;
    int indent = 1;       // the column where the opener's line begins its text
    int firstColumn = 0;  // an object's first member's, when it begins a line
    bool started = false;  // an object's first member is read
    bool object = false;
    bool index = false;   // a[...], where `b:` may begin a slice
    bool broken = false;
  };
  // Strict, notes the opener of a bracket a failure leaves; recovering,
  // keeps the bracket on the stack of those open.
  struct OpenGuard {
    Parser& p;
    bool active;
    Location at;
    OpenGuard(Parser& parser, const Token& opener, TokenKind closer, bool object = false, bool index = false)
        : p(parser), active(parser.Recovering()), at(opener.begin) {
      if (active) [[unlikely]] p.PushOpen(opener, closer, object, index);
    }
    ~OpenGuard() {
      if (active) [[unlikely]] {
        p.PopOpen();
      } else if (p.failing_ || p.lexer_.Failed()) [[unlikely]] {
        p.unwound_.push_back(p.lines_.Offset(at));
      }
    }
  };
  [[gnu::noinline]] void PushOpen(const Token& opener, TokenKind closer, bool object, bool index) {
    const bool broken = std::binary_search(broken_.begin(), broken_.end(), lines_.Offset(opener.begin));
    open_.push_back(Open{closer, opener, IndentOfLine(opener.begin), 0, false, object, index, broken});
    if (object) ++objectsOpen_;
  }
  [[gnu::noinline]] void PopOpen() {
    if (open_.back().object) --objectsOpen_;
    open_.pop_back();
  }

  int IndentOfLine(Location at) const {
    std::size_t i = lines_.Offset(Location{at.line, 1});
    int column = 1;
    while (i < text_.size() && (text_[i] == ' ' || text_[i] == '\t')) ++i, ++column;
    return column;
  }
  bool AtLineStart(const Token& t) const {
    if (t.kind == TokenKind::kEndOfFile) return false;
    const std::size_t at = lines_.Offset(t.begin);
    for (std::size_t i = at - static_cast<std::size_t>(t.begin.column - 1); i < at; ++i) {
      if (text_[i] != ' ' && text_[i] != '\t') return false;
    }
    return true;
  }
  // The token ahead begins a field: a name and one of the field's colons,
  // or a method's name, its parameters and a colon.
  bool FieldAhead() {
    const TokenKind k = Peek().kind;
    if (k != TokenKind::kIdentifier && !IsStringToken(k)) return false;
    const Token& next = Peek2();
    if (IsFieldOperator(next)) return true;
    return k == TokenKind::kIdentifier && next.kind == TokenKind::kParenL && MethodParamsAhead(next);
  }
  // From the "(" `open`, whether a parameter list and a field's colon follow
  // (read with a lexer of its own, a few tokens at most).
  bool MethodParamsAhead(const Token& open) {
    if (!scratch_) scratch_ = std::make_unique<Arena>();
    try {
      Lexer lexer(text_, *scratch_, lines_.Offset(open.end), open.end);
      int depth = 1;
      for (int taken = 0; taken < 64; ++taken) {
        const Token t = lexer.Next();
        if (t.kind == TokenKind::kEndOfFile) return false;
        if (t.kind == TokenKind::kParenL) ++depth;
        if (t.kind == TokenKind::kParenR && --depth == 0) return IsFieldOperator(lexer.Next());
      }
    } catch (SyntaxFailure&) {
    }
    return false;
  }
  bool MemberAhead() {
    const TokenKind k = Peek().kind;
    return k == TokenKind::kLocal || k == TokenKind::kAssert || FieldAhead();
  }
  bool ClosedByEnclosing(TokenKind closer) const {
    for (std::size_t i = open_.size() - 1; i-- > 0;) {
      if (open_[i].closer == closer) return true;
    }
    return false;
  }
  // Recovering, where the innermost open bracket takes an element or its
  // closer: whether the token ahead shows the bracket was left open.
  bool LeftOpen() {
    if (open_.empty()) return false;
    const Open& c = open_.back();
    const Token& t = Peek();
    if (t.kind == TokenKind::kEndOfFile) return true;
    if (IsCloser(t.kind)) {
      if (t.kind == c.closer || !ClosedByEnclosing(t.kind)) return false;
      // In an object, a ";" with a name after it on its line was typed
      // for a comma.
      if (c.object && t.kind == TokenKind::kSemicolon) {
        const Token& after = Peek2();
        if ((after.kind == TokenKind::kIdentifier || IsStringToken(after.kind)) && after.begin.line == t.begin.line) {
          return false;
        }
      }
      return true;
    }
    if (!AtLineStart(t)) return false;
    const int column = t.begin.column;
    if (c.object) {
      if (!c.started || !MemberAhead()) return false;
      if (c.firstColumn > 0 ? column >= c.firstColumn : column > c.indent) return false;
      // A field or an assert needs an enclosing object to take it.
      return Guessed(t, t.kind == TokenKind::kLocal || objectsOpen_ > 1);
    }
    if (column > c.indent) return false;
    // A `local` may begin an element; a field's name and colon never do
    // (but a slice's bound and colon, more indented than its `[` line).
    if (t.kind == TokenKind::kLocal) return !c.index && Guessed(t, c.broken);
    return objectsOpen_ > 0 && FieldAhead();
  }
  // Whether `t` begins a line at or left of where the innermost open
  // bracket's contents stand.
  [[gnu::noinline, gnu::cold]] bool BeginsOutside(const Token& t) {
    if (open_.empty() || !open_.back().broken || !AtLineStart(t)) return false;
    const Open& c = open_.back();
    return Guessed(t, c.object && c.firstColumn > 0 ? t.begin.column < c.firstColumn : t.begin.column <= c.indent);
  }
  // Notes where the indentation alone told the text (what could also be
  // read otherwise there, a valid text among it): `told`, passed on.
  bool Guessed(const Token& t, bool told) {
    if (told && guesses_ != nullptr) guesses_->push_back(lines_.Offset(t.begin));
    return told;
  }
  // Recovering, where an operand would begin: the token ahead cannot be one
  // (it begins a member of an enclosing object, or ends an open bracket).
  bool NoOperandHere() { return Recovering() && NoOperandWhileRecovering(); }
  [[gnu::noinline]] bool NoOperandWhileRecovering() {
    if (LeftOpen()) return true;
    if (!open_.empty() && open_.back().index) return false;
    const Token& t = Peek();
    if (!AtLineStart(t)) return false;
    return objectsOpen_ > 0 && FieldAhead();
  }
  // The token ahead begins a line of its own and an expression: after an
  // element without its separator, the separator is what is missing.
  bool ElementOnNewLine() {
    const Token& t = Peek();
    return t.begin.line > prevEnd_.line && StartsExpression(t);
  }
  // Where a bracket left open ends: just before the token that ended it
  // (the end of the text included) when that stands on the same line, else
  // at the end of its last line.
  Location OpenEnd() {
    const Token& t = Peek();
    if (t.begin.line == prevEnd_.line) return t.begin;
    return LineEndFrom(prevEnd_);
  }
  Location LineEndFrom(Location from) const {
    std::size_t i = lines_.Offset(from);
    const std::size_t start = i;
    while (i < text_.size() && (text_[i] == ' ' || text_[i] == '\t')) ++i;
    if (i < text_.size() && text_[i] != '\n' && text_[i] != '\r') i = start;
    return Location{from.line, from.column + static_cast<int>(i - start)};
  }
  void ReportLeftOpen(const Token& opener, TokenKind closer) {
    const Token& t = Peek();
    ReportF(opener, "{} is not closed", TokenKindName(opener.kind));
    ReportF(t, "expected {} to close {} but got {}", TokenKindName(closer), TokenKindName(opener.kind), Desc{t});
  }

  // Where the token ahead begins, to tell whether a step took any token.
  std::size_t OffsetAhead() { return lines_.Offset(Peek().begin); }
  // Recovering, an element that took no token (it is missing, and what
  // stands there belongs to nothing): that is read into it, so that every
  // turn of a list's loop moves on.
  Expr MoveOn(Expr e, std::size_t before) {
    if (!Recovering()) [[likely]] return e;
    if (OffsetAhead() != before || Peek().kind == TokenKind::kEndOfFile) return e;
    return Absorb(e);
  }

  static bool IsMissing(const Expr& e) {
    const auto* u = e.node->As<Unparsed>();
    return u != nullptr && u->parts.empty();
  }
  // An expression that is missing: empty, where it was expected (after the
  // last token read, up to the next one on the same line).
  Expr Missing() {
    const Token& t = Peek();
    const Location end = t.begin.line == prevEnd_.line ? t.begin : LineEndFrom(prevEnd_);
    auto* u = Make<Unparsed>(Span(prevEnd_, end), Fodder{});
    return {u, prevEnd_, end, 1};
  }
  Expr MakeUnparsed(const std::vector<const Node*>& parts, Location begin, Location end, int height) {
    auto* u = Make<Unparsed>(Span(begin, end), Fodder{});
    u->parts = arena_.CopyAs<NodeRef>(parts);
    return {u, begin, end, parts.empty() ? 1 : height + 1};
  }
  // One thing that does not belong where it stands: an expression read
  // whole into `parts`, else the token skipped.
  void ReadStray(std::vector<const Node*>& parts, int& height) {
    const Token& t = Peek();
    if (StartsExpression(t) && !NoOperandHere()) {
      const std::size_t before = lines_.Offset(t.begin);
      Expr e = Parse(kMaxPrecedence);
      if (!IsMissing(e)) {
        parts.push_back(e.node);
        height = std::max(height, e.height);
      }
      if (lines_.Offset(Peek().begin) != before) return;
    }
    Pop();
  }
  // Whether the token ahead ends what ReadStray reads: a separator or a
  // closer, a member of the object being parsed, or where a bracket was
  // left open.
  bool StrayEnds() {
    const Token& t = Peek();
    switch (t.kind) {
      case TokenKind::kEndOfFile:
      case TokenKind::kComma:
      case TokenKind::kSemicolon:
      case TokenKind::kParenR:
      case TokenKind::kBracketR:
      case TokenKind::kBraceR:
      case TokenKind::kThen:
      case TokenKind::kElse:
      case TokenKind::kFor:
        return true;
      default:
        break;
    }
    if (LeftOpen()) return true;
    if (!open_.empty() && open_.back().object) return FieldAhead() || (AtLineStart(t) && MemberAhead());
    return false;
  }
  // Recovering, after `e` where a separator or closer should follow: `e`
  // with what stands there read into an Unparsed, up to the next such
  // token (at least one token is taken).
  Expr Absorb(Expr e) {
    if (IsMissing(e)) {
      e.begin = Peek().begin;
    } else if (!e.begin.IsSet()) {
      // A node taken back from a list: its own place, or where the rest begins.
      const Extent x = e.node->extent();
      e.begin = x.IsSet() ? lines_.At(x.begin) : Peek().begin;
    }
    std::vector<const Node*> strays;
    int height = 0;
    do {
      ReadStray(strays, height);
    } while (!StrayEnds());
    return Joined(e, strays, height, prevEnd_);
  }
  // Recovering: `e` with what was read after it where nothing may follow,
  // in an Unparsed with it; for a local (or a chain of them) in its
  // innermost body instead, so that what follows is in its binds' scope.
  Expr Joined(const Expr& e, const std::vector<const Node*>& strays, int height, Location end) {
    const Location begin = e.begin.IsSet() ? e.begin : end;
    if (!IsMissing(e) && e.node->kind == NodeKind::kLocal && !strays.empty()) {
      std::vector<Local*> chain;
      for (const Node* n = e.node; n != nullptr && n->kind == NodeKind::kLocal && n->HasRange();
           n = static_cast<const Local*>(n)->body) {
        chain.push_back(const_cast<Local*>(static_cast<const Local*>(n)));
      }
      const int joined = std::max(e.height, height + 1 + static_cast<int>(chain.size()));
      if (!chain.empty() && joined <= kMaxTreeHeight) {
        Local* inner = chain.back();
        std::vector<const Node*> parts;
        Location bodyBegin = begin;
        if (inner->body != nullptr && !(inner->body->As<Unparsed>() && inner->body->As<Unparsed>()->parts.empty())) {
          parts.push_back(inner->body);
          if (inner->body->HasRange()) bodyBegin = lines_.At(inner->body->extent().begin);
        }
        parts.insert(parts.end(), strays.begin(), strays.end());
        inner->body = MakeUnparsed(parts, bodyBegin, end, height).node;
        for (Local* l : chain) l->SetExtent(Extent{l->extent().begin, lines_.Offset(end)});
        return {e.node, e.begin, end, joined};
      }
    }
    std::vector<const Node*> parts;
    if (!IsMissing(e)) parts.push_back(e.node);
    parts.insert(parts.end(), strays.begin(), strays.end());
    if (parts.empty()) return e;
    return MakeUnparsed(parts, begin, end, std::max(e.height, height));
  }
  // Recovering, an expression too deeply nested: its tokens are skipped
  // (brackets balanced) up to where the enclosing one takes over again.
  Expr SkipNested() {
    ReportF(Peek(), "{}", kNestedTooDeeply);
    const Location begin = Peek().begin;
    int balance = 0;
    for (;;) {
      const Token& t = Peek();
      if (t.kind == TokenKind::kEndOfFile) break;
      if (t.kind == TokenKind::kParenL || t.kind == TokenKind::kBracketL || t.kind == TokenKind::kBraceL) {
        ++balance;
      } else if (t.kind == TokenKind::kParenR || t.kind == TokenKind::kBracketR || t.kind == TokenKind::kBraceR) {
        if (balance == 0) break;
        --balance;
      } else if ((t.kind == TokenKind::kComma || t.kind == TokenKind::kSemicolon) && balance == 0) {
        break;
      }
      Pop();
    }
    auto* u = Make<Unparsed>(Span(begin, prevEnd_ < begin ? begin : prevEnd_), Fodder{});
    return {u, begin, prevEnd_ < begin ? begin : prevEnd_, 1};
  }
  // Recovering, an expression whose tree is too tall for the walks over it
  // stands as an Unparsed of its place (its error noted where it arose).
  bool TooTall(const Expr& e) const { return e.height > kMaxTreeHeight && Recovering(); }
  [[gnu::noinline, gnu::cold]] Expr Cut(const Expr& e) {
    auto* u = Make<Unparsed>(Span(e.begin, e.end), Fodder{});
    return {u, e.begin, e.end, 1};
  }

  // ---- node helpers ----
  template <typename T, typename... Args>
  T* Make(Extent extent, Fodder fodder, Args&&... args) {
    T* n = arena_.New<T>(std::forward<Args>(args)...);
    n->SetExtent(extent);
    SetOpeningFodder(n, fodder);
    return n;
  }
  // A string literal: its value read from the text between its quotes when
  // it is exactly that, else kept decoded right after the node.
  LiteralString* MakeString(Extent extent, Fodder fodder, StringStyle style, std::string_view value) {
    const Extent inner = LiteralString::BetweenQuotes(style, extent);
    const bool inText = inner.IsSet() && inner.end <= text_.size() && text_.substr(inner.begin, inner.end - inner.begin) == value;
    void* at = arena_.Allocate(inText ? sizeof(LiteralString) : LiteralString::kBytesKept, alignof(LiteralString));
    auto* s = LiteralString::Place(at, style, inText, value);
    s->SetExtent(extent);
    SetOpeningFodder(s, fodder);
    return s;
  }
  // The table and the node's flag together: the flag says whether to look.
  void SetOpeningFodder(Node* n, Fodder fodder) {
    n->hasOpeningFodder = !fodder.empty();
    fodders_.Set(n, fodder);
  }
  void CheckHeight(int height, Location begin, Location end) {
    if (height > kMaxTreeHeight) Report(begin, end, std::string(kNestedTooDeeply));
  }
  // One node per name: made-up strings have no range, so nothing tells two
  // of the same value apart, and field and index names repeat throughout a
  // document (about a quarter of a configuration's nodes otherwise).
  const LiteralString* MadeUpString(std::string_view value) {
    const auto [it, added] = madeUp_.try_emplace(value, nullptr);
    if (!added) return it->second;
    auto* s = MakeString(Extent{}, Fodder{}, StringStyle::kMadeUp, value);
    it->second = s;
    return s;
  }
  // index(var $std, "name"): made up and without a range too, so one per
  // name (every comprehension and `%` would otherwise add two nodes).
  const Node* StdFunction(std::string_view name) {
    const auto [it, added] = stdFunctions_.try_emplace(name, nullptr);
    if (!added) return it->second;
    auto* v = Make<Var>(Extent{}, Fodder{});
    v->SetMadeUpStd();
    auto* idx = Make<Index>(Extent{}, Fodder{});
    idx->target = v;
    idx->index = MadeUpString(name);
    it->second = idx;
    return idx;
  }
  Apply* StdCall(std::string_view name, Extent extent, std::initializer_list<const Node*> args) {
    auto* a = Make<Apply>(extent, Fodder{});
    a->target = StdFunction(name);
    a->args = arena_.CopyAs<NodeRef>(std::span<const Node* const>(args.begin(), args.size()));
    return a;
  }
  Extent Span(Location b, Location e) const { return Extent{lines_.Offset(b), lines_.Offset(e)}; }

  struct DepthGuard {
    Parser& p;
    bool tooDeep = false;
    explicit DepthGuard(Parser& parser) : p(parser) {
      if (++p.depth_ > kMaxNestingDepth) {
        const Token& t = p.Peek();
        if (!p.Recovering()) p.Fail(t, std::string(kNestedTooDeeply));
        tooDeep = true;
      }
    }
    ~DepthGuard() { --p.depth_; }
  };

  // ---- expressions ----
  Expr Parse(int maxPrecedence) {
    DepthGuard guard(*this);
    if (Recovering()) [[unlikely]] return ParseRecovering(maxPrecedence, guard);
    switch (Peek().kind) {
      case TokenKind::kAssert: return ParseAssert();
      case TokenKind::kError: return ParseError();
      case TokenKind::kFunction: return ParseFunction();
      case TokenKind::kIf: return ParseIf();
      case TokenKind::kImport:
      case TokenKind::kImportStr:
      case TokenKind::kImportBin: return ParseImport();
      case TokenKind::kLocal: return ParseLocal();
      default: break;
    }
    Expr lhs = ParseTerminalOrUnary();
    return ParseInfix(lhs, maxPrecedence);
  }
  // The same, recovering: too deep a nesting skipped, an operand that cannot
  // begin here missing, too tall a tree cut.
  [[gnu::noinline]] Expr ParseRecovering(int maxPrecedence, const DepthGuard& guard) {
    if (guard.tooDeep) return SkipNested();
    Expr out;
    switch (Peek().kind) {
      case TokenKind::kAssert: out = ParseAssert(); break;
      case TokenKind::kError: out = ParseError(); break;
      case TokenKind::kFunction: out = ParseFunction(); break;
      case TokenKind::kIf: out = ParseIf(); break;
      case TokenKind::kImport:
      case TokenKind::kImportStr:
      case TokenKind::kImportBin:
        // Its path is the string that follows: `import 'a' +` left
        // unfinished is an import and an unfinished operator.
        if (IsStringToken(Peek2().kind) && Peek2().kind != TokenKind::kTextBlock) {
          out = ParseInfix(ParseImportOfString(), maxPrecedence);
          break;
        }
        return ParseImport();
      case TokenKind::kLocal:
        if (NoOperandHere()) return Missing();
        out = ParseLocal();
        break;
      default:
        if (std::optional<Expr> missing = NoOperand()) {
          out = ParseInfix(*missing, maxPrecedence);
        } else {
          out = ParseInfix(ParseTerminalOrUnary(), maxPrecedence);
        }
        break;
    }
    if (TooTall(out)) out = Cut(out);
    return out;
  }

  // Builds `assert c: m; rest` as a conditional: `rest` when c holds, otherwise an error with m or
  // a stock message. The colon can be looked for after the condition because ParseInfix stops at
  // it without consuming it.
  Expr ParseAssert() {
    Token kw = Pop();
    Expr cond = Parse(kMaxPrecedence);
    const Node* msg = nullptr;
    int height = cond.height;
    if (PeekOperator(":")) {
      Pop();
      Expr m = Parse(kMaxPrecedence);
      msg = m.node;
      height = std::max(height, m.height);
    }
    Expect(TokenKind::kSemicolon, "after the assertion");
    Expr rest = Parse(kMaxPrecedence);
    // The message lies two levels down, under the error and the conditional, so 2 is added to the
    // highest part. For the condition and the rest, which lie one level down, this counts one too
    // many, never too few.
    height = std::max(height, rest.height) + 2;
    CheckHeight(height, kw.begin, rest.end);
    auto* err = Make<ErrorExpr>(Extent{}, Fodder{});
    err->expr = msg != nullptr ? msg : MadeUpString("Assertion failed");
    auto* c = Make<Conditional>(Span(kw.begin, rest.end), kw.fodder);
    c->cond = cond.node;
    c->thenBranch = rest.node;
    c->elseBranch = err;
    return {c, kw.begin, rest.end, height};
  }

  // Everything to the right belongs to the operand: `error "a" + b` raises the sum.
  Expr ParseError() {
    Token kw = Pop();
    Expr e = Parse(kMaxPrecedence);
    auto* n = Make<ErrorExpr>(Span(kw.begin, e.end), kw.fodder);
    n->expr = e.node;
    CheckHeight(e.height + 1, kw.begin, e.end);
    return {n, kw.begin, e.end, e.height + 1};
  }

  // An `else` goes to the nearest `if`, because the Parse of the then branch takes it first: in
  // `if a then if b then c else d` the inner one gets d. The node is made before its end is known
  // and receives its range after the optional else.
  Expr ParseIf() {
    Token kw = Pop();
    Expr cond = Parse(kMaxPrecedence);
    Expect(TokenKind::kThen, "after the condition of if");
    Expr a = Parse(kMaxPrecedence);
    auto* c = Make<Conditional>(Extent{}, kw.fodder);
    c->cond = cond.node;
    c->thenBranch = a.node;
    Location end = a.end;
    int height = std::max(cond.height, a.height);
    if (Peek().kind == TokenKind::kElse) {
      Pop();
      Expr b = Parse(kMaxPrecedence);
      c->elseBranch = b.node;
      end = b.end;
      height = std::max(height, b.height);
    } else {
      // A missing else still gets a node, a null without a range, so elseBranch is set for every
      // conditional made here.
      c->elseBranch = Make<LiteralNull>(Extent{}, Fodder{});
    }
    c->SetExtent(Span(kw.begin, end));
    CheckHeight(height + 1, kw.begin, end);
    return {c, kw.begin, end, height + 1};
  }

  // Parameters after "(", up to and including ")" (recovering: up to where
  // the list was left open).
  std::span<const Param> ParseParams(const Token& open, bool& trailingComma, Fodder& closeFodder, int& height) {
    OpenGuard guard(*this, open, TokenKind::kParenR);
    std::vector<Param> params;
    NameSet names;
    bool gotComma = false;
    bool first = true;
    for (;;) {
      if (Peek().kind == TokenKind::kParenR) {
        Token close = Pop();
        closeFodder = close.fodder;
        break;
      }
      if (Recovering() && LeftOpen()) {
        ReportLeftOpen(open, TokenKind::kParenR);
        break;
      }
      if (!first && !gotComma) {
        ReportF(Peek(), "expected \",\" before the next parameter but got {}", Desc{Peek()});
      }
      first = false;
      if (Peek().kind != TokenKind::kIdentifier) {
        ReportF(Peek(), "expected a parameter name but got {}", Desc{Peek()});
        // Recovering: what stands there is skipped, up to the next comma.
        std::vector<const Node*> ignored;
        int h = 0;
        do {
          ReadStray(ignored, h);
        } while (!StrayEnds());
        gotComma = Peek().kind == TokenKind::kComma;
        if (gotComma) Pop();
        continue;
      }
      Token name = Pop();
      if (!names.Insert(name.text)) {
        ReportF(name, "parameter {} appears more than once", name.text);
      }
      Param p;
      p.name = name.text;
      p.nameFodder = name.fodder;
      p.extent = Span(name.begin, name.end);
      p.nameExtent = p.extent;
      if (PeekOperator("=")) {
        Token eq = Pop();
        p.eqFodder = eq.fodder;
        Expr def = Parse(kMaxPrecedence);
        p.defaultValue = def.node;
        p.extent.end = lines_.Offset(def.end);
        height = std::max(height, def.height + 1);
      }
      gotComma = false;
      if (Peek().kind == TokenKind::kComma) {
        p.commaFodder = Pop().fodder;
        gotComma = true;
      }
      params.push_back(p);
    }
    trailingComma = gotComma;
    return arena_.Copy(params);
  }

  Expr ParseFunction() {
    Token kw = Pop();
    auto* f = Make<Function>(Extent{}, kw.fodder);
    int height = 0;
    if (Peek().kind == TokenKind::kParenL) {
      Token open = Pop();
      f->parenLeftFodder = open.fodder;
      bool trailingComma = false;
      f->params = ParseParams(open, trailingComma, f->parenRightFodder, height);
      f->SetTrailingComma(trailingComma);
    } else {
      ReportF(Peek(), "expected \"(\" after function but got {}", Desc{Peek()});
    }
    Expr body = Parse(kMaxPrecedence);
    f->body = body.node;
    f->SetExtent(Span(kw.begin, body.end));
    height = std::max(height, body.height) + 1;
    CheckHeight(height, kw.begin, body.end);
    return {f, kw.begin, body.end, height};
  }

  Expr ParseImport() {
    Token kw = Pop();
    NodeKind kind = kw.kind == TokenKind::kImport      ? NodeKind::kImport
                    : kw.kind == TokenKind::kImportStr ? NodeKind::kImportStr
                                                       : NodeKind::kImportBin;
    if (Recovering() && !IsStringToken(Peek().kind) && Peek().begin.line > kw.end.line) {
      // What follows on a later line is no path (the line was cut short
      // after `import`): it is left to what comes after the import.
      ReportF(Peek(), "{} needs a literal string, not {}", kw.text, Desc{Peek()});
      const Expr missing = Missing();
      return MakeUnparsed({}, kw.begin, missing.end, 1);
    }
    Expr path = Parse(kMaxPrecedence);
    const auto* lit = path.node->As<LiteralString>();
    bool plain = lit != nullptr && lit->extent() == Span(path.begin, path.end);
    const bool block = plain && lit->style() == StringStyle::kBlock;
    if (!plain && !IsMissing(path)) {
      ReportF(path.begin, path.end, "{} needs a literal string, not a computed path", kw.text);
    }
    if (block) ReportF(path.begin, path.end, "{} cannot take a text block", kw.text);
    if (!plain || block) {
      // Recovering: what was read there, as no import.
      std::vector<const Node*> parts;
      if (!IsMissing(path)) parts.push_back(path.node);
      return MakeUnparsed(parts, kw.begin, path.end, path.height);
    }
    auto* n = Make<Import>(Span(kw.begin, path.end), kw.fodder, kind);
    n->path = lit;
    return {n, kw.begin, path.end, 2};
  }

  // Recovering: an import whose path is the string token ahead.
  Expr ParseImportOfString() {
    Token kw = Pop();
    const NodeKind kind = kw.kind == TokenKind::kImport      ? NodeKind::kImport
                          : kw.kind == TokenKind::kImportStr ? NodeKind::kImportStr
                                                             : NodeKind::kImportBin;
    Token path = Pop();
    auto* lit = MakeString(Span(path.begin, path.end), path.fodder, StyleOf(path.kind), path.value);
    auto* n = Make<Import>(Span(kw.begin, path.end), kw.fodder, kind);
    n->path = lit;
    return {n, kw.begin, path.end, 2};
  }

  // The "(params)" of a bind or field written in function form, as a
  // function node without a range whose body is still to be set; null when
  // no "(" follows.
  Function* ParseFunctionParams(int& height) {
    if (Peek().kind != TokenKind::kParenL) return nullptr;
    Token open = Pop();
    auto* fn = Make<Function>(Extent{}, Fodder{});
    fn->parenLeftFodder = open.fodder;
    bool trailingComma = false;
    fn->params = ParseParams(open, trailingComma, fn->parenRightFodder, height);
    fn->SetTrailingComma(trailingComma);
    return fn;
  }

  // One bind of a local: `x = e` or `f(params) = e`. Recovering, a bind
  // without a name gives none: false.
  bool ParseBind(NameSet& names, Location rangeBegin, int& height, std::string_view what, Bind& b,
                 bool endsAtSemicolon = false) {
    Token name;
    if (Recovering() && Peek().kind == TokenKind::kIdentifier && Peek().begin.line > prevEnd_.line && FieldAhead()) {
      // A field on the line after a `local` cut short: no bind's name.
      ReportF(Peek(), "expected {} as the name of a {} but got {}", TokenKindName(TokenKind::kIdentifier), what,
              Desc{Peek()});
      return false;
    }
    if (!Expect(TokenKind::kIdentifier, fmt::format("as the name of a {}", what), &name)) return false;
    if (!names.Insert(name.text)) {
      ReportF(name, "{} {} is bound more than once", what, name.text);
    }
    b.name = name.text;
    b.nameFodder = name.fodder;
    b.nameExtent = Span(name.begin, name.end);
    Expr body;
    int h = 0;
    Function* fn = nullptr;
    {
      // The bind is open up to its separator.
      OpenGuard guard(*this, name, endsAtSemicolon ? TokenKind::kSemicolon : TokenKind::kComma);
      fn = ParseFunctionParams(h);
      b.functionForm = fn != nullptr;
      if (PeekOperator("=")) {
        Pop();
      } else {
        ReportF(Peek(), "expected \"=\" after {} but got {}", name.text, Desc{Peek()});
      }
      body = Parse(kMaxPrecedence);
    }
    h = std::max(h, body.height);
    if (fn != nullptr) {
      fn->body = body.node;
      b.body = fn;
      ++h;
    } else {
      b.body = body.node;
    }
    b.extent = Span(rangeBegin.line == 0 ? name.begin : rangeBegin, body.end);
    height = std::max(height, h + 1);
    return true;
  }

  Expr ParseLocal() {
    Token kw = Pop();
    std::vector<Bind> binds;
    NameSet names;
    int height = 0;
    for (;;) {
      // The bind is open up to its "," or ";": a failure there is within it.
      OpenGuard guard(*this, Peek(), TokenKind::kSemicolon);
      Bind b;
      if (ParseBind(names, Location{}, height, "local variable", b, true)) binds.push_back(b);
      const Token& delim = Peek();
      if (delim.kind == TokenKind::kSemicolon) {
        Pop();
        break;
      }
      if (delim.kind == TokenKind::kComma) {
        Pop();
        continue;
      }
      ReportF(delim, "expected \",\" or \";\" after a local bind but got {}", Desc{delim});
      // Recovering: a name and "=" ahead is the next bind; an expression on
      // a new line, or what ends an enclosing bracket, is the body;
      // anything else belongs to the bind before, up to its separator.
      if (Peek().kind == TokenKind::kIdentifier && Peek2().kind == TokenKind::kOperator && Peek2().text == "=") {
        continue;
      }
      if (ElementOnNewLine() || IsCloser(Peek().kind) || Peek().kind == TokenKind::kEndOfFile || LeftOpen()) break;
      if (!binds.empty()) {
        AbsorbIntoValue(binds.back().body, binds.back().functionForm, height);
        height = std::min(height + 1, kMaxTreeHeight);
      } else {
        Absorb(Missing());
      }
      if (Peek().kind == TokenKind::kComma) {
        Pop();
        continue;
      }
      if (Peek().kind == TokenKind::kSemicolon) Pop();
      break;
    }
    Expr body = Parse(kMaxPrecedence);
    if (binds.empty()) return body;  // recovering: no bind had a name
    auto* n = Make<Local>(Span(kw.begin, body.end), kw.fodder);
    n->binds = arena_.Copy(binds);
    n->body = body.node;
    height = std::max(height, body.height) + 1;
    CheckHeight(height, kw.begin, body.end);
    return {n, kw.begin, body.end, height};
  }

  // Recovering, where no operand can begin: the error, and what is missing.
  [[gnu::noinline]] std::optional<Expr> NoOperand() {
    const Token& next = Peek();
    if (NoOperandHere()) return Missing();
    if (StartsExpression(next)) return std::nullopt;
    if (next.kind == TokenKind::kEndOfFile) {
      Report(next, "unexpected end of file");
    } else if (next.kind == TokenKind::kOperator) {
      ReportF(next, "\"{}\" is not a unary operator", next.text);
    } else {
      ReportF(next, "unexpected {}", Desc{next});
    }
    return Missing();
  }

  // Recovering, only where an operand can begin (NoOperand tells).
  Expr ParseTerminalOrUnary() {
    // A copy and not a reference to the lookahead: the method called below keeps using the token
    // while it reads on, and each Pop overwrites the slot.
    Token t = Pop();
    switch (t.kind) {
      case TokenKind::kOperator: return ParseUnary(t);
      case TokenKind::kBraceL: return ParseObject(t);
      case TokenKind::kBracketL: return ParseArray(t);
      case TokenKind::kParenL: return ParseParens(t);
      case TokenKind::kSuper: return ParseSuper(t);
      case TokenKind::kEndOfFile: Fail(t, "unexpected end of file");
      default: return ParseTerminal(t);
    }
  }

  // Kept out of line so that its locals take no room in the frame of ParseTerminalOrUnary, which
  // stays on the stack through nested expressions.
  [[gnu::noinline]] Expr ParseTerminal(const Token& t) {
    Extent r = Span(t.begin, t.end);
    switch (t.kind) {
      case TokenKind::kNumber: {
        // No value is handed to the node, here or for a Var below; all they get is the range, so
        // it must cover exactly the token. Strings differ, because their decoded value may not
        // match the text.
        auto* n = Make<LiteralNumber>(r, t.fodder);
        return {n, t.begin, t.end, 1};
      }
      case TokenKind::kStringDouble:
      case TokenKind::kStringSingle:
      case TokenKind::kVerbatimDouble:
      case TokenKind::kVerbatimSingle:
      case TokenKind::kTextBlock: {
        auto* s = MakeString(r, t.fodder, StyleOf(t.kind), t.value);
        return {s, t.begin, t.end, 1};
      }
      case TokenKind::kTrue:
      case TokenKind::kFalse: {
        auto* b = Make<LiteralBoolean>(r, t.fodder);
        b->SetValue(t.kind == TokenKind::kTrue);
        return {b, t.begin, t.end, 1};
      }
      case TokenKind::kNull: return {Make<LiteralNull>(r, t.fodder), t.begin, t.end, 1};
      case TokenKind::kDollar:
      case TokenKind::kIdentifier: {
        auto* v = Make<Var>(r, t.fodder);
        return {v, t.begin, t.end, 1};
      }
      case TokenKind::kSelf: return {Make<Self>(r, t.fodder), t.begin, t.end, 1};
      default: FailF(t, "unexpected {}", Desc{t});
    }
  }

  [[gnu::noinline]] Expr ParseUnary(const Token& t) {
    UnaryOp op;
    if (!UnaryOperator(t.text, op)) FailF(t, "\"{}\" is not a unary operator", t.text);
    // In `-a * b` the `*` has precedence 5, which is not below 4, so the operand ends at a and the
    // caller's ParseInfix builds (-a) * b. In `-a.b` the dot has 2 and joins the operand, giving
    // -(a.b).
    Expr operand = Parse(kUnaryPrecedence);
    auto* u = Make<Unary>(Span(t.begin, operand.end), t.fodder);
    u->SetOp(op);
    u->operand = operand.node;
    CheckHeight(operand.height + 1, t.begin, operand.end);
    return {u, t.begin, operand.end, operand.height + 1};
  }

  // Recovering, after `inner` in a bracket opened by `open`: what stands
  // before its closer is read into `inner`; whether the closer follows
  // (else the bracket was left open, its error noted).
  bool CloserFollows(const Token& open, TokenKind closer, std::string_view while_, Expr& inner) {
    while (Peek().kind != closer) {
      if (LeftOpen()) {
        ReportLeftOpen(open, closer);
        return false;
      }
      ReportF(Peek(), "expected {} {} but got {}", TokenKindName(closer), while_, Desc{Peek()});
      inner = Absorb(inner);
    }
    return true;
  }

  [[gnu::noinline]] Expr ParseParens(const Token& open) {
    OpenGuard guard(*this, open, TokenKind::kParenR);
    Expr inner = Parse(kMaxPrecedence);
    if (Recovering() && !CloserFollows(open, TokenKind::kParenR, "to close \"(\"", inner)) {
      const Location end = OpenEnd();
      return {inner.node, open.begin, end, inner.height};
    }
    Token close;
    Expect(TokenKind::kParenR, "to close \"(\"", &close);
    return {inner.node, open.begin, close.end, inner.height};
  }

  [[gnu::noinline]] Expr ParseSuper(const Token& t) {
    auto* s = Make<SuperIndex>(Extent{}, t.fodder);
    int height = 2;
    Location end = t.end;
    const Token& next = Peek();
    if (next.kind == TokenKind::kDot) {
      end = Pop().end;
      Token id;
      if (!NoOperandHere() && Expect(TokenKind::kIdentifier, "after \"super.\"", &id)) {
        s->index = MadeUpString(id.text);
        end = id.end;
      } else {
        if (NoOperandHere()) ReportF(Peek(), "expected {} after \"super.\" but got {}", TokenKindName(TokenKind::kIdentifier), Desc{Peek()});
        Expr missing = Missing();
        s->index = missing.node;
        end = missing.end;
      }
    } else if (next.kind == TokenKind::kBracketL) {
      Token open = Pop();
      OpenGuard guard(*this, open, TokenKind::kBracketR);
      Expr idx = Parse(kMaxPrecedence);
      Token close;
      if (Recovering() && !CloserFollows(open, TokenKind::kBracketR, "to close \"super[\"", idx)) {
        end = OpenEnd();
      } else {
        Expect(TokenKind::kBracketR, "to close \"super[\"", &close);
        end = close.end;
      }
      s->index = idx.node;
      height = idx.height + 1;
    } else {
      ReportF(next, "expected \".\" or \"[\" after super but got {}", Desc{next});
      s->index = Missing().node;
    }
    s->SetExtent(Span(t.begin, end));
    return {s, t.begin, end, height};
  }

  Expr ParseInfix(Expr lhs, int maxPrecedence) {
    for (;;) {
      const Token& next = Peek();
      BinaryOp bop = BinaryOp::kPlus;
      int precedence = 0;
      switch (next.kind) {
        case TokenKind::kIn:
          bop = BinaryOp::kIn;
          precedence = 8;
          break;
        case TokenKind::kOperator:
          // ":" and "::" end the operand of an assert, a slice or a field.
          if (next.text == ":" || next.text == "::") return lhs;
          if (!BinaryOperator(next.text, bop, precedence)) {
            ReportF(next, "\"{}\" is not a binary operator", next.text);
            return lhs;  // recovering: the caller sees what it is
          }
          break;
        case TokenKind::kBracketL:
        case TokenKind::kParenL:
        case TokenKind::kBraceL:
          // Recovering: a bracket that begins a line no more indented than
          // what is open begins what follows it, not a call or an index.
          if (Recovering() && BeginsOutside(next)) return lhs;
          precedence = kApplyPrecedence;
          break;
        case TokenKind::kDot:
          precedence = kApplyPrecedence;
          break;
        default:
          return lhs;
      }
      if (precedence >= maxPrecedence) return lhs;
      Token op = Pop();
      switch (op.kind) {
        case TokenKind::kBracketL: lhs = ParseIndex(lhs, op); break;
        case TokenKind::kDot: lhs = ParseDot(lhs, op); break;
        case TokenKind::kParenL: lhs = ParseCall(lhs, op); break;
        case TokenKind::kBraceL: lhs = ParseApplyBrace(lhs, op); break;
        case TokenKind::kIn: lhs = ParseIn(lhs, op, precedence); break;
        default: lhs = ParseBinary(lhs, op, bop, precedence); break;
      }
      CheckHeight(lhs.height, lhs.begin, lhs.end);
      if (TooTall(lhs)) [[unlikely]] lhs = Cut(lhs);
    }
  }

  [[gnu::noinline]] Expr ParseDot(const Expr& lhs, const Token& op) {
    Token id;
    // Recovering, a name that begins a line no more indented than what is
    // open begins what follows (a `.` just typed above the code it stood
    // before), not the member.
    const bool outside = Recovering() && Peek().kind == TokenKind::kIdentifier && BeginsOutside(Peek());
    if (outside || NoOperandHere() || !Expect(TokenKind::kIdentifier, "after \".\"", &id)) {
      // Recovering: a member to be named (what completion after "." reads).
      Expr missing = Missing();
      auto* n = Make<Index>(Span(lhs.begin, missing.end), Fodder{});
      n->target = lhs.node;
      n->index = missing.node;
      return {n, lhs.begin, missing.end, lhs.height + 1};
    }
    auto* n = Make<Index>(Span(lhs.begin, id.end), Fodder{});
    n->target = lhs.node;
    n->index = MadeUpString(id.text);
    return {n, lhs.begin, id.end, lhs.height + 1};
  }

  // `a {…}` is a + {…}.
  [[gnu::noinline]] Expr ParseApplyBrace(const Expr& lhs, const Token& op) {
    // The brace is already consumed, and its token passes its begin and fodder on to the object.
    // Since `{` has precedence 2, `a + b {}` applies the braces to b alone before adding.
    Expr obj = ParseObject(op);
    auto* n = Make<Binary>(Span(lhs.begin, obj.end), Fodder{});
    n->left = lhs.node;
    n->SetOp(BinaryOp::kPlus);
    n->right = obj.node;
    return {n, lhs.begin, obj.end, std::max(lhs.height, obj.height) + 1};
  }

  [[gnu::noinline]] Expr ParseIn(const Expr& lhs, const Token& op, int precedence) {
    if (Peek().kind == TokenKind::kSuper) {
      Token sup = Pop();
      auto* n = Make<InSuper>(Span(lhs.begin, sup.end), Fodder{});
      n->index = lhs.node;
      return {n, lhs.begin, sup.end, lhs.height + 1};
    }
    Expr rhs = Parse(precedence);
    // The operands change places: `"f" in o` becomes objectHasAll(o, "f"), with the object first.
    const Node* n = StdCall("objectHasAll", Span(lhs.begin, rhs.end), {rhs.node, lhs.node});
    return {n, lhs.begin, rhs.end, std::max(lhs.height, rhs.height) + 1};
  }

  [[gnu::noinline]] Expr ParseBinary(const Expr& lhs, const Token& op, BinaryOp bop, int precedence) {
    Expr rhs = Parse(precedence);
    const Node* n;
    if (bop == BinaryOp::kPercent) {
      // `a % b` becomes a library call with both operands in order, so no Binary made by this
      // parser carries kPercent, although the operator table lists it.
      n = StdCall("mod", Span(lhs.begin, rhs.end), {lhs.node, rhs.node});
    } else {
      auto* b = Make<Binary>(Span(lhs.begin, rhs.end), Fodder{});
      b->left = lhs.node;
      b->SetOp(bop);
      b->right = rhs.node;
      n = b;
    }
    return {n, lhs.begin, rhs.end, std::max(lhs.height, rhs.height) + 1};
  }

  // After "[": an index or a slice.
  Expr ParseIndex(const Expr& target, const Token& open) {
    OpenGuard guard(*this, open, TokenKind::kBracketR, false, true);
    if (Peek().kind == TokenKind::kBracketR) {
      Report(Peek(), "expected an index or a slice before \"]\"");
      Expr missing = Missing();
      Token close = Pop();
      auto* n = Make<Index>(Span(target.begin, close.end), Fodder{});
      n->target = target.node;
      n->index = missing.node;
      return {n, target.begin, close.end, target.height + 1};
    }
    const Node* parts[3] = {nullptr, nullptr, nullptr};
    int height = target.height;
    bool slice = false;
    auto part = [&](int i) {
      Expr e = Parse(kMaxPrecedence);
      parts[i] = e.node;
      height = std::max(height, e.height);
    };
    // Recovering, what stands before "]" that belongs to no part: kept with
    // the index.
    auto rest = [&]() {
      if (!Recovering()) return;
      std::vector<const Node*> strays;
      int h = 0;
      while (Peek().kind != TokenKind::kBracketR && !LeftOpen()) {
        ReportF(Peek(), "expected {} to close the index but got {}", TokenKindName(TokenKind::kBracketR), Desc{Peek()});
        do {
          ReadStray(strays, h);
        } while (!StrayEnds());
      }
      if (strays.empty()) return;
      const Node*& kept = parts[0] != nullptr || (parts[1] == nullptr && parts[2] == nullptr) ? parts[0]
                          : parts[2] != nullptr                                                ? parts[2]
                                                                                               : parts[1];
      if (kept != nullptr) strays.insert(strays.begin(), kept);
      const Location from = kept != nullptr && kept->HasRange() ? lines_.At(kept->extent().begin) : open.end;
      kept = MakeUnparsed(strays, from, prevEnd_, h).node;
      height = std::max(height, h + 1);
    };
    if (!PeekOperator(":") && !PeekOperator("::")) part(0);
    if (PeekOperator("::")) {
      slice = true;
      Pop();
      if (Peek().kind != TokenKind::kBracketR && !(Recovering() && LeftOpen())) part(2);
    } else if (Peek().kind != TokenKind::kBracketR && !(Recovering() && LeftOpen())) {
      if (PeekOperator(":")) {
        slice = true;
        Pop();
        if (!PeekOperator(":") && Peek().kind != TokenKind::kBracketR && !(Recovering() && LeftOpen())) part(1);
        if (PeekOperator(":")) {
          Pop();
          if (Peek().kind != TokenKind::kBracketR && !(Recovering() && LeftOpen())) part(2);
        } else if (Peek().kind != TokenKind::kBracketR && !Recovering()) {
          ReportF(Peek(), "expected \":\" or \"]\" in a slice but got {}", Desc{Peek()});
        }
      } else if (!Recovering()) {
        ReportF(Peek(), "expected \":\" or \"]\" in an index but got {}", Desc{Peek()});
      }
    }
    rest();
    Location end;
    if (Recovering() && Peek().kind != TokenKind::kBracketR) {
      ReportLeftOpen(open, TokenKind::kBracketR);
      end = OpenEnd();
    } else {
      Token close;
      Expect(TokenKind::kBracketR, "to close the index", &close);
      end = close.end;
    }
    Extent r = Span(target.begin, end);
    if (!slice) {
      auto* n = Make<Index>(r, Fodder{});
      n->target = target.node;
      n->index = parts[0] != nullptr ? parts[0] : Missing().node;
      return {n, target.begin, end, height + 1};
    }
    for (auto& p : parts) {
      if (p == nullptr) p = Make<LiteralNull>(Extent{}, Fodder{});
    }
    const Node* n = StdCall("slice", r, {target.node, parts[0], parts[1], parts[2]});
    return {n, target.begin, end, height + 1};
  }

  // After "(": the arguments of a call, then an optional tailstrict.
  Expr ParseCall(const Expr& target, const Token& open) {
    OpenGuard guard(*this, open, TokenKind::kParenR);
    std::vector<const Node*> positional;
    std::vector<NamedArg> named;
    int height = target.height;
    bool gotComma = false;
    bool first = true;
    bool closed = true;
    Token close;
    for (;;) {
      if (Peek().kind == TokenKind::kParenR) {
        close = Pop();
        break;
      }
      if (Recovering() && LeftOpen()) {
        ReportLeftOpen(open, TokenKind::kParenR);
        closed = false;
        break;
      }
      if (!first && !gotComma) {
        ReportF(Peek(), "expected \",\" before the next argument but got {}", Desc{Peek()});
        // Recovering: on the same line, it belongs to the argument before.
        if (!ElementOnNewLine()) {
          if (!named.empty()) {
            Expr e = Absorb(Expr{named.back().value, {}, {}, height});
            named.back().value = e.node;
            height = std::max(height, e.height);
          } else {
            Expr e = Absorb(Expr{positional.back(), {}, {}, height});
            positional.back() = e.node;
            height = std::max(height, e.height);
          }
          if (Peek().kind == TokenKind::kComma) {
            Pop();
            gotComma = true;
          }
          continue;
        }
      }
      first = false;
      if (Peek().kind == TokenKind::kIdentifier && Peek2().kind == TokenKind::kOperator && Peek2().text == "=") {
        Token name = Pop();
        Pop();
        Expr value = Parse(kMaxPrecedence);
        named.push_back(NamedArg{name.text, value.node});
        height = std::max(height, value.height);
      } else {
        const std::size_t before = Recovering() ? OffsetAhead() : 0;
        Expr value = MoveOn(Parse(kMaxPrecedence), before);
        if (!named.empty()) Report(value.begin, value.end, "positional argument after a named argument");
        positional.push_back(value.node);
        height = std::max(height, value.height);
      }
      gotComma = false;
      if (Peek().kind == TokenKind::kComma) {
        Pop();
        gotComma = true;
      }
    }
    auto* a = Make<Apply>(Extent{}, Fodder{});
    a->target = target.node;
    a->args = arena_.CopyAs<NodeRef>(positional);
    a->namedArgs = arena_.CopyCounted<NamedArg>(named);
    a->SetTrailingComma(gotComma);
    if (!closed) a->SetLeftOpen();
    Location end = closed ? close.end : OpenEnd();
    if (closed && Peek().kind == TokenKind::kTailStrict) {
      end = Pop().end;
      a->SetTailStrict(true);
    }
    a->SetExtent(Span(target.begin, end));
    return {a, target.begin, end, height + 1};
  }

  // One `for` or `if` of a comprehension.
  struct CompSpec {
    bool isFor = false;
    Token var;  // for
    Expr expr;  // the array of a for, the condition of an if
  };

  // After the first "for": the specs, up to and including the closing token
  // (`close`). Recovering, false when they did not parse: what was read of
  // them is then in `specs` (variables unset) and `close` may be unset.
  bool ParseCompSpecs(const Token& open, TokenKind end, std::vector<CompSpec>& specs, Token& close) {
    for (;;) {
      CompSpec spec;
      spec.isFor = true;
      if (!Expect(TokenKind::kIdentifier, "after for", &spec.var)) return SkipSpecs(open, end, specs, close);
      if (!Expect(TokenKind::kIn, "after the variable of for")) {
        specs.push_back(spec);
        return SkipSpecs(open, end, specs, close);
      }
      spec.expr = Parse(kMaxPrecedence);
      specs.push_back(spec);
      while (Peek().kind == TokenKind::kIf) {
        Pop();
        CompSpec cond;
        cond.expr = Parse(kMaxPrecedence);
        specs.push_back(cond);
      }
      if (Peek().kind == end) {
        close = Pop();
        return true;
      }
      if (Peek().kind != TokenKind::kFor) {
        ReportF(Peek(), "expected for, if or {} after a for clause but got {}", TokenKindName(end), Desc{Peek()});
        return SkipSpecs(open, end, specs, close);
      }
      Pop();
    }
  }
  bool SkipSpecs(const Token& open, TokenKind end, std::vector<CompSpec>& specs, Token& close) {
    while (Peek().kind != end && !LeftOpen()) {
      std::vector<const Node*> parts;
      int h = 0;
      do {
        ReadStray(parts, h);
      } while (!StrayEnds());
      for (const Node* n : parts) {
        CompSpec s;
        s.expr = {n, {}, {}, h};
        specs.push_back(s);
      }
    }
    if (Peek().kind == end) {
      close = Pop();
    } else {
      ReportLeftOpen(open, end);
    }
    return false;
  }
  // Recovering, a comprehension that did not parse: what was read of it.
  Expr BrokenComprehension(const Node* body, int height, const std::vector<CompSpec>& specs, Location begin) {
    std::vector<const Node*> parts;
    if (body != nullptr) parts.push_back(body);
    for (const CompSpec& s : specs) {
      if (s.expr.node != nullptr && !(s.expr.node->As<Unparsed>() && s.expr.node->As<Unparsed>()->parts.empty())) {
        parts.push_back(s.expr.node);
        height = std::max(height, s.expr.height);
      }
    }
    const Location end = prevEnd_ < begin ? begin : prevEnd_;
    return MakeUnparsed(parts, begin, end, height);
  }

  // flatMap(function(x) ..., xs) nested per for, innermost last; an if becomes
  // conditional(c, ..., []). Only the outermost call gets a range, [begin,
  // end), and only when `ranged`.
  Expr DesugarComprehension(const Node* body, int bodyHeight, const std::vector<CompSpec>& specs, Location begin,
                            Location end, bool ranged) {
    const Extent outer = ranged ? Span(begin, end) : Extent{};
    auto* wrapper = Make<Array>(Extent{}, Fodder{});
    wrapper->elements = arena_.CopyAs<NodeRef>(std::span<const Node* const>(&body, 1));
    const Node* inner = wrapper;
    int height = bodyHeight + 1;
    // Runs from the last clause to the first, wrapping what was built so far. For `[e for x in xs
    // if c for y in ys]` it makes flatMap over ys around [e], then the conditional on c, then
    // flatMap over xs. With all parts of height 1 the height goes from 2 for [e] to 5, 6 and 9.
    for (auto it = specs.rbegin(); it != specs.rend(); ++it) {
      if (!it->isFor) {
        auto* c = Make<Conditional>(Extent{}, Fodder{});
        c->cond = it->expr.node;
        c->thenBranch = inner;
        c->elseBranch = Make<Array>(Extent{}, Fodder{});
        inner = c;
        height = std::max(height, it->expr.height) + 1;
        continue;
      }
      Param p;
      p.name = it->var.text;
      p.extent = Span(it->var.begin, it->var.end);
      p.nameExtent = p.extent;
      p.nameFodder = it->var.fodder;
      auto* fn = Make<Function>(Extent{}, Fodder{});
      fn->params = arena_.Copy(std::span<const Param>(&p, 1));
      fn->body = inner;
      // The loop ends at the first clause, which ParseCompSpecs makes a `for`, so the call that
      // receives the range is also the node returned.
      bool outermost = std::next(it) == specs.rend();
      inner = StdCall("flatMap", outermost ? outer : Extent{}, {fn, it->expr.node});
      height = std::max(height + 1, it->expr.height) + 2;
    }
    CheckHeight(height, begin, end);
    return {inner, begin, end, height};
  }

  [[gnu::noinline]] Expr ParseArray(const Token& open) {
    OpenGuard guard(*this, open, TokenKind::kBracketR);
    auto* arr = Make<Array>(Extent{}, open.fodder);
    if (Peek().kind == TokenKind::kBracketR) {
      Token close = Pop();
      arr->SetExtent(Span(open.begin, close.end));
      arr->closeFodder = close.fodder;
      return {arr, open.begin, close.end, 1};
    }
    std::vector<const Node*> elements;
    int height = 1;
    bool gotComma = false;
    bool first = true;
    for (;;) {
      if (Peek().kind == TokenKind::kBracketR) {
        Token close = Pop();
        arr->SetExtent(Span(open.begin, close.end));
        arr->closeFodder = close.fodder;
        arr->SetTrailingComma(gotComma);
        arr->elements = arena_.CopyAs<NodeRef>(elements);
        return {arr, open.begin, close.end, height + 1};
      }
      if (Recovering() && LeftOpen()) {
        ReportLeftOpen(open, TokenKind::kBracketR);
        const Location end = OpenEnd();
        arr->SetExtent(Span(open.begin, end));
        arr->SetTrailingComma(gotComma);
        arr->elements = arena_.CopyAs<NodeRef>(elements);
        return {arr, open.begin, end, height + 1};
      }
      if (!first && !gotComma) {
        ReportF(Peek(), "expected \",\" before the next array element but got {}", Desc{Peek()});
        if (!ElementOnNewLine()) {
          Expr e = Absorb(Expr{elements.back(), {}, {}, height});
          elements.back() = e.node;
          height = std::max(height, e.height);
          if (Peek().kind == TokenKind::kComma) {
            Pop();
            gotComma = true;
          }
          continue;
        }
      }
      const std::size_t before = Recovering() ? OffsetAhead() : 0;
      Expr e = MoveOn(Parse(kMaxPrecedence), before);
      elements.push_back(e.node);
      height = std::max(height, e.height);
      gotComma = false;
      if (Peek().kind == TokenKind::kComma) {
        Pop();
        gotComma = true;
      }
      if (first && Peek().kind == TokenKind::kFor) {
        Pop();
        std::vector<CompSpec> specs;
        Token close;
        if (!ParseCompSpecs(open, TokenKind::kBracketR, specs, close)) {
          return BrokenComprehension(e.node, e.height, specs, open.begin);
        }
        return DesugarComprehension(e.node, e.height, specs, open.begin, close.end, true);
      }
      first = false;
    }
  }

  // A field name, a local, a field or an assertion body is "inside" the
  // object; an object there is nested and gets no "$" local of its own.
  struct BodyGuard {
    Parser& p;
    explicit BodyGuard(Parser& parser) : p(parser) { ++p.objectBodies_; }
    ~BodyGuard() { --p.objectBodies_; }
  };

  // The members of an object being parsed; kept off the recursion's frames.
  struct ObjectParts {
    std::vector<Bind> locals;
    std::vector<Field> fields;
    std::vector<const Node*> asserts;
    NameSet localNames;
    NameSet fieldNames;
    bool computedField = false;  // the single field of a comprehension must be [e]
    bool nested = false;
    bool gotComma = false;
    int height = 1;
    // Recovering: which list the member parsed last went to.
    enum class Last { kNone, kLocal, kField, kAssert } last = Last::kNone;
  };

  Expr ParseObject(const Token& open) {
    OpenGuard guard(*this, open, TokenKind::kBraceR, true);
    auto parts = std::make_unique<ObjectParts>();
    ObjectParts& o = *parts;
    o.nested = objectBodies_ > 0;
    bool first = true;
    bool closed = true;
    for (;;) {
      const Token& next = Peek();
      if (next.kind == TokenKind::kBraceR) {
        if (!Recovering() || !StrayBrace()) break;
        // Recovering: a brace more indented than this object's own closes
        // one whose opener is gone; it is read as no member.
        ReportF(next, "unexpected {} in an object", Desc{next});
        Pop();
        continue;
      }
      if (next.kind == TokenKind::kFor) return FinishComprehension(open, o);
      if (Recovering()) {
        const Ahead ahead = BeforeMember(o, first);
        if (ahead == Ahead::kLeftOpen) {
          ReportLeftOpen(open, TokenKind::kBraceR);
          closed = false;
          break;
        }
        if (ahead == Ahead::kTaken) continue;
      } else {
        CommaBefore(o, first, next);
      }
      first = false;
      MemberThenComma(o);
      if (Recovering()) open_.back().started = true;
    }
    Location end;
    Fodder closeFodder;
    if (closed) {
      Token close = Pop();
      end = close.end;
      closeFodder = close.fodder;
    } else {
      end = OpenEnd();
    }
    auto* obj = Make<Object>(Span(open.begin, end), open.fodder);
    if (!o.nested) o.locals.push_back(DollarLocal());
    obj->locals = arena_.CopyCounted<Bind>(o.locals);
    obj->fields = arena_.Copy(o.fields);
    obj->asserts = arena_.CopyCounted<NodeRef>(o.asserts);
    obj->closeFodder = closeFodder;
    obj->SetTrailingComma(o.gotComma);
    CheckHeight(o.height + 1, open.begin, end);
    return {obj, open.begin, end, o.height + 1};
  }

  // Recovering, before the member ahead in an object's loop: whether the
  // object goes on with it (its comma taken as missing when it is), was
  // left open there, or took what stood there (a ";" for its comma, or what
  // joins its last member) and looks again.
  enum class Ahead { kMember, kLeftOpen, kTaken };
  Ahead BeforeMember(ObjectParts& o, bool first) {
    const Token& next = Peek();
    if (LeftOpen()) return Ahead::kLeftOpen;
    if (first && AtLineStart(next)) open_.back().firstColumn = next.begin.column;
    if (!first && !o.gotComma && next.kind == TokenKind::kSemicolon) {
      // A ";" where the comma belongs (not one that ends a bind the object
      // is the value of: LeftOpen took that).
      ReportF(next, "expected \",\" before the next object member but got {}", Desc{next});
      Pop();
      o.gotComma = true;
      return Ahead::kTaken;
    }
    if (!first && !o.gotComma) {
      ReportF(next, "expected \",\" before the next object member but got {}", Desc{next});
      // A member ahead on the same line or a new one: the comma is missing;
      // anything else belongs to the member before.
      if (!MemberAhead() && !ElementOnNewLine()) {
        AbsorbIntoLastMember(o);
        if (Peek().kind == TokenKind::kComma) {
          Pop();
          o.gotComma = true;
        }
        return Ahead::kTaken;
      }
    }
    return Ahead::kMember;
  }

  // Recovering: what follows a bind's or a field's value where its separator
  // should stand joins that value (a function's body, for one written in
  // function form), in an Unparsed with what it was.
  void AbsorbIntoValue(NodeRef& value, bool functionForm, int height) {
    if (functionForm) {
      auto* fn = const_cast<Function*>(static_cast<const Function*>(value.get()));
      fn->body = Absorb(Expr{fn->body, {}, {}, height}).node;
    } else {
      value = Absorb(Expr{value, {}, {}, height}).node;
    }
  }

  // Recovering: what follows the last member where its comma should stand
  // joins that member, in an Unparsed with what it was.
  void AbsorbIntoLastMember(ObjectParts& o) {
    switch (o.last) {
      case ObjectParts::Last::kLocal:
        AbsorbIntoValue(o.locals.back().body, o.locals.back().functionForm, o.height);
        break;
      case ObjectParts::Last::kField:
        AbsorbIntoValue(o.fields.back().body, o.fields.back().method, o.height);
        break;
      case ObjectParts::Last::kAssert:
        o.asserts.back() = Absorb(Expr{o.asserts.back(), {}, {}, o.height}).node;
        break;
      case ObjectParts::Last::kNone:
        BrokenMember(o);
        break;
    }
    o.height = std::min(o.height + 1, kMaxTreeHeight);
  }
  // Recovering, at a "}" in a broken object: whether it begins a line more
  // indented than the line of the object's own "{" (where its closer stands
  // in text laid out as the formatter lays it).
  bool StrayBrace() {
    const Open& c = open_.back();
    const Token& t = Peek();
    return c.broken && AtLineStart(t) && Guessed(t, t.begin.column > c.indent);
  }

  // Recovering: a member that did not parse, as a field whose name is
  // unknown (so the object's fields are not all known) and whose body is
  // what could be read there.
  void BrokenMember(ObjectParts& o) {
    const Location begin = Peek().begin;
    Expr body = Absorb(Missing());
    Field f;
    auto* name = Make<Unparsed>(Span(begin, begin), Fodder{});
    f.name = name;
    f.body = body.node;
    f.extent = Span(begin, body.end);
    o.fields.push_back(f);
    o.computedField = true;
    o.last = ObjectParts::Last::kField;
    o.height = std::max(o.height, body.height + 1);
  }

  // Each member but the first of an object follows a comma.
  void CommaBefore(const ObjectParts& o, bool first, const Token& next) {
    if (!first && !o.gotComma) FailF(next, "expected \",\" before the next object member but got {}", Desc{next});
  }
  // One member of an object and the comma after it, if any.
  void MemberThenComma(ObjectParts& o) {
    ParseMember(o);
    // Cleared after the member, because a comma inside it says nothing about the one behind it.
    // What remains after the last member tells ParseObject whether a comma trails.
    o.gotComma = false;
    if (Peek().kind == TokenKind::kComma) {
      Pop();
      o.gotComma = true;
    }
  }

  [[gnu::noinline]] void ParseMember(ObjectParts& o) {
    const Token& next = Peek();
    switch (next.kind) {
      case TokenKind::kLocal: {
        Token kw = Pop();
        BodyGuard guard(*this);
        Bind b;
        if (ParseBind(o.localNames, kw.begin, o.height, "object local", b)) {
          b.localFodder = kw.fodder;
          o.locals.push_back(b);
          o.last = ObjectParts::Last::kLocal;
        } else {
          BrokenMember(o);
        }
        break;
      }
      case TokenKind::kAssert:
        o.asserts.push_back(ParseObjectAssert(o.height));
        o.last = ObjectParts::Last::kAssert;
        break;
      case TokenKind::kBracketL:
      case TokenKind::kIdentifier:
      case TokenKind::kStringDouble:
      case TokenKind::kStringSingle:
      case TokenKind::kVerbatimDouble:
      case TokenKind::kVerbatimSingle:
      case TokenKind::kTextBlock: {
        bool computed = false;
        o.fields.push_back(ParseField(o.fieldNames, o.height, computed));
        o.computedField = computed;
        o.last = ObjectParts::Last::kField;
        break;
      }
      case TokenKind::kComma:
        // Recovering: a comma too many is no member (the caller takes it
        // as the comma after none).
        ReportF(next, "unexpected {} in an object", Desc{next});
        break;
      default:
        ReportF(next, "unexpected {} in an object", Desc{next});
        BrokenMember(o);
    }
  }

  // assert c [: m] as conditional(c, true, error(m)).
  [[gnu::noinline]] const Node* ParseObjectAssert(int& height) {
    Token kw = Pop();
    BodyGuard guard(*this);
    Expr cond = Parse(kMaxPrecedence);
    const Node* msg = nullptr;
    Location end = cond.end;
    int h = cond.height;
    if (PeekOperator(":")) {
      Pop();
      Expr m = Parse(kMaxPrecedence);
      msg = m.node;
      end = m.end;
      h = std::max(h, m.height);
    }
    auto* t = Make<LiteralBoolean>(Extent{}, Fodder{});
    t->SetValue(true);
    auto* err = Make<ErrorExpr>(Extent{}, Fodder{});
    err->expr = msg != nullptr ? msg : MadeUpString("Object assertion failed.");
    auto* c = Make<Conditional>(Span(kw.begin, end), kw.fodder);
    c->cond = cond.node;
    c->thenBranch = t;
    c->elseBranch = err;
    // The message lies under the error and the conditional, hence two levels. The level of the
    // object itself is added by ParseObject.
    height = std::max(height, h + 2);
    return c;
  }

  // At "for" after the members of an object comprehension.
  [[gnu::noinline]] Expr FinishComprehension(const Token& open, ObjectParts& o) {
    Token forTok = Pop();
    bool valid = true;
    if (!o.asserts.empty()) {
      Report(forTok, "an object comprehension cannot have assertions");
      valid = false;
    } else if (o.fields.size() != 1) {
      Report(forTok, "an object comprehension must have exactly one field");
      valid = false;
    } else if (o.fields[0].visibility != Visibility::kInherit) {
      Report(forTok, "an object comprehension cannot have hidden or visible (:: or :::) fields");
      valid = false;
    } else if (!o.computedField) {
      Report(forTok, "the field of an object comprehension must have a computed name [e]");
      valid = false;
    }
    std::vector<CompSpec> specs;
    Token close;
    const bool parsed = ParseCompSpecs(open, TokenKind::kBraceR, specs, close);
    // A loop variable may share its name with an object local (the local
    // wins inside the field's body) or with another loop variable: the
    // language accepts both, so neither is a duplicate.
    auto* obj = Make<Object>(Extent{}, Fodder{});
    if (!o.nested) o.locals.push_back(DollarLocal());
    obj->locals = arena_.CopyCounted<Bind>(o.locals);
    obj->fields = arena_.Copy(o.fields);
    obj->closeFodder = close.fodder;
    obj->SetTrailingComma(o.gotComma);
    if (!valid || !parsed) {
      // Recovering: the object as written, and what was read of the specs.
      obj->asserts = arena_.CopyCounted<NodeRef>(o.asserts);
      return BrokenComprehension(obj, o.height + 1, specs, open.begin);
    }
    Extent whole = Span(open.begin, close.end);
    Expr inner = DesugarComprehension(obj, o.height + 1, specs, Location{}, Location{}, false);
    Apply* merge = StdCall("$objectFlatMerge", whole, {inner.node});
    SetOpeningFodder(merge, open.fodder);
    CheckHeight(inner.height + 2, open.begin, close.end);
    return {merge, open.begin, close.end, inner.height + 2};
  }

  Bind DollarLocal() {
    Bind b;
    b.name = "$";
    b.body = Make<Self>(Extent{}, Fodder{});
    return b;
  }

  Field ParseField(NameSet& literalNames, int& height, bool& computed) {
    Token start = Pop();
    Field f;
    f.nameFodder = start.fodder;
    computed = false;
    if (start.kind == TokenKind::kBracketL) {
      OpenGuard guard(*this, start, TokenKind::kBracketR);
      Expr name = Parse(kMaxPrecedence);
      if (!Recovering() || CloserFollows(start, TokenKind::kBracketR, "to close a computed field name", name)) {
        Expect(TokenKind::kBracketR, "to close a computed field name");
      }
      f.name = name.node;
      height = std::max(height, name.height + 1);
      computed = true;
    } else {
      if (start.kind == TokenKind::kIdentifier) {
        f.name = MadeUpString(start.text);
      } else {
        f.name = MakeString(Span(start.begin, start.end), start.fodder, StyleOf(start.kind), start.value);
      }
      std::string_view name = static_cast<const LiteralString*>(f.name.get())->value();
      if (!literalNames.Insert(name)) ReportF(start, "field {} is defined more than once", name);
    }
    BodyGuard guard(*this);
    int h = 0;
    Function* fn = ParseFunctionParams(h);
    f.method = fn != nullptr;
    const Token& op = Peek();
    std::string_view text = op.kind == TokenKind::kOperator ? op.text : std::string_view{};
    bool plus = false;
    if (!text.empty() && text[0] == '+') {
      plus = true;
      text.remove_prefix(1);
    }
    bool body = true;
    bool colon = true;
    if (text == ":") {
      f.visibility = Visibility::kInherit;
    } else if (text == "::") {
      f.visibility = Visibility::kHidden;
    } else if (text == ":::") {
      f.visibility = Visibility::kVisible;
    } else {
      colon = false;
    }
    if (colon) [[likely]] {
      f.plusSuper = plus;
      if (f.method && f.plusSuper) Report(op, "a method cannot use +:");
      Pop();
    } else {
      ReportF(op, "expected one of :, ::, :::, +:, +::, +::: after a field name but got {}", Desc{op});
      // Recovering: a value on the same line is taken as the field's.
      body = op.begin.line == prevEnd_.line && StartsExpression(op) && !NoOperandHere();
    }
    Expr value = body ? Parse(kMaxPrecedence) : Missing();
    h = std::max(h, value.height);
    if (fn != nullptr) {
      fn->body = value.node;
      f.body = fn;
      ++h;
    } else {
      f.body = value.node;
    }
    f.extent = Span(start.begin, value.end);
    height = std::max(height, h + 1);
    return f;
  }

  Arena& arena_;
  OpeningFodders& fodders_;
  const LineTable& lines_;
  std::string_view text_;
  Lexer lexer_;
  Token ahead_[2];
  int count_ = 0;
  int depth_ = 0;
  int objectBodies_ = 0;
  std::unordered_map<std::string_view, const LiteralString*> madeUp_;
  std::unordered_map<std::string_view, const Node*> stdFunctions_;
  // Recovery only (null, empty and unused in a strict parse).
  std::vector<SyntaxFailure>* errors_ = nullptr;
  std::size_t lastErrorAt_ = static_cast<std::size_t>(-1);
  Location prevEnd_{1, 1};  // the end of the last token taken
  std::vector<Open> open_;
  int objectsOpen_ = 0;
  std::vector<std::uint32_t> broken_;  // sorted: the brackets open where the strict parse failed
  std::vector<std::uint32_t> unwound_;  // strict: those a failure left
  bool failing_ = false;                 // strict: a failure is being thrown
  std::unique_ptr<Arena> scratch_;  // for the fodder of tokens read ahead
  std::vector<std::uint32_t>* guesses_ = nullptr;  // recovering: see Guessed
};

}  // namespace

const Node* ParseTree(SourceFile& source, Arena& arena, std::vector<int>* ownLineComments,
                      std::vector<SyntaxFailure>* errors, const SyntaxFailure* strict,
                      std::vector<std::uint32_t>* guesses) {
  Parser p(source, arena, ownLineComments, errors, strict, guesses);
  try {
    return p.File();
  } catch (SyntaxFailure& f) {
    f.open = std::move(p.Unwound());
    throw;
  }
}

FieldParse ParseFieldAt(SourceFile& source, Arena& arena, std::size_t offset, Location at, Fodder nameFodder,
                        std::span<const std::string_view> earlierNames, int depth, std::vector<int>* ownLineComments) {
  Parser p(source, arena, ownLineComments, offset, at, depth);
  try {
    return p.OneField(nameFodder, earlierNames);
  } catch (SyntaxFailure& f) {
    f.open = std::move(p.Unwound());
    throw;
  }
}

FieldParse ParseFieldRecovering(SourceFile& source, Arena& arena, std::size_t offset, Location at, Fodder nameFodder,
                                std::span<const std::string_view> earlierNames, int depth,
                                std::vector<int>* ownLineComments, std::span<const OpenAround> around,
                                const SyntaxFailure& strict, std::vector<SyntaxFailure>& errors,
                                std::vector<std::uint32_t>& guesses) {
  Parser p(source, arena, ownLineComments, offset, at, depth, around, strict, errors, guesses);
  return p.OneField(nameFodder, earlierNames);
}

GapParse ParseGapAt(SourceFile& source, Arena& arena, std::size_t offset, Location at, TokenKind opener,
                    std::size_t stop, std::span<const std::string_view> earlierNames, int depth,
                    std::vector<int>* ownLineComments) {
  Parser p(source, arena, ownLineComments, offset, at, depth);
  try {
    return p.Gap(opener, stop, earlierNames);
  } catch (SyntaxFailure& f) {
    f.open = std::move(p.Unwound());
    throw;
  }
}

GapParse ParseGapRecovering(SourceFile& source, Arena& arena, std::size_t offset, Location at, TokenKind opener,
                            std::size_t stop, std::span<const std::string_view> earlierNames, int depth,
                            std::vector<int>* ownLineComments, std::span<const OpenAround> around,
                            const SyntaxFailure& strict, std::vector<SyntaxFailure>& errors,
                            std::vector<std::uint32_t>& guesses) {
  Parser p(source, arena, ownLineComments, offset, at, depth, around, strict, errors, guesses);
  return p.Gap(opener, stop, earlierNames);
}

}  // namespace quorvex::syntax
