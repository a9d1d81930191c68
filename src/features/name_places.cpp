#include "features/name_places.hpp"

#include <algorithm>
#include <cstring>

namespace quorvex::features {
namespace {

bool IdentifierChar(char c) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The byte offset of `loc` (1-based line and byte column as the front end
// counts them, lines ended by '\n' alone), found from the start of line
// `line` at offset `lineStart`; clamped to the text.
std::size_t OffsetOf(std::string_view text, syntax::Location loc, int& line, std::size_t& lineStart) {
  while (line < loc.line) {
    const void* nl = std::memchr(text.data() + lineStart, '\n', text.size() - lineStart);
    if (nl == nullptr) return text.size();
    lineStart = static_cast<const char*>(nl) - text.data() + 1;
    ++line;
  }
  return std::min(text.size(), lineStart + static_cast<std::size_t>(std::max(loc.column, 1) - 1));
}

}  // namespace

NamePlaces::NamePlaces(std::string_view text, const syntax::Range& within,
                       std::initializer_list<std::string_view> names) {
  int line = 1;
  std::size_t lineStart = 0;
  std::size_t begin = 0;
  std::size_t end = text.size();
  if (within.IsSet()) {
    begin = OffsetOf(text, within.begin, line, lineStart);
    int endLine = line;
    std::size_t endLineStart = lineStart;
    end = std::max(begin, OffsetOf(text, within.end, endLine, endLineStart));
  }
  const std::string_view span = text.substr(begin, end - begin);

  std::vector<std::size_t> offsets;
  for (std::string_view name : names) {
    if (name.empty()) continue;
    for (std::size_t at = span.find(name); at != std::string_view::npos; at = span.find(name, at + 1)) {
      const std::size_t from = begin + at;
      const std::size_t after = from + name.size();
      if (from > 0 && IdentifierChar(text[from - 1])) continue;
      if (after < text.size() && IdentifierChar(text[after])) continue;
      offsets.push_back(from);
    }
  }
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());

  places_.reserve(offsets.size());
  std::size_t scanned = lineStart;
  for (std::size_t at : offsets) {
    for (; scanned < at; ++scanned) {
      if (text[scanned] == '\n') {
        ++line;
        lineStart = scanned + 1;
      }
    }
    places_.push_back(syntax::Location{line, static_cast<int>(at - lineStart) + 1});
  }
}

bool NamePlaces::AnyWithin(const syntax::Range& r) const {
  auto it = std::lower_bound(places_.begin(), places_.end(), r.begin);
  return it != places_.end() && *it < r.end;
}

}  // namespace quorvex::features
