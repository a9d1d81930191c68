#include "features/remove_unused_local.hpp"

#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "analysis/code_walk.hpp"
#include "analysis/varbind_counter.hpp"
#include "features/guarded.hpp"
#include "syntax/next_token.hpp"

namespace quorvex::features {
namespace {

using syntax::Location;
using syntax::TokenKind;
using syntax::TokenSpan;

// Bytes [begin, end) of the text.
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
};

bool Before(const protocol::Position& a, const protocol::Position& b) {
  return a.line < b.line || (a.line == b.line && a.character < b.character);
}

bool Meets(const protocol::Range& a, const protocol::Range& b) { return !Before(a.end, b.start) && !Before(b.end, a.start); }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The edits that remove one bind, worked out on the text around it.
class Removal {
 public:
  Removal(std::string_view text, const support::TextLines& lines) : text_(text), lines_(lines) {}

  // The edits removing bind `i` of a local, or none when the text around
  // it is not as the tree says (it then offers no fix).
  std::optional<std::vector<protocol::TextEdit>> LocalBind(const syntax::Local& local, std::size_t i,
                                                           bool operand) {
    const auto& binds = local.binds;
    const auto range = [&local](const syntax::Bind& b) { return local.RangeOf(b.extent); };
    const syntax::Range bind = range(binds[i]);
    if (binds.size() == 1) {
      auto semicolon = After(bind.end, TokenKind::kSemicolon);
      if (!semicolon) return std::nullopt;
      const syntax::Range whole = local.range();
      const Span tidy = Tidy({Off(whole.begin), semicolon->endOffset});
      // A local standing as an operand reaches to the end of the expression;
      // its body alone would not, so it keeps its grouping.
      if (operand) return std::vector{Edit(tidy, "("), Edit({Off(whole.end), Off(whole.end)}, ")")};
      return std::vector{Edit(tidy)};
    }
    if (i + 1 < binds.size()) {
      auto comma = After(bind.end, TokenKind::kComma);
      if (!comma) return std::nullopt;
      return std::vector{Edit(UpToNext(Off(bind.begin), *comma, Off(range(binds[i + 1]).begin)))};
    }
    auto comma = After(range(binds[i - 1]).end, TokenKind::kComma);
    if (!comma) return std::nullopt;
    return WithCommaBefore(*comma, {Off(bind.begin), Off(bind.end)});
  }

  // The edits removing object local `i` (its `local` member).
  std::optional<std::vector<protocol::TextEdit>> ObjectLocal(const syntax::Object& object, std::size_t i) {
    const syntax::Range bind = object.RangeOf(object.locals[i].extent);
    const Span member{Off(bind.begin), Off(bind.end)};
    auto next = NextToken(bind.end);
    if (!next) return std::nullopt;
    if (next->kind == TokenKind::kComma) {
      auto after = NextToken(next->end);
      if (!after) return std::nullopt;
      const bool closes = after->kind == TokenKind::kBraceR || after->kind == TokenKind::kFor;
      if (closes) return std::vector{Edit(Tidy({member.begin, next->endOffset}))};
      return std::vector{Edit(UpToNext(member.begin, *next, after->beginOffset))};
    }
    // The last member: the comma before it goes, when there is a member
    // before it.
    std::optional<Location> previousEnd;
    auto consider = [&](const syntax::Range& r) {
      if (r.IsSet() && r.end <= bind.begin && (!previousEnd || *previousEnd < r.end)) previousEnd = r.end;
    };
    for (const syntax::Bind& b : object.locals) consider(object.RangeOf(b.extent));
    for (const syntax::Field& f : object.fields) consider(object.RangeOf(f.extent));
    for (const syntax::Node* a : object.asserts) consider(a->range());
    if (!previousEnd) return std::vector{Edit(Tidy(member))};
    auto comma = After(*previousEnd, TokenKind::kComma);
    if (!comma) return std::nullopt;
    return WithCommaBefore(*comma, member);
  }

 private:
  std::size_t Off(Location l) const {
    return lines_.Offset(static_cast<std::size_t>(l.line - 1), static_cast<std::size_t>(l.column - 1));
  }
  protocol::Position Pos(std::size_t offset) const {
    const auto [line, column] = lines_.LineColumn(offset);
    return {static_cast<std::uint32_t>(line), static_cast<std::uint32_t>(column)};
  }
  protocol::TextEdit Edit(Span s, std::string newText = "") const {
    return {{Pos(s.begin), Pos(s.end)}, std::move(newText)};
  }

  std::optional<TokenSpan> NextToken(Location at) const { return syntax::NextToken(text_, Off(at), at); }
  std::optional<TokenSpan> After(Location at, TokenKind kind) const {
    auto t = NextToken(at);
    if (!t || t->kind != kind) return std::nullopt;
    return t;
  }

