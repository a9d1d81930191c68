// Writing to standard output and error with write(2), whole texts at once,
// retried on interruption: what the tools print never mixes with a progress
// line mid-way. Any thread.
#pragma once

#include <string_view>

namespace quorvex::cli {

// False when the text could not be written (a closed pipe).
bool WriteOut(std::string_view text);
bool WriteErr(std::string_view text);

}  // namespace quorvex::cli
