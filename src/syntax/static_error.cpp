/*
 * Renders an error for display; an unset range still leaves the leading blank.
 */
#include "syntax/static_error.hpp"

#include "syntax/range_text.hpp"

namespace quorvex::syntax {

std::string StaticError::Text() const {
  if (!loc.IsSet()) return " " + message;
  return RangeText(loc) + " " + message;
}

}  // namespace quorvex::syntax
