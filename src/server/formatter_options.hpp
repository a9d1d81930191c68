// The formatter's options from the `fmt` settings of the configuration.
// Pure; any thread.
#pragma once

#include "evaluation/formatter.hpp"
#include "server/configuration.hpp"

namespace quorvex::server {

// The indent is taken unchanged; the request's tab size replaces it later
// when it is 0 or less (evaluation::WithTabSize).
evaluation::FormatOptions FormatterOptions(const FmtConfiguration& fmt);

}  // namespace quorvex::server
