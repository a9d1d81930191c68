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

// Writes one line to file descriptor 2, unless log lines are off.
void WriteLogLine(std::string_view message);

// Log lines are on from the start; the command-line tools turn them off,
// since their standard error is for the user.
void SetLogLines(bool on);
bool LogLinesOn();

template <typename... Args>
void logf(fmt::format_string<Args...> format, Args&&... args) {
  if (LogLinesOn()) WriteLogLine(fmt::format(format, std::forward<Args>(args)...));
}

// Trace lines are on whenever log lines are.
template <typename... Args>
void tracef(fmt::format_string<Args...> format, Args&&... args) {
  if (LogLinesOn()) WriteLogLine(fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace quorvex::support
