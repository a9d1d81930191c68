#include "analysis/comments.hpp"

namespace quorvex::analysis {
namespace {

std::string_view TrimSpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\r\v\f";
  const auto b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(kSpace);
  return s.substr(b, e - b + 1);
}

}  // namespace

void AppendComment(CommentLines& out, std::span<const syntax::FodderElement> fodder) {
  for (const syntax::FodderElement& e : fodder) out.insert(out.end(), e.comment.begin(), e.comment.end());
}

void AppendDocAbove(CommentLines& out, syntax::Fodder fodder) {
  size_t start = fodder.size();
  while (start > 0) {
    const syntax::FodderElement& e = fodder[start - 1];
    if (e.blanks > 0) break;  // a blank line parts the comments above from the definition
    // A comment that ends the line of the token before the fodder belongs to
    // that line, not to what follows.
    if (start == 1 && e.kind == syntax::FodderKind::kLineEnd && !e.comment.empty()) break;
    --start;
  }
  AppendComment(out, fodder.subspan(start));
}

CommentLines foddersToComment(const syntax::Node* node, std::initializer_list<syntax::Fodder> fodders) {
  CommentLines out;
  if (node != nullptr) AppendComment(out, node->OpeningFodder());
  for (syntax::Fodder f : fodders) AppendComment(out, f);
  return out;
}

ValueType commentsToType(std::span<const std::string_view> lines) {
  for (std::string_view line : lines) {
    if (line.size() < 3 || !line.starts_with("/*:") || !line.ends_with("*/")) continue;
    std::string_view word = line.substr(3);
    // "/*:*/" holds the marker's "*" in both: nothing is left between them.
    if (word.size() < 2) continue;
    word.remove_suffix(2);
    auto [type, ok] = NewValueType(TrimSpace(word));
    if (ok) return type;
  }
  return ValueType::kAny;
}

}  // namespace quorvex::analysis
