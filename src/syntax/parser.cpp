/*
 * Recursive descent with precedence climbing, which builds the core tree directly from tokens and
 * desugars on the way: comprehensions, slices, `%`, `in` and asserts become calls or conditionals.
 * Parse handles a keyword form itself or reads one operand and lets ParseInfix fold the operators
 * after it, recursing for each right side. Every step returns an Expr, whose begin, end and height
 * give the parent its range and its own height. Tokens pass through a two-slot lookahead shared by
 * all methods. An error is thrown as SyntaxFailure and ends the parse. The functions at the end
 * build a fresh Parser for a whole text, one field or a run of fields.
 */
#include "syntax/parser.hpp"

#include <algorithm>
#include <memory>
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

// Writes `out` and `precedence` only on a match, so ParseInfix fails at once on false. `in` is
// missing from the table because it arrives as a keyword token; ParseInfix gives it precedence 8
// itself, the same as the comparisons.
bool BinaryOperator(std::string_view op, BinaryOp& out, int& precedence) {
  struct Entry {
    std::string_view text;
    BinaryOp op;
    int precedence;
  };
  static constexpr Entry kTable[] = {
      {"*", BinaryOp::kMult, 5},       {"/", BinaryOp::kDiv, 5},          {"%", BinaryOp::kPercent, 5},
      {"+", BinaryOp::kPlus, 6},       {"-", BinaryOp::kMinus, 6},        {"<<", BinaryOp::kShiftL, 7},
      {">>", BinaryOp::kShiftR, 7},    {">", BinaryOp::kGreater, 8},      {">=", BinaryOp::kGreaterEq, 8},
      {"<", BinaryOp::kLess, 8},       {"<=", BinaryOp::kLessEq, 8},      {"==", BinaryOp::kEqual, 9},
      {"!=", BinaryOp::kNotEqual, 9},  {"&", BinaryOp::kBitAnd, 10},      {"^", BinaryOp::kBitXor, 11},
      {"|", BinaryOp::kBitOr, 12},     {"&&", BinaryOp::kAnd, 13},        {"||", BinaryOp::kOr, 14},
  };
  for (const Entry& e : kTable) {
    if (e.text == op) {
      out = e.op;
      precedence = e.precedence;
      return true;
    }
  }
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

class Parser {
 public:
  Parser(SourceFile& source, Arena& arena, std::vector<int>* ownLineComments)
      : arena_(arena), fodders_(source.fodders), lines_(source.lines), text_(*source.text), lexer_(*source.text, arena) {
    lexer_.RecordOwnLineComments(ownLineComments);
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

  // With the widest limit Parse stops only at a token that cannot continue an expression, so
  // whatever is left before the end of the file is an error. For `1 2` ParseInfix returns at the
  // second number, and the message names "number 2".
  const Node* File() {
    Expr e = Parse(kMaxPrecedence);
    if (Peek().kind != TokenKind::kEndOfFile) {
      FailF(Peek(), "unexpected {} after the end of the expression", Desc{Peek()});
    }
    return e.node;
  }

  // Parses a single field and reports the token after it without consuming it, so the caller can
  // see where the field ended and what follows. The height starts at 1 like ObjectParts::height,
  // so the result is what an object holding just this field would have before counting itself.
  FieldParse OneField(Fodder nameFodder, std::span<const std::string_view> earlierNames) {
    // The fodder before the name lies before the start: it is the caller's.
    Peek();
    // Peek has put the name token in slot 0, so the Pop in ParseField returns it with the caller's
    // fodder in place of what the lexer attached.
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
    return out;
  }

  // The loop of ParseObject from a `,` or `{` to the token at `stop`.
  GapParse Gap(TokenKind opener, std::size_t stop, std::span<const std::string_view> earlierNames) {
    // Only the path that lands exactly on `stop` sets `reached`; each early return hands back the
    // result as it was constructed. A syntax error in a member is still thrown.
    GapParse out;
    if (Pop().kind != opener) return out;
    auto parts = std::make_unique<ObjectParts>();
    ObjectParts& o = *parts;
    o.fieldNames = NameSet(earlierNames);
    o.nested = true;
    // The opener restores the state ParseObject would have at this place: after `,` a comma has
    // been seen, after `{` the next member is the first. Either one satisfies CommaBefore for the
    // first token read.
    o.gotComma = opener == TokenKind::kComma;
    bool first = opener == TokenKind::kBraceL;
    for (;;) {
      const Token& next = Peek();
      const std::size_t at = lines_.Offset(next.begin);
      if (at == stop) break;
      // Tested before CommaBefore, since neither `}` nor `for` needs a comma in front of it and
      // must not be reported as a missing one.
      if (next.kind == TokenKind::kBraceR || next.kind == TokenKind::kFor) return out;
      CommaBefore(o, first, next);
      // A token past `stop` means that the members read have run over it, so the old boundary no
      // longer holds. A local or an assert is not read here at all, because the result carries
      // nothing but fields. Both cases give up without an error.
      if (at > stop || next.kind == TokenKind::kLocal || next.kind == TokenKind::kAssert) return out;
      first = false;
      MemberThenComma(o);
    }
    const Token& next = Peek();
    // The token at `stop` starts the member that follows the gap, so it needs a comma before it
    // just like those inside. The loop broke off before making that test.
    CommaBefore(o, first, next);
    out.reached = true;
    out.fields = std::move(o.fields);
    out.computed = o.computedField;
    out.height = o.height;
    out.next = next;
    return out;
  }

 private:
  // ---- tokens ----
  const Token& Peek() {
    // The reference is to slot 0, which the next Pop overwrites. A caller that needs the token
    // after that must copy it, or read what it needs first, as ParseInfix does.
    if (count_ == 0) Fill();
    return ahead_[0];
  }
  // May read a second token ahead but leaves slot 0 as it is, so a reference from Peek stays good.
  // ParseCall needs it to tell `f(x=1)` from `f(x)`.
  const Token& Peek2() {
    while (count_ < 2) Fill();
    return ahead_[1];
  }
  Token Pop() {
    if (count_ == 0) Fill();
    Token t = ahead_[0];
    // Moves slot 1 down even when it holds nothing current, since count_ alone says which slots
    // are live. From 2 the second token becomes the next one; from 1 the count drops to 0 and the
    // next Fill overwrites slot 0.
    ahead_[0] = ahead_[1];
    --count_;
    return t;
  }
  // Needs count_ below 2, or it would write past ahead_. Peek and Pop call it only at 0, and Peek2
  // only while fewer than two tokens are held.
  void Fill() { ahead_[count_++] = lexer_.Next(); }

  [[noreturn]] void Fail(Location begin, Location end, std::string message) {
    throw SyntaxFailure{begin, end, std::move(message)};
  }
  [[noreturn]] void Fail(const Token& t, std::string message) { Fail(t.begin, t.end, std::move(message)); }
  // The message is formatted here, out of the caller's frame.
  template <typename... Args>
  [[noreturn, gnu::noinline, gnu::cold]] void FailF(Location begin, Location end, fmt::format_string<const Args&...> f,
                                                   const Args&... args) {
    Fail(begin, end, fmt::format(f, args...));
  }
  template <typename... Args>
  [[noreturn, gnu::noinline, gnu::cold]] void FailF(const Token& t, fmt::format_string<const Args&...> f,
                                                   const Args&... args) {
    Fail(t.begin, t.end, fmt::format(f, args...));
  }

  // Consumes the token even when it is the wrong one, which does no harm because the failure ends
  // the parse. `while_` completes the sentence of the message, as in "expected ... to close "("
  // but got end of file".
  Token Expect(TokenKind kind, std::string_view while_) {
    Token t = Pop();
    if (t.kind != kind) {
      FailF(t, "expected {} {} but got {}", TokenKindName(kind), while_, Desc{t});
    }
    return t;
  }
  // Compares the whole operator, so `::` does not match ":". Where both are allowed, as in a
  // slice, the caller has to ask for each.
  bool PeekOperator(std::string_view op) {
    const Token& t = Peek();
    return t.kind == TokenKind::kOperator && t.text == op;
  }

  // ---- node helpers ----
  template <typename T, typename... Args>
  T* Make(Extent extent, Fodder fodder, Args&&... args) {
    // Callers pass an empty Extent for a node that has no text of its own, and also for one whose
    // end is not known yet. The second kind must get its range through SetExtent once its last
    // token has been read.
    T* n = arena_.New<T>(std::forward<Args>(args)...);
    n->SetExtent(extent);
    SetOpeningFodder(n, fodder);
    return n;
  }
  // A string literal: its value read from the text between its quotes when
  // it is exactly that, else kept decoded right after the node.
  LiteralString* MakeString(Extent extent, Fodder fodder, StringStyle style, std::string_view value) {
    const Extent inner = LiteralString::BetweenQuotes(style, extent);
    // An escape makes the two differ: the source of `"a\nb"` has four characters between the
    // quotes where the value has three, so the value is kept decoded. A plain `"ab"` matches and
    // needs no copy. The range tests come first because substr throws when its start lies past the
    // end of the text.
    const bool inText = inner.IsSet() && inner.end <= text_.size() && text_.substr(inner.begin, inner.end - inner.begin) == value;
    void* at = arena_.Allocate(inText ? sizeof(LiteralString) : LiteralString::kBytesKept, alignof(LiteralString));
    auto* s = LiteralString::Place(at, style, inText, value);
    s->SetExtent(extent);
    SetOpeningFodder(s, fodder);
    return s;
  }
  // The table and the node's flag together: the flag says whether to look.
  void SetOpeningFodder(Node* n, Fodder fodder) {
    // May be called again for a node made without fodder, as FinishComprehension does. Replacing
    // fodder by an empty one would not work: the flag would be cleared, but the table ignores
    // empty fodder and would keep the old entry.
    n->hasOpeningFodder = !fodder.empty();
    fodders_.Set(n, fodder);
  }
  // Needed besides the nesting limit because a chain such as `a.b.c.d` is folded in the loop of
  // ParseInfix: each link makes the tree one level higher without another nested Parse. A height
  // equal to the limit still passes.
  void CheckHeight(int height, Location begin, Location end) {
    if (height > kMaxTreeHeight) Fail(begin, end, std::string(kNestedTooDeeply));
  }
  // One node per name: made-up strings have no range, so nothing tells two
  // of the same value apart, and field and index names repeat throughout a
  // document (about a quarter of a configuration's nodes otherwise).
  const LiteralString* MadeUpString(std::string_view value) {
    // Enters the name with a null node and fills it in below, so one lookup serves both cases. The
    // key is a view of the caller's characters, so these must outlive the parser, as the source
    // text and the string constants passed here do.
    const auto [it, added] = madeUp_.try_emplace(value, nullptr);
    if (!added) return it->second;
    auto* s = MakeString(Extent{}, Fodder{}, StringStyle::kMadeUp, value);
    it->second = s;
    return s;
  }
  // index(var $std, "name"): made up and without a range too, so one per
  // name (every comprehension and `%` would otherwise add two nodes).
  const Node* StdFunction(std::string_view name) {
    // `it` is still good when it is assigned below, since MadeUpString adds to the other map and
    // not to this one.
    const auto [it, added] = stdFunctions_.try_emplace(name, nullptr);
    if (!added) return it->second;
    auto* v = Make<Var>(Extent{}, Fodder{});
    // An ordinary Var gets nothing but its range in ParseTerminal. This one has no range, so it
    // has to be marked to say what it refers to.
    v->SetMadeUpStd();
    auto* idx = Make<Index>(Extent{}, Fodder{});
    idx->target = v;
    idx->index = MadeUpString(name);
    it->second = idx;
    return idx;
  }
  // The target node is shared by all calls of the same name within a parse, so it must not be
  // changed through one of them. The arguments are copied into the arena, because the initializer
  // list ends with the caller's statement.
  Apply* StdCall(std::string_view name, Extent extent, std::initializer_list<const Node*> args) {
    auto* a = Make<Apply>(extent, Fodder{});
    a->target = StdFunction(name);
    a->args = arena_.CopyAs<NodeRef>(std::span<const Node* const>(args.begin(), args.size()));
    return a;
  }
  Extent Span(Location b, Location e) const { return Extent{lines_.Offset(b), lines_.Offset(e)}; }

  struct DepthGuard {
    Parser& p;
    explicit DepthGuard(Parser& parser) : p(parser) {
      // When this throws, the guard's destructor does not run and depth_ stays one too high. That
      // has no effect, since the failure ends the parse and the count is not used again.
      if (++p.depth_ > kMaxNestingDepth) {
        const Token& t = p.Peek();
        p.Fail(t, std::string(kNestedTooDeeply));
      }
    }
    ~DepthGuard() { --p.depth_; }
  };

  // ---- expressions ----
  Expr Parse(int maxPrecedence) {
    // All recursion in the grammar comes back through Parse, objects, arrays and arguments
    // included, so counting here bounds the depth of the call stack.
    DepthGuard guard(*this);
    // The keyword forms ignore `maxPrecedence` and skip ParseInfix. Their last part is parsed with
    // the widest limit, so it has taken every operator to its right already: in `1 + if c then a
    // else b + 2` the else branch is `b + 2`.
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

  // Parameters after "(", up to and including ")".
  std::span<const Param> ParseParams(bool& trailingComma, Fodder& closeFodder, int& height) {
    // An empty list and a comma after the last parameter are both accepted, but a leading comma
    // fails as a parameter name. gotComma is cleared after each parameter and set again by its
    // comma, so at `)` it says whether a comma trailed.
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
      if (!first && !gotComma) FailF(Peek(), "expected \",\" before the next parameter but got {}", Desc{Peek()});
      first = false;
      Token name = Pop();
      if (name.kind != TokenKind::kIdentifier) {
        FailF(name, "expected a parameter name but got {}", Desc{name});
      }
      if (!names.Insert(name.text)) {
        FailF(name, "parameter {} appears more than once", name.text);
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
        // The range grows to take in the default value, while nameExtent stays on the name alone.
        // The end comes from the Expr and so includes closing parentheses, which the value's own
        // node does not cover.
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
    Token open = Pop();
    if (open.kind != TokenKind::kParenL) FailF(open, "expected \"(\" after function but got {}", Desc{open});
    // Made before its parameters so that ParseParams can write the fodder of `)` straight into the
    // node.
    auto* f = Make<Function>(Extent{}, kw.fodder);
    int height = 0;
    f->parenLeftFodder = open.fodder;
    bool trailingComma = false;
    f->params = ParseParams(trailingComma, f->parenRightFodder, height);
    f->SetTrailingComma(trailingComma);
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
    // Parsed as a full expression so that `import "a" + "b"` is read whole and refused as a
    // computed path, not cut off after the first string.
    Expr path = Parse(kMaxPrecedence);
    const auto* lit = path.node->As<LiteralString>();
    // Parentheses leave no node but widen the Expr, so comparing ranges finds them. In `import
    // ("a")` the path covers bytes 7 to 12 of the text and the literal 8 to 11, so it is refused
    // although the node is a string.
    bool plain = lit != nullptr && lit->extent() == Span(path.begin, path.end);
    if (!plain) FailF(path.begin, path.end, "{} needs a literal string, not a computed path", kw.text);
    if (lit->style() == StringStyle::kBlock) FailF(path.begin, path.end, "{} cannot take a text block", kw.text);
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
    fn->params = ParseParams(trailingComma, fn->parenRightFodder, height);
    fn->SetTrailingComma(trailingComma);
    return fn;
  }

  // One bind of a local: `x = e` or `f(params) = e`.
  Bind ParseBind(NameSet& names, Location rangeBegin, int& height, std::string_view what) {
    Token name = Expect(TokenKind::kIdentifier, fmt::format("as the name of a {}", what));
    // The set belongs to the caller and covers all binds of one local or one object, so a repeat
    // is found across separate calls.
    if (!names.Insert(name.text)) {
      FailF(name, "{} {} is bound more than once", what, name.text);
    }
    Bind b;
    b.name = name.text;
    b.nameFodder = name.fodder;
    b.nameExtent = Span(name.begin, name.end);
    int h = 0;
    Function* fn = ParseFunctionParams(h);
    b.functionForm = fn != nullptr;
    if (!PeekOperator("=")) FailF(Peek(), "expected \"=\" after {} but got {}", name.text, Desc{Peek()});
    Pop();
    Expr body = Parse(kMaxPrecedence);
    h = std::max(h, body.height);
    if (fn != nullptr) {
      fn->body = body.node;
      b.body = fn;
      // A function node sits between the bind and its body, hence one more level. For `f(x) = x`
      // the body has height 1, h becomes 2 and the bind reports 3.
      ++h;
    } else {
      b.body = body.node;
    }
    b.extent = Span(rangeBegin.line == 0 ? name.begin : rangeBegin, body.end);
    height = std::max(height, h + 1);
    return b;
  }

  Expr ParseLocal() {
    Token kw = Pop();
    std::vector<Bind> binds;
    NameSet names;
    int height = 0;
    for (;;) {
      binds.push_back(ParseBind(names, Location{}, height, "local variable"));
      // Either delimiter is consumed here. After a comma ParseBind insists on a name, so a
      // trailing comma before `;` is an error, unlike in parameter lists, arrays and objects.
      Token delim = Pop();
      if (delim.kind == TokenKind::kSemicolon) break;
      if (delim.kind != TokenKind::kComma) FailF(delim, "expected \",\" or \";\" after a local bind but got {}", Desc{delim});
    }
    Expr body = Parse(kMaxPrecedence);
    auto* n = Make<Local>(Span(kw.begin, body.end), kw.fodder);
    n->binds = arena_.Copy(binds);
    n->body = body.node;
    height = std::max(height, body.height) + 1;
    CheckHeight(height, kw.begin, body.end);
    return {n, kw.begin, body.end, height};
  }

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

  [[gnu::noinline]] Expr ParseParens(const Token& open) {
    Expr inner = Parse(kMaxPrecedence);
    Token close = Expect(TokenKind::kParenR, "to close \"(\"");
    // Returns the inner node itself with a wider begin and end. A parent built on it, such as the
    // sum in `(a) + b`, then starts at the parenthesis, while the node for a keeps its own
    // narrower range.
    return {inner.node, open.begin, close.end, inner.height};
  }

  // `super` has no value of its own here: it must be followed by `.name` or `[e]`, which go into
  // the same node. In `x in super` ParseIn takes the token before it can get this far.
  [[gnu::noinline]] Expr ParseSuper(const Token& t) {
    Token next = Pop();
    auto* s = Make<SuperIndex>(Extent{}, t.fodder);
    int height = 2;
    Location end;
    if (next.kind == TokenKind::kDot) {
      Token id = Expect(TokenKind::kIdentifier, "after \"super.\"");
      s->index = MadeUpString(id.text);
      end = id.end;
    } else if (next.kind == TokenKind::kBracketL) {
      Expr idx = Parse(kMaxPrecedence);
      Token close = Expect(TokenKind::kBracketR, "to close \"super[\"");
      s->index = idx.node;
      end = close.end;
      height = idx.height + 1;
    } else {
      FailF(next, "expected \".\" or \"[\" after super but got {}", Desc{next});
    }
    s->SetExtent(Span(t.begin, end));
    return {s, t.begin, end, height};
  }

  // Folds operators into `lhs` from left to right. The right side is parsed with the operator's
  // own number as the limit, and an equal number ends it. In `a - b - c` the second `-` (6) is not
  // below 6, so the result is (a - b) - c; in `a - b * c` the `*` (5) is, so it joins the right
  // side.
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
            FailF(next, "\"{}\" is not a binary operator", next.text);
          }
          break;
        case TokenKind::kDot:
        case TokenKind::kBracketL:
        case TokenKind::kParenL:
        case TokenKind::kBraceL:
          precedence = kApplyPrecedence;
          break;
        default:
          return lhs;
      }
      if (precedence >= maxPrecedence) return lhs;
      // Pop overwrites the slot `next` refers to, so the operator and its precedence were read out
      // above. From here on only the copy in `op` may be used.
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
    }
  }

  [[gnu::noinline]] Expr ParseDot(const Expr& lhs, const Token& op) {
    Token id = Expect(TokenKind::kIdentifier, "after \".\"");
    auto* n = Make<Index>(Span(lhs.begin, id.end), Fodder{});
    n->target = lhs.node;
    // The same kind of node as `a["b"]`, except that the name is a shared made-up string without a
    // range. The range of the whole access starts at lhs.begin and so includes a parenthesis
    // before the target.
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
    if (Peek().kind == TokenKind::kBracketR) Fail(Peek(), "expected an index or a slice before \"]\"");
    // Begin, end and step, null where the text leaves one out. The lexer hands over `::` as a
    // single operator, so it has to be treated apart from two separate colons. `a[1::2]` fills
    // parts 0 and 2 in the first branch; `a[:2]` goes through the second and fills part 1 alone.
    const Node* parts[3] = {nullptr, nullptr, nullptr};
    int height = target.height;
    bool slice = false;
    auto part = [&](int i) {
      Expr e = Parse(kMaxPrecedence);
      parts[i] = e.node;
      height = std::max(height, e.height);
    };
    if (!PeekOperator(":") && !PeekOperator("::")) part(0);
    if (PeekOperator("::")) {
      slice = true;
      Pop();
      if (Peek().kind != TokenKind::kBracketR) part(2);
    } else if (Peek().kind != TokenKind::kBracketR) {
      slice = true;
      Token delim = Pop();
      if (!(delim.kind == TokenKind::kOperator && delim.text == ":")) {
        FailF(delim, "expected \":\" or \"]\" in an index but got {}", Desc{delim});
      }
      // A second colon here means the end was left out, as in `a[1: :2]` with a space between the
      // colons. It is left for the step below.
      if (!PeekOperator(":") && Peek().kind != TokenKind::kBracketR) part(1);
      if (Peek().kind != TokenKind::kBracketR) {
        Token delim2 = Pop();
        if (!(delim2.kind == TokenKind::kOperator && delim2.text == ":")) {
          FailF(delim2, "expected \":\" or \"]\" in a slice but got {}", Desc{delim2});
        }
        if (Peek().kind != TokenKind::kBracketR) part(2);
      }
    }
    Token close = Expect(TokenKind::kBracketR, "to close the index");
    Extent r = Span(target.begin, close.end);
    if (!slice) {
      auto* n = Make<Index>(r, Fodder{});
      n->target = target.node;
      n->index = parts[0];
      return {n, target.begin, close.end, height + 1};
    }
    // Parts left out are passed as null literals, so the call always has four arguments: `a[1:]`
    // becomes slice(a, 1, null, null).
    for (auto& p : parts) {
      if (p == nullptr) p = Make<LiteralNull>(Extent{}, Fodder{});
    }
    const Node* n = StdCall("slice", r, {target.node, parts[0], parts[1], parts[2]});
    return {n, target.begin, close.end, height + 1};
  }

  // After "(": the arguments of a call, then an optional tailstrict.
  Expr ParseCall(const Expr& target, const Token& open) {
    std::vector<const Node*> positional;
    std::vector<NamedArg> named;
    int height = target.height;
    bool gotComma = false;
    bool first = true;
    Token close;
    for (;;) {
      if (Peek().kind == TokenKind::kParenR) {
        close = Pop();
        break;
      }
      if (!first && !gotComma) FailF(Peek(), "expected \",\" before the next argument but got {}", Desc{Peek()});
      first = false;
      // Two tokens are needed to spot a named argument. `==` is an operator with other text, so
      // `f(x == 1)` goes to the other branch as a positional argument.
      if (Peek().kind == TokenKind::kIdentifier && Peek2().kind == TokenKind::kOperator && Peek2().text == "=") {
        Token name = Pop();
        Pop();
        Expr value = Parse(kMaxPrecedence);
        named.push_back(NamedArg{name.text, value.node});
        height = std::max(height, value.height);
      } else {
        Expr value = Parse(kMaxPrecedence);
        // Tested after the argument has been parsed, so that the message can point at all of it
        // and not just at its first token.
        if (!named.empty()) Fail(value.begin, value.end, "positional argument after a named argument");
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
    // False for an empty list, and otherwise true just when a comma stood before `)`.
    a->SetTrailingComma(gotComma);
    Location end = close.end;
    // The keyword belongs to the call, so the range is stretched to its end. This is why the range
    // is set last.
    if (Peek().kind == TokenKind::kTailStrict) {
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

  // After the first "for": the specs, up to and including the closing token.
  Token ParseCompSpecs(TokenKind end, std::vector<CompSpec>& specs) {
    // Stores the clauses in the order of the text, with each `if` after the `for` it belongs to,
    // and the first entry is always a `for`. The caller has consumed that first keyword; later
    // ones are consumed here. The expressions end by themselves at `for` and `if`, since
    // ParseInfix returns at tokens that are not operators.
    for (;;) {
      CompSpec spec;
      spec.isFor = true;
      spec.var = Expect(TokenKind::kIdentifier, "after for");
      Expect(TokenKind::kIn, "after the variable of for");
      spec.expr = Parse(kMaxPrecedence);
      specs.push_back(spec);
      Token next = Pop();
      while (next.kind == TokenKind::kIf) {
        CompSpec cond;
        cond.expr = Parse(kMaxPrecedence);
        specs.push_back(cond);
        next = Pop();
      }
      if (next.kind == end) return next;
      if (next.kind != TokenKind::kFor) {
        FailF(next, "expected for, if or {} after a for clause but got {}", TokenKindName(end), Desc{next});
      }
    }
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

  Expr ParseArray(const Token& open) {
    auto* arr = Make<Array>(Extent{}, open.fodder);
    if (Peek().kind == TokenKind::kBracketR) {
      Token close = Pop();
      arr->SetExtent(Span(open.begin, close.end));
      arr->closeFodder = close.fodder;
      return {arr, open.begin, close.end, 1};
    }
    // Whether this is a list or a comprehension shows only after the first element, at a `for`. A
    // comma before the `for` is allowed, so `[x, for x in xs]` is a comprehension as well.
    Expr first = Parse(kMaxPrecedence);
    bool gotComma = false;
    if (Peek().kind == TokenKind::kComma) {
      Pop();
      gotComma = true;
    }
    if (Peek().kind == TokenKind::kFor) {
      Pop();
      std::vector<CompSpec> specs;
      Token close = ParseCompSpecs(TokenKind::kBracketR, specs);
      return DesugarComprehension(first.node, first.height, specs, open.begin, close.end, true);
    }
    std::vector<const Node*> elements{first.node};
    int height = first.height;
    for (;;) {
      if (Peek().kind == TokenKind::kBracketR) {
        Token close = Pop();
        arr->SetExtent(Span(open.begin, close.end));
        arr->closeFodder = close.fodder;
        arr->SetTrailingComma(gotComma);
        arr->elements = arena_.CopyAs<NodeRef>(elements);
        return {arr, open.begin, close.end, height + 1};
      }
      // On the first round gotComma still speaks of the comma after the first element, so `[1 2]`
      // fails here and `[1,]` closes above with a trailing comma.
      if (!gotComma) FailF(Peek(), "expected \",\" before the next array element but got {}", Desc{Peek()});
      Expr e = Parse(kMaxPrecedence);
      elements.push_back(e.node);
      height = std::max(height, e.height);
      gotComma = false;
      if (Peek().kind == TokenKind::kComma) {
        Pop();
        gotComma = true;
      }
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
    // ParseField sets it anew for each field, so it describes the last one read.
    // FinishComprehension looks at it only after making sure there is exactly one field.
    bool computedField = false;  // the single field of a comprehension must be [e]
    bool nested = false;
    bool gotComma = false;
    int height = 1;
  };

  Expr ParseObject(const Token& open) {
    // On the heap, so that an object nested in another costs little stack: these containers would
    // otherwise sit in every ParseObject frame of the recursion.
    auto parts = std::make_unique<ObjectParts>();
    ObjectParts& o = *parts;
    // Objects met in the body of a field, an object local or an assertion of another object are
    // nested; an object with none around it gets the `$` local.
    o.nested = objectBodies_ > 0;
    bool first = true;
    for (;;) {
      const Token& next = Peek();
      if (next.kind == TokenKind::kBraceR) break;
      // Tested before the comma, so a comprehension may have one before its `for` or not.
      if (next.kind == TokenKind::kFor) return FinishComprehension(open, o);
      CommaBefore(o, first, next);
      first = false;
      MemberThenComma(o);
    }
    Token close = Pop();
    auto* obj = Make<Object>(Span(open.begin, close.end), open.fodder);
    // `$` is bound to self as a local of the outermost object. Objects further in find it like any
    // other enclosing local, which is why ParseTerminal can treat `$` as an ordinary variable. It
    // cannot clash with a written local, whose name must be an identifier token.
    if (!o.nested) o.locals.push_back(DollarLocal());
    obj->locals = arena_.CopyCounted<Bind>(o.locals);
    obj->fields = arena_.Copy(o.fields);
    obj->asserts = arena_.CopyCounted<NodeRef>(o.asserts);
    obj->closeFodder = close.fodder;
    obj->SetTrailingComma(o.gotComma);
    CheckHeight(o.height + 1, open.begin, close.end);
    return {obj, open.begin, close.end, o.height + 1};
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
        o.locals.push_back(ParseBind(o.localNames, kw.begin, o.height, "object local"));
        // Set after ParseBind has returned, because the bind knows its name's fodder but not that
        // of the keyword, which was popped here.
        o.locals.back().localFodder = kw.fodder;
        break;
      }
      case TokenKind::kAssert:
        o.asserts.push_back(ParseObjectAssert(o.height));
        break;
      case TokenKind::kBracketL:
      case TokenKind::kIdentifier:
      case TokenKind::kStringDouble:
      case TokenKind::kStringSingle:
      case TokenKind::kVerbatimDouble:
      case TokenKind::kVerbatimSingle:
      case TokenKind::kTextBlock:
        o.fields.push_back(ParseField(o.fieldNames, o.height, o.computedField));
        break;
      default:
        FailF(next, "unexpected {} in an object", Desc{next});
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
    if (!o.asserts.empty()) Fail(forTok, "an object comprehension cannot have assertions");
    // This test must stay ahead of the next one, which reads the first field and needs it to
    // exist.
    if (o.fields.size() != 1) Fail(forTok, "an object comprehension must have exactly one field");
    if (o.fields[0].visibility != Visibility::kInherit) {
      Fail(forTok, "an object comprehension cannot have hidden or visible (:: or :::) fields");
    }
    if (!o.computedField) Fail(forTok, "the field of an object comprehension must have a computed name [e]");
    std::vector<CompSpec> specs;
    Token close = ParseCompSpecs(TokenKind::kBraceR, specs);
    // A loop variable may share its name with an object local (the local
    // wins inside the field's body) or with another loop variable: the
    // language accepts both, so neither is a duplicate.
    auto* obj = Make<Object>(Extent{}, Fodder{});
    if (!o.nested) o.locals.push_back(DollarLocal());
    obj->locals = arena_.CopyCounted<Bind>(o.locals);
    obj->fields = arena_.Copy(o.fields);
    obj->closeFodder = close.fodder;
    // In a comprehension this is the comma between the field and `for`, not one before the closing
    // brace.
    obj->SetTrailingComma(o.gotComma);
    Extent whole = Span(open.begin, close.end);
    // The object becomes the body of the loops, which give an array of one-field objects that the
    // call below merges. `{[k]: 1 for k in ks}` turns into $objectFlatMerge(flatMap(function(k)
    // [{[k]: 1}], ks)). Its heights are 3 for the object, 7 after the loop and 9 for the merge.
    Expr inner = DesugarComprehension(obj, o.height + 1, specs, Location{}, Location{}, false);
    Apply* merge = StdCall("$objectFlatMerge", whole, {inner.node});
    // The merge call is the node that carries the range of the braces, so the fodder before `{`
    // goes to it. The inner object has neither range nor opening fodder.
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

  // Reads a name, optional parameters, the visibility operator and the body. It raises `height`
  // without ever lowering it, but overwrites `computed`, so a caller can pass the same pair for
  // one field after another.
  Field ParseField(NameSet& literalNames, int& height, bool& computed) {
    Token start = Pop();
    Field f;
    f.nameFodder = start.fodder;
    computed = false;
    if (start.kind == TokenKind::kBracketL) {
      Expr name = Parse(kMaxPrecedence);
      Expect(TokenKind::kBracketR, "to close a computed field name");
      f.name = name.node;
      height = std::max(height, name.height + 1);
      computed = true;
    } else {
      if (start.kind == TokenKind::kIdentifier) {
        f.name = MadeUpString(start.text);
      } else {
        // A quoted name gets a node of its own with a range, unlike an identifier, whose made-up
        // node is shared by every use of that name.
        f.name = MakeString(Span(start.begin, start.end), start.fodder, StyleOf(start.kind), start.value);
      }
      std::string_view name = static_cast<const LiteralString*>(f.name.get())->value();
      // Compares decoded values, so `{a: 1, "a": 2}` is refused as a repeat. Computed names are
      // not entered, since their values are not known while parsing.
      if (!literalNames.Insert(name)) FailF(start, "field {} is defined more than once", name);
    }
    // Starts after the name, so an object inside a computed name does not count as nested in this
    // one, while objects in the parameter defaults and in the body do.
    BodyGuard guard(*this);
    int h = 0;
    Function* fn = ParseFunctionParams(h);
    f.method = fn != nullptr;
    Token op = Pop();
    std::string_view text = op.kind == TokenKind::kOperator ? op.text : std::string_view{};
    // Strips the plus and leaves the plain visibility: `+::` gives plusSuper and "::". A token
    // that is no operator leaves the text empty, as does a lone `+` once stripped, and both end in
    // the failure below.
    if (!text.empty() && text[0] == '+') {
      f.plusSuper = true;
      text.remove_prefix(1);
    }
    if (text == ":") f.visibility = Visibility::kInherit;
    else if (text == "::") f.visibility = Visibility::kHidden;
    else if (text == ":::") f.visibility = Visibility::kVisible;
    else FailF(op, "expected one of :, ::, :::, +:, +::, +::: after a field name but got {}", Desc{op});
    if (f.method && f.plusSuper) Fail(op, "a method cannot use +:");
    Expr body = Parse(kMaxPrecedence);
    h = std::max(h, body.height);
    if (fn != nullptr) {
      fn->body = body.node;
      f.body = fn;
      ++h;
    } else {
      f.body = body.node;
    }
    f.extent = Span(start.begin, body.end);
    // The field counts as a level of its own. For `a: 1` the body has height 1, the field raises
    // the object's height to 2 and ParseObject returns 3.
    height = std::max(height, h + 1);
    return f;
  }

  Arena& arena_;
  OpeningFodders& fodders_;
  const LineTable& lines_;
  std::string_view text_;
  Lexer lexer_;
  Token ahead_[2];
  // How many slots of ahead_ hold tokens not yet consumed, from 0 to 2.
  int count_ = 0;
  int depth_ = 0;
  // Above 0 while inside the body of an object's member. A parse that starts in the middle of a
  // text begins at 1, because it starts inside an object whose outermost ancestor already has the
  // `$` local.
  int objectBodies_ = 0;
  // Both maps live as long as one Parser, so nodes are shared within a parse, and a field parsed
  // again later gets new ones.
  std::unordered_map<std::string_view, const LiteralString*> madeUp_;
  std::unordered_map<std::string_view, const Node*> stdFunctions_;
};

}  // namespace

// `source` must have its text and line table set before the call, since the parser reads both from
// the start. The fodder table is left unsorted, so the caller has to seal it before looking
// anything up.
const Node* ParseTree(SourceFile& source, Arena& arena, std::vector<int>* ownLineComments) {
  Parser p(source, arena, ownLineComments);
  return p.File();
}

// `offset` and `at` must name the same place, the start of the field's name. `depth` is the
// nesting around it, so that the limit strikes where it would in a parse of the whole text. Errors
// leave as a thrown SyntaxFailure.
FieldParse ParseFieldAt(SourceFile& source, Arena& arena, std::size_t offset, Location at, Fodder nameFodder,
                        std::span<const std::string_view> earlierNames, int depth, std::vector<int>* ownLineComments) {
  Parser p(source, arena, ownLineComments, offset, at, depth);
  return p.OneField(nameFodder, earlierNames);
}

// `offset` must be that of the opening `,` or `{` itself, which Gap consumes first; any other
// token there makes it return without having reached `stop`.
GapParse ParseGapAt(SourceFile& source, Arena& arena, std::size_t offset, Location at, TokenKind opener,
                    std::size_t stop, std::span<const std::string_view> earlierNames, int depth,
                    std::vector<int>* ownLineComments) {
  Parser p(source, arena, ownLineComments, offset, at, depth);
  return p.Gap(opener, stop, earlierNames);
}

}  // namespace quorvex::syntax
