#include "features/folding_range.hpp"

#include <algorithm>
#include <map>

#include "analysis/code_walk.hpp"
#include "features/guarded.hpp"

namespace quorvex::features {
namespace {

using syntax::Location;

class Folds {
 public:
  explicit Folds(const support::TextLines& lines) : lines_(lines) {}

  // From line `first` to the construct that ends at `end` (exclusive) with a
  // closing token of `closing` bytes; that token's line stays visible when
  // nothing but blanks stands before the token on it.
  void Add(int first, Location end, int closing, const char* kind = "") {
    if (first < 1 || !end.IsSet()) return;
    int last = end.line;
    if (closing > 0 && end.column - 1 - closing >= 0) {
      const std::string_view line = lines_.Line(static_cast<std::size_t>(end.line - 1));
      const auto before = line.substr(0, std::min(line.size(), static_cast<std::size_t>(end.column - 1 - closing)));
      if (before.find_first_not_of(" \t\r") == std::string_view::npos) --last;
    }
    AddLines(first, last, kind);
  }

  // 1-based lines, both shown folded under `first`.
  void AddLines(int first, int last, const char* kind) {
    if (last <= first) return;
    auto& widest = byStart_[first];
    if (last > widest.last) widest = {last, kind};
  }

  std::vector<protocol::FoldingRange> Take() const {
    std::vector<protocol::FoldingRange> out;
    for (const auto& [first, fold] : byStart_) {
      out.push_back({static_cast<std::uint32_t>(first - 1), static_cast<std::uint32_t>(fold.last - 1), fold.kind});
    }
    return out;
  }

 private:
  struct Fold {
    int last = 0;
    std::string kind;
  };
  const support::TextLines& lines_;
  std::map<int, Fold> byStart_;
};

// The last byte of a range's text, or 0.
char LastByte(const support::TextLines& lines, Location end) {
  if (!end.IsSet() || end.column < 2) return 0;
  const std::string_view line = lines.Line(static_cast<std::size_t>(end.line - 1));
  const auto at = static_cast<std::size_t>(end.column - 2);
  return at < line.size() ? line[at] : 0;
}

// A call the desugaring made of an operator or slice (its target is made
// up), as opposed to a written call or a comprehension.
bool IsOperatorCall(const syntax::Apply& apply) {
  const auto* index = apply.target != nullptr ? apply.target->As<syntax::Index>() : nullptr;
  if (index == nullptr || index->HasRange()) return false;
  const auto* name = index->index != nullptr ? index->index->As<syntax::LiteralString>() : nullptr;
  return name == nullptr || (name->value() != "flatMap" && name->value() != "$objectFlatMerge");
}

void AddNode(Folds& folds, const support::TextLines& lines, const syntax::Node& n) {
  // A body that ends with a closing bracket keeps that line visible too.
  auto addBody = [&](int first, const syntax::Node* body) {
    if (body == nullptr || !body->HasRange()) return;
    const syntax::Location end = body->range().end;
    const char last = LastByte(lines, end);
    folds.Add(first, end, last == '}' || last == ']' || last == ')' ? 1 : 0);
  };
  const syntax::Range range = n.range();
  switch (n.kind) {
    case syntax::NodeKind::kObject:
    case syntax::NodeKind::kArray:
      if (n.HasRange()) folds.Add(range.begin.line, range.end, 1);
      break;
    case syntax::NodeKind::kApply: {
      const auto& apply = static_cast<const syntax::Apply&>(n);
      if (!n.HasRange() || IsOperatorCall(apply)) break;
      // A written call folds from its "(", which follows the target; a
      // comprehension from its opening bracket.
      const syntax::Node* target = apply.target;
      const int first = target != nullptr && target->HasRange() ? target->range().end.line : range.begin.line;
      const int closing = apply.tailStrict() ? 0 : 1;
      folds.Add(first, range.end, closing);
      break;
    }
    case syntax::NodeKind::kFunction: {
      const auto& fn = static_cast<const syntax::Function&>(n);
      if (n.HasRange()) addBody(range.begin.line, fn.body);
      break;
    }
    case syntax::NodeKind::kLocal:
      for (const syntax::Bind& b : static_cast<const syntax::Local&>(n).binds) {
        if (b.functionForm) addBody(n.RangeOf(b.extent).begin.line, static_cast<const syntax::Function*>(b.body)->body);
      }
      break;
    case syntax::NodeKind::kLiteralString: {
      const auto& s = static_cast<const syntax::LiteralString&>(n);
      if (s.style() == syntax::StringStyle::kBlock && n.HasRange()) folds.Add(range.begin.line, range.end, 3);
      break;
    }
    default: break;
  }
  if (const auto* object = n.As<syntax::Object>()) {
    for (const syntax::Bind& b : object->locals) {
      if (b.functionForm) addBody(n.RangeOf(b.extent).begin.line, static_cast<const syntax::Function*>(b.body)->body);
    }
    for (const syntax::Field& f : object->fields) {
      if (f.method) addBody(n.RangeOf(f.extent).begin.line, static_cast<const syntax::Function*>(f.body)->body);
    }
  }
}

}  // namespace

std::vector<protocol::FoldingRange> FoldingRanges(const syntax::Tree& tree, const support::TextLines& lines) {
  return Guarded("folding ranges", std::vector<protocol::FoldingRange>{}, [&] {
    Folds folds(lines);
    analysis::WalkCode(tree.Root(), [&](const syntax::Node* n, const analysis::ScopeStack&) {
      if (n != nullptr) AddNode(folds, lines, *n);
      return true;
    });
    const auto comments = tree.OwnLineComments();
    for (std::size_t i = 0; i < comments.size();) {
      std::size_t j = i;
      while (j + 1 < comments.size() && comments[j + 1] == comments[j] + 1) ++j;
      folds.AddLines(comments[i], comments[j], protocol::kFoldingComment);
      i = j + 1;
    }
    return folds.Take();
  });
}

}  // namespace quorvex::features
