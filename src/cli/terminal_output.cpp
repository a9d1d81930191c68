/*
 * Loops over write(2) until the whole text is out or a real error stops it.
 */
#include "cli/terminal_output.hpp"

#include <unistd.h>

#include <cerrno>

namespace quorvex::cli {

namespace {

bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write may take fewer bytes than offered; the loop continues with the rest.
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

bool WriteOut(std::string_view text) { return writeAll(1, text); }
bool WriteErr(std::string_view text) { return writeAll(2, text); }

}  // namespace quorvex::cli
