#include "features/signature_help.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "analysis/docsonnet.hpp"
#include "analysis/inference.hpp"
#include "analysis/walk.hpp"
#include "features/documentation.hpp"
#include "features/guarded.hpp"
#include "syntax/next_token.hpp"

namespace quorvex::features {
namespace {

using syntax::Extent;
using syntax::Node;
using syntax::TokenKind;
using syntax::TokenSpan;

// The text of the tree the request reads: every place is an offset of it.
// A tree parsed again by one field shares nodes of its whole parse, whose
// extents count the earlier text; they are moved into this one.
struct Text {
  const syntax::SourceFile* source = nullptr;
  std::string_view text;

  Extent Of(const Node& n) const { return source->InThisText(n.File(), n.extent()); }
  Extent Of(const Node& owner, Extent e) const { return source->InThisText(owner.File(), e); }
  // The token at or after `offset`, which lies between two tokens; none
  // where the text does not lex.
  std::optional<TokenSpan> TokenAt(std::uint32_t offset) const {
    if (offset > text.size()) return std::nullopt;
    return syntax::NextToken(text, offset, source->lines.At(offset));
  }
};

bool Contains(Extent e, std::uint32_t at) { return e.IsSet() && e.begin <= at && at <= e.end; }

// Skips the blanks and comments from `p`: the offset of what follows them.
// `inComment` is set when `cursor` lies inside one of the comments (after
// its first character; a line comment up to its line break, a block comment
// before its "*/", one left open to the end).
std::size_t SkipFodder(std::string_view t, std::size_t p, std::size_t cursor, bool& inComment) {
  while (p < t.size()) {
    const char c = t[p];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++p;
    } else if (c == '#' || (c == '/' && p + 1 < t.size() && t[p + 1] == '/')) {
      std::size_t eol = t.find('\n', p);
      if (eol == std::string_view::npos) eol = t.size();
      if (p < cursor && cursor <= eol) inComment = true;
      p = eol;
    } else if (c == '/' && p + 1 < t.size() && t[p + 1] == '*') {
      const std::size_t close = t.find("*/", p + 2);
      const std::size_t end = close == std::string_view::npos ? t.size() : close + 2;
      if (p < cursor && (cursor < end || close == std::string_view::npos)) inComment = true;
      p = end;
    } else {
      break;
    }
  }
  return p;
}

// Whether only blanks and comments stand in [from, to).
bool OnlyFodder(std::string_view t, std::size_t from, std::size_t to) {
  bool ignored = false;
  return SkipFodder(t, from, to, ignored) >= to;
}

bool IsStringToken(TokenKind k) {
  return k == TokenKind::kStringDouble || k == TokenKind::kStringSingle || k == TokenKind::kVerbatimDouble ||
         k == TokenKind::kVerbatimSingle || k == TokenKind::kTextBlock;
}

// Whether the cursor, lying after `from` (the end of a token) among the
// tokens that follow it, is inside a comment or a string there.
bool InCommentOrString(const Text& x, std::uint32_t from, std::uint32_t cursor) {
  std::size_t p = from;
  for (;;) {
    bool inComment = false;
    p = SkipFodder(x.text, p, cursor, inComment);
    if (inComment) return true;
    if (p >= cursor) return false;
    const std::optional<TokenSpan> token = x.TokenAt(static_cast<std::uint32_t>(p));
    if (!token) {
      // What does not lex strictly before the cursor: a string left open.
      const char c = x.text[p];
      return c == '\'' || c == '"' || c == '@' || x.text.substr(p, 3) == "|||";
    }
    if (token->kind == TokenKind::kEndOfFile) return false;
    if (token->endOffset > cursor) return IsStringToken(token->kind) && token->beginOffset < cursor;
    p = token->endOffset;
  }
}

// Whether a string's text at `e` lacks its closing quote (the text went on
// to its line's end or the text's).
bool LeftOpen(std::string_view t, syntax::StringStyle style, Extent e) {
  const std::string_view s = t.substr(e.begin, e.end - e.begin);
  switch (style) {
    case syntax::StringStyle::kDouble:
    case syntax::StringStyle::kSingle: {
      const char quote = style == syntax::StringStyle::kDouble ? '"' : '\'';
      if (s.size() < 2 || s.back() != quote) return true;
      std::size_t escapes = 0;
      for (std::size_t i = s.size() - 1; i-- > 1 && s[i] == '\\';) ++escapes;
      return escapes % 2 == 1;
    }
    case syntax::StringStyle::kVerbatimDouble:
    case syntax::StringStyle::kVerbatimSingle: {
      // Quotes inside come doubled: an odd run of them at the end closes.
      const char quote = style == syntax::StringStyle::kVerbatimDouble ? '"' : '\'';
      if (s.size() < 3) return true;
      std::size_t run = 0;
      for (std::size_t i = s.size(); i-- > 2 && s[i] == quote;) ++run;
      return run % 2 == 0;
    }
    case syntax::StringStyle::kBlock: return !s.ends_with("|||");
    case syntax::StringStyle::kMadeUp: return false;
  }
  return false;
}

// The nodes with a range right below `n`: its children, and those below a
// child without a range (made up by the desugaring, or a function written
// as `f(x) = e`), which stands for its own children.
template <typename F>
void RangedChildren(const Node& n, F&& f) {
  analysis::ForEachChild(n, [&](const Node* c) {
    if (c == nullptr) return;
    if (c->HasRange()) {
      f(*c);
    } else {
      RangedChildren(*c, f);
    }
  });
}

// The end of the last piece of text of `n`'s own, before its children's
// after it, at or before `cursor`: where the lexing towards the cursor
// starts (inside `n`, which holds the cursor, only its own punctuation lies
// from there to it).
std::uint32_t LastEndBefore(const Text& x, const Node& n, std::uint32_t cursor) {
  std::uint32_t at = x.Of(n).begin;
  RangedChildren(n, [&](const Node& c) {
    const Extent e = x.Of(c);
    if (e.end <= cursor) at = std::max(at, e.end);
  });
  return at;
}

// The call left open innermost among those that end last before the
// cursor, at or below `n`, with only blanks and comments from its end to
// the cursor: the text shows it was left open there, so the cursor is still
// in it.
const syntax::Apply* LeftOpenBefore(const Text& x, const Node& n, std::uint32_t cursor, bool self) {
  if (self && x.Of(n).end > cursor) return nullptr;
  std::uint32_t last = 0;
  bool any = false;
  RangedChildren(n, [&](const Node& c) {
    const Extent e = x.Of(c);
    if (e.end <= cursor && !analysis::IsMissing(&c) && (!any || e.end > last)) {
      last = e.end;
      any = true;
    }
  });
  // A call below, in a child that ends there, is the inner one.
  const syntax::Apply* inner = nullptr;
  if (any) {
    RangedChildren(n, [&](const Node& c) {
      if (inner == nullptr && x.Of(c).end == last && !analysis::IsMissing(&c)) {
        inner = LeftOpenBefore(x, c, cursor, true);
      }
    });
  }
  if (inner != nullptr || !self) return inner;
  const auto* call = n.As<syntax::Apply>();
  if (call != nullptr && call->leftOpen() && OnlyFodder(x.text, x.Of(n).end, cursor)) return call;
  return nullptr;
}

// The deepest nodes with a range under `n` (itself included) that hold the
// cursor, outermost first; the first in walk order among equals.
void PathTo(const Text& x, const Node& n, std::uint32_t cursor, std::vector<const Node*>& path) {
  if (n.HasRange() && !Contains(x.Of(n), cursor)) return;
  path.push_back(&n);
  bool deeper = false;
  analysis::ForEachChild(n, [&](const Node* c) {
    if (c == nullptr || deeper) return;
    const std::size_t before = path.size();
    PathTo(x, *c, cursor, path);
    if (path.size() > before) deeper = true;
  });
  if (!n.HasRange() && !deeper) path.pop_back();
}

// The span inside a parameter list's parentheses: from just after the "("
// found at or after `openFrom` to the ")" after the last parameter, or to
// the end of the last parameter while the list is left open.
std::optional<Extent> ParameterSpan(const Text& x, std::uint32_t openFrom, const syntax::Function& fn) {
  const std::optional<TokenSpan> open = x.TokenAt(openFrom);
  if (!open || open->kind != TokenKind::kParenL) return std::nullopt;
  const auto openEnd = static_cast<std::uint32_t>(open->endOffset);
  std::uint32_t last = openEnd;
  for (const syntax::Param& p : fn.params) {
    if (p.extent.IsSet()) last = std::max(last, x.Of(fn, p.extent).end);
  }
  std::optional<TokenSpan> close = x.TokenAt(last);
  if (close && close->kind == TokenKind::kComma) close = x.TokenAt(static_cast<std::uint32_t>(close->endOffset));
  if (close && close->kind == TokenKind::kParenR) {
    return Extent{openEnd, static_cast<std::uint32_t>(close->beginOffset)};
  }
  return Extent{openEnd, last};
}

// The parameter list of `n` (a function, or a local or object whose binds or
// methods are written `f(x)`) whose parentheses hold the cursor: the
// function's; null when none does.
const syntax::Function* ParametersAround(const Text& x, const Node& n, std::uint32_t cursor) {
  const auto in = [&](std::uint32_t openFrom, const syntax::Function& fn) {
    const std::optional<Extent> span = ParameterSpan(x, openFrom, fn);
    return span && span->begin <= cursor && cursor <= span->end;
  };
  const auto binds = [&](std::span<const syntax::Bind> list) -> const syntax::Function* {
    for (const syntax::Bind& b : list) {
      const auto* fn = b.functionForm && b.body != nullptr ? b.body->As<syntax::Function>() : nullptr;
      if (fn == nullptr || !b.nameExtent.IsSet() || !Contains(x.Of(n, b.extent), cursor)) continue;
      if (in(x.Of(n, b.nameExtent).end, *fn)) return fn;
    }
    return nullptr;
  };
  if (const auto* fn = n.As<syntax::Function>()) {
    if (fn->HasRange()) {
      // After the keyword `function`.
      if (in(x.Of(n).begin + 8, *fn)) return fn;
    } else if (!fn->params.empty() && fn->params[0].extent.IsSet()) {
      // Written `f(x)`: reached here through its body, which the text left
      // missing right where the list was left open.
      const Extent first = x.Of(n, fn->params[0].extent);
      for (const syntax::Param& p : fn->params) {
        if (p.extent.IsSet() && first.begin <= cursor && cursor <= x.Of(n, p.extent).end) return fn;
      }
    }
  } else if (const auto* local = n.As<syntax::Local>()) {
    return binds(local->binds);
  } else if (const auto* object = n.As<syntax::Object>()) {
    if (const syntax::Function* found = binds(object->locals)) return found;
    for (const syntax::Field& f : object->fields) {
      const auto* fn = f.method && f.body != nullptr ? f.body->As<syntax::Function>() : nullptr;
      if (fn == nullptr || !Contains(x.Of(n, f.extent), cursor)) continue;
      const std::optional<TokenSpan> name = x.TokenAt(x.Of(n, f.extent).begin);
      if (name && in(static_cast<std::uint32_t>(name->endOffset), *fn)) return fn;
    }
  }
  return nullptr;
}

// The argument of a call the cursor is in.
struct CallAtCursor {
  const syntax::Apply* call = nullptr;
  // The commas between the call's "(" and the cursor, after its arguments.
  std::size_t argument = 0;
  // The name of the argument the cursor is in when it is written `name=...`.
  std::string_view named;
  // The names of the named arguments before it.
  std::vector<std::string_view> namedBefore;
};

// Where `call`'s "(" stands: the first token after its target but the ")"
// of parentheses around the target. None for a call the desugaring made.
std::optional<TokenSpan> OpenParen(const Text& x, const syntax::Apply& call) {
  if (call.target == nullptr || !call.target->HasRange()) return std::nullopt;
  std::uint32_t p = x.Of(*call.target).end;
  for (;;) {
    std::optional<TokenSpan> t = x.TokenAt(p);
    if (!t || t->kind != TokenKind::kParenR) return t && t->kind == TokenKind::kParenL ? t : std::nullopt;
    p = static_cast<std::uint32_t>(t->endOffset);
  }
}

// The commas before the cursor that the text did not parse in `arg`, an
// Unparsed argument: those it holds outside its parts.
std::size_t CommasInside(const Text& x, const Node& arg, std::uint32_t cursor) {
  const auto* unparsed = arg.As<syntax::Unparsed>();
  if (unparsed == nullptr) return 0;
  const Extent e = x.Of(arg);
  std::size_t commas = 0;
  std::uint32_t p = e.begin;
  std::size_t part = 0;
  while (p < e.end && p < cursor) {
    // Past the parts that begin here.
    while (part < unparsed->parts.size()) {
      const Node* n = unparsed->parts[part];
      const Extent at = n != nullptr && n->HasRange() ? x.Of(*n) : Extent{};
      if (at.IsSet() && at.end <= p) {
        ++part;
      } else if (at.IsSet() && at.begin <= p) {
        p = at.end;
        ++part;
      } else {
        break;
      }
    }
    if (p >= e.end || p >= cursor) break;
    const std::optional<TokenSpan> t = x.TokenAt(p);
    if (!t || t->kind == TokenKind::kEndOfFile || t->beginOffset >= e.end || t->endOffset > cursor) break;
    if (t->kind == TokenKind::kComma) ++commas;
    p = static_cast<std::uint32_t>(t->endOffset);
  }
  return commas;
}

// The argument at the cursor of `call`: the arguments in the text's order,
// and the commas before the cursor (the one after each argument, and those
// a broken argument holds).
CallAtCursor ArgumentAt(const Text& x, const syntax::Apply& call, std::uint32_t cursor) {
  struct Arg {
    Extent at;
    const Node* node;
    std::string_view name;
  };
  std::vector<Arg> args;
  args.reserve(call.args.size() + call.namedArgs.size());
  for (const Node* a : call.args) {
    if (a != nullptr && a->HasRange()) args.push_back({x.Of(*a), a, {}});
  }
  for (const syntax::NamedArg& a : call.namedArgs) {
    if (a.value != nullptr && a.value->HasRange()) args.push_back({x.Of(*a.value), a.value, a.name.view()});
  }
  std::stable_sort(args.begin(), args.end(), [](const Arg& a, const Arg& b) { return a.at.begin < b.at.begin; });
  CallAtCursor out;
  out.call = &call;
  // The argument of the tree the cursor is in; all of them when it is
  // after the comma that follows the last.
  std::size_t current = 0;
  for (; current < args.size(); ++current) {
    const Arg& a = args[current];
    // Before the argument, after the comma before it: on its name, if any.
    if (a.at.begin > cursor) {
      out.named = a.name;
      break;
    }
    const std::size_t inside = CommasInside(x, *a.node, cursor);
    out.argument += inside;
    // After a comma the argument holds, a new one begins.
    out.named = inside > 0 ? std::string_view() : a.name;
    if (a.at.end >= cursor) break;
    const std::optional<TokenSpan> after = x.TokenAt(a.at.end);
    if (!after || after->kind != TokenKind::kComma || after->endOffset > cursor) break;
    ++out.argument;
    out.named = {};
  }
  for (std::size_t i = 0; i < current && i < args.size(); ++i) {
    if (!args[i].name.empty()) out.namedBefore.push_back(args[i].name);
  }
  return out;
}

// Whether the cursor lies inside the parentheses of `call`: after its "(",
// and up to its ")" (a call left open: up to its end).
bool InParens(const Text& x, const syntax::Apply& call, std::uint32_t cursor) {
  const std::optional<TokenSpan> open = OpenParen(x, call);
  if (!open || cursor < open->endOffset) return false;
  const Extent e = x.Of(call);
  if (call.leftOpen()) return cursor <= e.end;
  // The ")" ends the call but for a `tailstrict` after it.
  if (!call.tailStrict()) return e.end > 0 && cursor < e.end;
  std::uint32_t last = static_cast<std::uint32_t>(open->endOffset);
  for (const Node* a : call.args) {
    if (a != nullptr && a->HasRange()) last = std::max(last, x.Of(*a).end);
  }
  for (const syntax::NamedArg& a : call.namedArgs) {
    if (a.value != nullptr && a.value->HasRange()) last = std::max(last, x.Of(*a.value).end);
  }
  std::optional<TokenSpan> close = x.TokenAt(last);
  if (close && close->kind == TokenKind::kComma) close = x.TokenAt(static_cast<std::uint32_t>(close->endOffset));
  return close && close->kind == TokenKind::kParenR && cursor <= close->beginOffset;
}

// The innermost call of `path` (outermost first, its last node the deepest
// holding the cursor) whose parentheses hold the cursor; none when a
// parameter list holds it first, but for a call in a parameter's default.
std::optional<CallAtCursor> CallOnPath(const Text& x, std::span<const Node* const> path, std::uint32_t cursor) {
  for (std::size_t i = path.size(); i-- > 0;) {
    const Node* n = path[i];
    if (n == nullptr) continue;
    if (const syntax::Function* fn = ParametersAround(x, *n, cursor)) {
      for (const syntax::Param& p : fn->params) {
        const Node* value = p.defaultValue;
        if (value == nullptr || !value->HasRange() || !Contains(x.Of(*value), cursor)) continue;
        std::vector<const Node*> inner;
        PathTo(x, *value, cursor, inner);
        return CallOnPath(x, inner, cursor);
      }
      return std::nullopt;
    }
    if (const auto* call = n->As<syntax::Apply>(); call != nullptr && InParens(x, *call, cursor)) {
      return ArgumentAt(x, *call, cursor);
    }
  }
  return std::nullopt;
}

// The call around the cursor, from the stack at it (empty when no node
// holds it).
std::optional<CallAtCursor> CallAt(const Text& x, const Node& root, const analysis::ScopeStack& stack,
                                   std::uint32_t cursor) {
  const Node* deepest = stack.empty() ? nullptr : stack.back();
  if (deepest != nullptr) {
    if (const auto* s = deepest->As<syntax::LiteralString>()) {
      const Extent e = x.Of(*s);
      if (e.begin < cursor && (cursor < e.end || LeftOpen(x.text, s->style(), e))) return std::nullopt;
    } else if (InCommentOrString(x, LastEndBefore(x, *deepest, cursor), cursor)) {
      return std::nullopt;
    }
  } else {
    const Extent e = x.Of(root);
    if (InCommentOrString(x, e.end <= cursor ? e.end : 0, cursor)) return std::nullopt;
  }
  // A call left open before the cursor lies deeper than any node that
  // holds the cursor.
  const syntax::Apply* open = LeftOpenBefore(x, deepest != nullptr ? *deepest : root, cursor, deepest == nullptr);
  if (open != nullptr && OpenParen(x, *open)) return ArgumentAt(x, *open, cursor);
  return CallOnPath(x, stack, cursor);
}

// The parameter the cursor's argument supplies: the one it names, else the
// one at its place; after named arguments (where a positional one cannot
// follow), the first parameter no argument before it supplies. An index
// past the parameters when none fits.
std::uint32_t ActiveParameter(const CallAtCursor& call, const analysis::Function& fn) {
  const std::size_t count = fn.Params.size();
  if (!call.named.empty()) {
    for (std::size_t i = 0; i < count; ++i) {
      if (fn.Params[i].Name == call.named) return static_cast<std::uint32_t>(i);
    }
    return static_cast<std::uint32_t>(count);
  }
  if (call.namedBefore.empty()) return static_cast<std::uint32_t>(call.argument);
  const std::size_t positional = call.argument - std::min(call.argument, call.namedBefore.size());
  std::unordered_set<std::string_view> supplied(call.namedBefore.begin(), call.namedBefore.end());
  for (std::size_t i = 0; i < count; ++i) {
    if (i >= positional && !supplied.contains(fn.Params[i].Name)) return static_cast<std::uint32_t>(i);
  }
  return static_cast<std::uint32_t>(count);
}

protocol::SignatureHelp Help(analysis::Resolver& resolver, const Node* root, syntax::Location cursor) {
  if (root == nullptr || root->File() == nullptr) return {};
  Text x;
  x.source = root->File();
  x.text = *x.source->text;
  // Only a place on a line of the text (or just past its end) is in it.
  const auto lines = x.source->lines.Lines();
  if (cursor.line < 1 || static_cast<std::size_t>(cursor.line) > lines || cursor.column < 1) return {};
  const std::uint32_t offset = x.source->lines.Offset(cursor);
  if (offset > x.text.size() || x.source->lines.At(offset) != cursor) return {};

