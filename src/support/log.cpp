/*
 * Builds each log line in memory and then writes it to descriptor 2, bypassing the buffers of
 * stdio and iostreams. One process-wide atomic flag decides whether anything is written.
 */
#include "support/log.hpp"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <unistd.h>

namespace quorvex::support {

std::string LogTimestamp(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto since = t.time_since_epoch();
  const auto secs = duration_cast<seconds>(since);
  auto frac = duration_cast<nanoseconds>(since - secs).count();
  if (frac < 0) frac += 1'000'000'000;
  std::time_t tt = secs.count();
  std::tm tm{};
  localtime_r(&tt, &tm);
  // Day comes before month. Dividing nanoseconds by 10'000 leaves five digits: half a second is
  // 500'000'000, shown as 50000.
  return fmt::format("{:02}{:02} {:02}:{:02}:{:02}.{:05}", tm.tm_mday, tm.tm_mon + 1, tm.tm_hour,
                     tm.tm_min, tm.tm_sec, frac / 10'000);
}

std::string LogLine(std::chrono::system_clock::time_point t, std::string_view message) {
  std::string line;
  // The 24 covers the 22 bytes around the message: 'I', a 19-character stamp, ']' and the line
  // feed.
  line.reserve(message.size() + 24);
  line += 'I';
  line += LogTimestamp(t);
  line += ']';
  line += message;
  line += '\n';
  return line;
}

namespace {
std::atomic<bool> logLines{true};
}  // namespace

// Relaxed order is enough, since the flag publishes no other data.
void SetLogLines(bool on) { logLines.store(on, std::memory_order_relaxed); }
bool LogLinesOn() { return logLines.load(std::memory_order_relaxed); }

void WriteLogLine(std::string_view message) {
  if (!LogLinesOn()) return;
  const std::string line = LogLine(std::chrono::system_clock::now(), message);
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(2, p, left);
    if (n < 0) {
      // A signal before any byte was written means trying again; other failures drop the rest of
      // the line silently.
      if (errno == EINTR) continue;
      return;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace quorvex::support
