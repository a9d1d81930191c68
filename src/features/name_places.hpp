// Where some names stand in a text as identifiers would: every occurrence
// not inside a longer identifier, in code, strings and comments alike. That
// is a superset of where var nodes of those names begin, so a walk looking
// for those vars can pass over every subtree whose range holds none of them.
// Built with one scan of the text; immutable; any thread.
#pragma once

#include <initializer_list>
#include <string_view>
#include <vector>

#include "support/utf16.hpp"
#include "syntax/location.hpp"
#include "syntax/node.hpp"

namespace quorvex::features {

class NamePlaces {
 public:
  // Only the places inside `within` are looked for (the whole text when it
  // is unset), so a small scope costs little in a large text.
  NamePlaces(const support::TextLines& lines, const syntax::Range& within,
             std::initializer_list<std::string_view> names);

  // Whether one of the names begins inside `r` (its end exclusive).
  bool AnyWithin(const syntax::Range& r) const;

 private:
  std::vector<syntax::Location> places_;  // sorted
};

}  // namespace quorvex::features