  const analysis::NodeAtResult at = resolver.NodeAt(cursor);
  const std::optional<CallAtCursor> call = CallAt(x, *root, at.stack, offset);
  if (!call) return {};
  const analysis::Value value = analysis::NodeToValue(call->call->target, resolver);
  if (value.Function == nullptr) return {};

  // Parameters without a type of their own take the one docsonnet gives.
  const analysis::Docsonnet doc = analysis::ReadDocsonnet(value.DocNode);
  analysis::Function fn = *value.Function;
  for (analysis::Param& p : fn.Params) {
    if (p.Type != analysis::ValueType::kAny) continue;
    for (const auto& [name, type] : doc.Args) {
      if (name == p.Name) p.Type = type;
    }
  }

  protocol::SignatureInformation info;
  info.label = CalleeName(*call->call) + analysis::String(fn);
  info.documentation = PlainDoc(DocParts{doc.Help, value.Comment, {}});
  for (const analysis::Param& p : fn.Params) {
    info.parameters.push_back(protocol::ParameterInformation{analysis::String(p), JoinLines(p.Comment)});
  }
  info.activeParameter = ActiveParameter(*call, fn);

  protocol::SignatureHelp help;
  help.activeParameter = info.activeParameter;
  help.signatures.push_back(std::move(info));
  return help;
}

}  // namespace

std::string CalleeName(const syntax::Node* target) {
  if (target == nullptr) return "function";
  if (const auto* index = target->As<syntax::Index>()) {
    if (const auto* name = index->index != nullptr ? index->index->As<syntax::LiteralString>() : nullptr) {
      return std::string(name->value());
    }
  }
  if (const auto* var = target->As<syntax::Var>()) return std::string(var->name());
  return "function";
}

std::string CalleeName(const syntax::Apply& call) { return CalleeName(call.target); }

protocol::SignatureHelp SignatureHelp(analysis::Resolver& resolver, const syntax::Node* root, syntax::Location cursor) {
  return Guarded("signature help", protocol::SignatureHelp{}, [&] { return Help(resolver, root, cursor); });
}

}  // namespace quorvex::features
