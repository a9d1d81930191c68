/*
 * Formats a list of inputs one after another through a single formatter, then prints the result,
 * names the input if it would change, or rewrites it, depending on the mode. FormatFiles drives
 * the run: it reads an input, formats it, compares the two texts and hands rewrites to
 * ReplaceFile. A failure is reported at once and recorded in the outcome flags, and the loop moves
 * on to the next input. ReplaceFile finishes a copy first and renames it last, so an error on the
 * way leaves the target as it was.
 */
#include "cli/fmt_run.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "cli/progress.hpp"
#include "cli/terminal_output.hpp"
#include "support/regular_file.hpp"
#include "support/uri.hpp"

namespace quorvex::cli {

namespace {

// Standard input is read until a read returns 0, because a pipe may deliver less than a full
// buffer at a time; a read interrupted by a signal is repeated.
support::Result<std::string> readInput(const std::string& path) {
  if (path != "-") return support::ReadRegularFile(path, path);
  std::string text;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(0, buf, sizeof buf);
    if (n == 0) return text;
    if (n < 0) {
      if (errno == EINTR) continue;
      return support::Fail(fmt::format("read standard input: {}", std::strerror(errno)));
    }
    text.append(buf, static_cast<size_t>(n));
  }
}

// Reads errno at the moment of the call, so call it before anything else that may change errno.
std::string errnoText(std::string_view op, const std::string& path) {
  return fmt::format("{} {}: {}", op, path, std::strerror(errno));
}

}  // namespace

evaluation::FormatOptions JsonnetfmtDefaults() {
  evaluation::FormatOptions o;
  o.Indent = 2;
  o.MaxBlankLines = 2;
  o.Strings = evaluation::StringStyle::kSingle;
  o.Comments = evaluation::CommentStyle::kSlash;
  o.PrettyFieldNames = true;
  o.PadArrays = false;
  o.PadObjects = true;
  o.SortImports = true;
  return o;
}

support::Status ReplaceFile(const std::string& path, const std::string& text) {
  // Rename replaces a symbolic link itself: write beside its target instead.
  char real[PATH_MAX];
  if (::realpath(path.c_str(), real) == nullptr) return support::Fail(errnoText("resolve", path));
  const std::string target = real;
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return support::Fail(errnoText("stat", path));
  const std::string dir = support::DirName(target);
  std::string base = target.substr(target.rfind('/') + 1);
  // The copy sits in the target's own directory because rename cannot cross file systems. For
  // /a/b.jsonnet the template is /a/.b.jsonnet.quorvex-XXXXXX, and mkstemp overwrites the X's in
  // place, so temp then holds the real name.
  std::string temp = fmt::format("{}/.{}.quorvex-XXXXXX", dir, base);
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return support::Fail(errnoText("create a temporary file for", path));
  // The message is built by the caller before this body runs, so close and unlink cannot disturb
  // the errno it reports.
  const auto fail = [&](std::string why) {
    ::close(fd);
    ::unlink(temp.c_str());
    return support::Fail(std::move(why));
  };
  // mkstemp creates the file readable and writable by its owner alone; the mask keeps the
  // permission bits of st_mode and drops the file type.
  if (::fchmod(fd, st.st_mode & 07777) != 0) return fail(errnoText("set the permissions of a copy of", path));
  std::string_view left = text;
  while (!left.empty()) {
    const ssize_t n = ::write(fd, left.data(), left.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errnoText("write a copy of", path));
    }
    // A write may take only part of the text; the rest goes in the next round.
    left.remove_prefix(static_cast<size_t>(n));
  }
  // Flushed before the rename, so that after a system crash the name does not lead to contents
  // that never reached the disk.
  if (::fsync(fd) != 0) return fail(errnoText("write a copy of", path));
  if (::close(fd) != 0) {
    ::unlink(temp.c_str());
    return support::Fail(errnoText("write a copy of", path));
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    // Built before unlink, which may overwrite errno.
    const std::string why = errnoText("replace", path);
    ::unlink(temp.c_str());
    return support::Fail(why);
  }
  return {};
}

FmtOutcome FormatFiles(const std::vector<std::string>& files, const FmtSettings& settings,
                       const std::string& workerProgram) {
  FmtOutcome outcome;
  evaluation::Formatter formatter(workerProgram);
  Progress progress("formatting", files.size());
  for (const auto& path : files) {
    const auto done = [&progress] { progress.Tick(); };
    auto text = readInput(path);
    if (!text) {
      WriteErr(fmt::format("quorvex fmt: {}\n", text.error().message));
      outcome.Unreadable = true;
      done();
      continue;
    }
    auto formatted = formatter.Format(path == "-" ? "<stdin>" : path, *text, settings.Options);
    if (!formatted) {
      WriteErr(fmt::format("quorvex fmt: {}: {}\n", path, formatted.error().message));
      outcome.Failed = true;
      done();
      continue;
    }
    const bool changed = *formatted != *text;
    // Once set, the flag stays set whatever the later files give.
    outcome.Changed = outcome.Changed || changed;
    switch (settings.Mode) {
      case FmtMode::kPrint:
        WriteOut(*formatted);
        break;
      case FmtMode::kTest:
        if (changed) WriteOut(path + "\n");
        break;
      case FmtMode::kInPlace:
        if (changed) {
          if (auto st = ReplaceFile(path, *formatted); !st) {
            WriteErr(fmt::format("quorvex fmt: {}\n", st.error().message));
            outcome.Failed = true;
          }
        }
        break;
    }
    done();
  }
  return outcome;
}

}  // namespace quorvex::cli
