// The located error of the front end: the first syntax or static error of a
// text. Plain value; any thread.
#pragma once

#include <string>
#include <string_view>

#include "syntax/location.hpp"

namespace quorvex::syntax {

// The message of a text nested deeper than the front end follows. Such a
// text is never handed to the Jsonnet library either: its recursive parser
// would overflow the stack on it.
inline constexpr std::string_view kNestedTooDeeply = "expression nested too deeply";

struct StaticError {
  LocationRange loc;
  std::string message;

  // The message alone, without the range.
  const std::string& Error() const { return message; }
  const LocationRange& Loc() const { return loc; }
  // The diagnostic text: the range text, a blank and the message (a blank and
  // the message when the range is unset).
  std::string Text() const;
};

}  // namespace quorvex::syntax
