/*
 * Opens the file, checks its type on the open descriptor and only then reads it to the end in 64
 * KiB pieces. Each failure comes back as an Error whose text starts with the step that failed.
 */
#include "support/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace quorvex::support {
namespace {

// "no such file or directory": the system's text, starting lower-case.
std::string ErrnoText(int err) {
  std::string text = std::strerror(err);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

}  // namespace

Result<std::string> ReadRegularFile(const std::string& path, std::string_view name) {
  // Non-blocking, so that opening a FIFO without a writer returns at once.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Fail(fmt::format("open {}: {}", name, ErrnoText(errno)));
  // Closes the descriptor on every return below. The error texts are built before it runs, so
  // close cannot disturb the errno they report.
  struct CloseFd {
    int fd;
    ~CloseFd() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // Asking the descriptor rather than the path means the file checked is the very file read, even
  // if the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0) return Fail(fmt::format("stat {}: {}", name, ErrnoText(errno)));
  if (S_ISDIR(st.st_mode)) return Fail(fmt::format("read {}: is a directory", name));
  if (!S_ISREG(st.st_mode)) return Fail(fmt::format("read {}: not a regular file", name));
  std::string out;
  // The size is only a hint for the allocation; the loop reads until end of file, so a file that
  // grows is still taken up to its end.
  if (st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return Fail(fmt::format("read {}: {}", name, ErrnoText(errno)));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

}  // namespace quorvex::support
