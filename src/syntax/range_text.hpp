// The text form of a location range, as printed in diagnostics and in the
// frames of runtime errors. Pure function; any thread.
#pragma once

#include <string>

#include "syntax/location.hpp"

namespace quorvex::syntax {

// "file:L:C" when begin equals end, "file:L:C-E" on one line,
// "file:(L:C)-(L2:C2)" over several lines; an unset range gives the file name
// alone. With an empty file name the "file:" prefix is left out.
std::string RangeText(const LocationRange& r);

}  // namespace quorvex::syntax
