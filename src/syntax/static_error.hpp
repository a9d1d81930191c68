// The located error of the front end: the first syntax or static error of a
// text. Plain value; any thread.
#pragma once

#include <string>

#include "syntax/location.hpp"

namespace quorvex::syntax {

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
