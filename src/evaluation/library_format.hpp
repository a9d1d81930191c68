// The Jsonnet library's formatter call, as a worker process runs it: a
// library context with the options set, the text formatted. Only the worker
// process calls it (the library's parser overflows its stack or aborts on
// some texts). Any thread; each call has its own library context.
#pragma once

#include <string>

#include "evaluation/formatter.hpp"
#include "support/error.hpp"

namespace quorvex::evaluation {

// The formatted text, or the library's error text without its final line
// feed (a text that does not parse), or an indent out of range.
support::Result<std::string> LibraryFormat(const std::string& fileName, const std::string& text,
                                           const FormatOptions& options);

}  // namespace quorvex::evaluation