  bool Blank(std::size_t begin, std::size_t end) const {
    for (std::size_t i = begin; i < end && i < text_.size(); ++i) {
      if (!IsBlank(text_[i]) && text_[i] != '\n') return false;
    }
    return true;
  }
  bool BlankOnLine(std::size_t begin, std::size_t end) const {
    for (std::size_t i = begin; i < end; ++i) {
      if (!IsBlank(text_[i])) return false;
    }
    return true;
  }

  // From `begin` through the comma after it, and the blank text up to the
  // next bind or member when nothing but blanks lies between.
  Span UpToNext(std::size_t begin, const TokenSpan& comma, std::size_t next) const {
    if (Blank(comma.endOffset, next)) return Tidy({begin, next});
    return Tidy({begin, comma.endOffset});
  }

  // The last bind or member with the comma before it: one span when only
  // blanks lie between them, else the comma alone (comments after it stay).
  std::vector<protocol::TextEdit> WithCommaBefore(const TokenSpan& comma, Span member) const {
    if (Blank(comma.endOffset, member.begin)) return {Edit(Tidy({comma.beginOffset, member.end}, false))};
    return {Edit({comma.beginOffset, comma.endOffset}), Edit(Tidy(member))};
  }

  // The span with the blanks around it that would be left over: a line left
  // with nothing goes whole; otherwise, unless the span begins at a comma
  // (whose removal leaves the text after it where it was), a span that ends
  // its line takes the line break and the next line's indentation, and one
  // followed by more on its line the blanks after it.
  Span Tidy(Span s, bool blanksAfter = true) const {
    std::size_t lineStart = s.begin;
    while (lineStart > 0 && text_[lineStart - 1] != '\n') --lineStart;
    std::size_t lineEnd = s.end;
    while (lineEnd < text_.size() && text_[lineEnd] != '\n') ++lineEnd;
    const bool blankBefore = BlankOnLine(lineStart, s.begin);
    const bool blankAfter = BlankOnLine(s.end, lineEnd);
    if (blankBefore && blankAfter) {
      if (lineEnd < text_.size()) return {lineStart, lineEnd + 1};
      return {lineStart > 0 ? lineStart - 1 : lineStart, lineEnd};
    }
    if (!blanksAfter) return s;
    std::size_t end = s.end;
    if (blankAfter) {
      if (lineEnd == text_.size()) return {s.begin, lineEnd};
      end = lineEnd + 1;
    }
    while (end < text_.size() && IsBlank(text_[end])) ++end;
    return {s.begin, end};
  }

  std::string_view text_;
  const support::TextLines& lines_;
};

// Whether the node stands as an operand of an operator: a local there reaches
// to the end of the whole expression, which its body alone would not.
bool IsOperand(const syntax::Node* root, const syntax::Node* node) {
  bool operand = false;
  analysis::WalkCode(root, [&](const syntax::Node* n, const analysis::ScopeStack& stack) {
    if (n == nullptr) return true;
    if (n != node) return true;
    if (stack.size() >= 2) {
      const syntax::Node* parent = stack[stack.size() - 2];
      if (parent != nullptr) {
        const auto* apply = parent->As<syntax::Apply>();
        operand = parent->kind == syntax::NodeKind::kBinary || parent->kind == syntax::NodeKind::kUnary ||
                  (apply != nullptr && apply->target != nullptr && !apply->target->HasRange());
      }
    }
    return false;
  });
  return operand;
}

}  // namespace

std::vector<protocol::CodeAction> RemoveUnusedLocals(const syntax::Tree& tree, const support::TextLines& lines,
                                                     const protocol::Range& range, const std::string& uri,
                                                     UnusedFinding finding) {
  return Guarded("remove unused local", std::vector<protocol::CodeAction>{}, [&] {
    std::vector<protocol::CodeAction> actions;
    const syntax::Node* root = tree.Root();
    if (root == nullptr) return actions;
    const analysis::varbindTable table = analysis::CountVarbinds(root);
    Removal removal(tree.Source(), lines);
    for (std::size_t i : table.UnusedEntries()) {
      protocol::Diagnostic diag = finding(table, i);
      if (!Meets(diag.range, range)) continue;
      const analysis::varbind key = table.Key(i);
      std::optional<std::vector<protocol::TextEdit>> edits;
      if (const auto* local = key.def->As<syntax::Local>()) {
        edits = removal.LocalBind(*local, table.Offset(i), local->binds.size() == 1 && IsOperand(root, local));
      } else if (const auto* object = key.def->As<syntax::Object>()) {
        edits = removal.ObjectLocal(*object, table.Offset(i) - 1);  // after the object's `self`
      }
      if (!edits) continue;
      protocol::CodeAction action;
      action.title = fmt::format("Remove unused local '{}'", key.name);
      action.kind = protocol::kCodeActionQuickFix;
      action.diagnostics.push_back(std::move(diag));
      action.isPreferred = true;
      action.edit.changes[uri] = std::move(*edits);
      actions.push_back(std::move(action));
    }
    return actions;
  });
}

}  // namespace quorvex::features
