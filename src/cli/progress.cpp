/*
 * Counts finished files under one lock and redraws a single terminal line in place; the destructor
 * erases it.
 */
#include "cli/progress.hpp"

#include <unistd.h>

#include <fmt/format.h>

#include "cli/terminal_output.hpp"

namespace quorvex::cli {

using namespace std::chrono_literals;

Progress::Progress(std::string verb, std::size_t total)
    : verb_(std::move(verb)), total_(total), terminal_(::isatty(2) == 1), start_(std::chrono::steady_clock::now()) {}

Progress::~Progress() {
  if (drawn_) WriteErr("\r\033[K");
}

void Progress::Tick() {
  if (!terminal_) return;
  std::lock_guard guard(lock_);
  ++done_;
  const auto now = std::chrono::steady_clock::now();
  // Ticks that draw nothing still count, so the next line drawn shows the full number done.
  if (now - start_ < 1s || (drawn_ && now - lastDraw_ < 100ms)) return;
  WriteErr(fmt::format("\r{} {}/{} files\033[K", verb_, done_, total_));
  drawn_ = true;
  lastDraw_ = now;
}

}  // namespace quorvex::cli
