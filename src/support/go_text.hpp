// Text forms that the server's messages share: double-quoted strings with
// escapes, durations with a unit, and lists in brackets.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex::support {

// Quotes `s` in double quotes: printable characters as they are, \" and \\,
// \a \b \f \n \r \t \v, other control characters and invalid UTF-8 bytes as
// \xNN, non-printable code points as \uNNNN.
std::string Quote(std::string_view s);

// A duration as a decimal number with a unit: "0s", "750ns", "1.5µs",
// "1.5ms", "2.25s", "1m2.5s", "1h0m0s".
std::string FormatDuration(std::chrono::nanoseconds d);

// "[a b c]": the elements separated by single blanks.
std::string FormatList(const std::vector<std::string>& items);

}  // namespace quorvex::support
