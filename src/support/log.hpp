// Log lines on standard error: "I<ddmm hh:mm:ss.fffff>]<message>\n", each one
// written with a single write(2) so lines of different threads never mix.
// Safe to call from any thread.
#pragma once

#include <chrono>
#include <string_view>

#include <fmt/format.h>

namespace quorvex::support {

// Formats the time stamp of a log line, e.g. "0302 09:05:07.50000".
std::string LogTimestamp(std::chrono::system_clock::time_point t);

// Builds the whole line (with its line feed) for `message` at time `t`.
std::string LogLine(std::chrono::system_clock::time_point t, std::string_view message);

// Writes one line to file descriptor 2.
void WriteLogLine(std::string_view message);

template <typename... Args>
void logf(fmt::format_string<Args...> format, Args&&... args) {
  WriteLogLine(fmt::format(format, std::forward<Args>(args)...));
}

// Trace lines are always on.
template <typename... Args>
void tracef(fmt::format_string<Args...> format, Args&&... args) {
  WriteLogLine(fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace quorvex::support
