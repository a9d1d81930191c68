#include "features/name_places.hpp"

#include <algorithm>

namespace quorvex::features {
namespace {

bool IdentifierChar(char c) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

NamePlaces::NamePlaces(std::string_view text, std::initializer_list<std::string_view> names) {
  std::vector<std::size_t> offsets;
  for (std::string_view name : names) {
    if (name.empty()) continue;
    for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
      const std::size_t after = at + name.size();
      if (at > 0 && IdentifierChar(text[at - 1])) continue;
      if (after < text.size() && IdentifierChar(text[after])) continue;
      offsets.push_back(at);
    }
  }
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());

  // Lines and byte columns as the front end counts them: 1-based, lines
  // ended by '\n' alone.
  places_.reserve(offsets.size());
  int line = 1;
  std::size_t lineStart = 0;
  std::size_t scanned = 0;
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
