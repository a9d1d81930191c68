/*
 * Scans a text for whole-word occurrences of names and keeps their 1-based positions sorted, so
 * that a range query is one binary search.
 */
#include "features/name_places.hpp"

#include <algorithm>

namespace quorvex::features {
namespace {

bool IdentifierChar(char c) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

NamePlaces::NamePlaces(const support::TextLines& lines, const syntax::Range& within,
                       std::initializer_list<std::string_view> names) {
  const std::string_view text = lines.Text();
  std::size_t begin = 0;
  std::size_t end = text.size();
  if (within.IsSet()) {
    begin = lines.Offset(within.begin.line - 1, within.begin.column - 1);
    // Never below begin, or the unsigned length passed to substr would wrap.
    end = std::max(begin, lines.Offset(within.end.line - 1, within.end.column - 1));
  }
  const std::string_view span = text.substr(begin, end - begin);

  for (std::string_view name : names) {
    if (name.empty()) continue;
    // For "ab" in "ab cab ab1 ab" the hits are at 0, 4, 7 and 11; the neighbours 'c' and '1' rule
    // out 4 and 7.
    for (std::size_t at = span.find(name); at != std::string_view::npos; at = span.find(name, at + 1)) {
      const std::size_t from = begin + at;
      const std::size_t after = from + name.size();
      // Neighbours are read from the whole text, not the span, so a name cut by the edge of
      // `within` is still rejected.
      if (from > 0 && IdentifierChar(text[from - 1])) continue;
      if (after < text.size() && IdentifierChar(text[after])) continue;
      const auto [line, column] = lines.LineColumn(from);
      places_.push_back(syntax::Location{static_cast<int>(line) + 1, static_cast<int>(column) + 1});
    }
  }
  // Places were gathered name by name; AnyWithin's binary search needs them in text order.
  std::sort(places_.begin(), places_.end());
}

bool NamePlaces::AnyWithin(const syntax::Range& r) const {
  auto it = std::lower_bound(places_.begin(), places_.end(), r.begin);
  return it != places_.end() && *it < r.end;
}

}  // namespace quorvex::features
