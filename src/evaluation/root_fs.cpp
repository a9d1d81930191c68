/*
 * Turns names relative to a root directory into real paths and answers look-ups, reads and
 * listings from them. Stat, ReadFile and ReadDir each go through resolve, which checks the name's
 * form, follows symbolic links with realpath and then compares the result with realRoot_. ReadDir
 * also calls Stat for its entries, so a listing shows what a look-up of the same name would find.
 */
#include "evaluation/root_fs.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "support/regular_file.hpp"

namespace quorvex::evaluation {

using support::Fail;
using support::Result;

namespace {

std::string RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> p(::realpath(path.c_str(), nullptr), &std::free);
  return p ? std::string(p.get()) : std::string();
}

// "stat a/b: no such file or directory"
support::Error PathError(std::string_view op, std::string_view name, int err) {
  std::string text = std::strerror(err);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return support::Error(fmt::format("{} {}: {}", op, name, text));
}

}  // namespace

// realRoot_ is computed from dir_, as the parameter is moved from by then. It is resolved once, so
// a root directory created later stays out of reach of this object.
RootFS::RootFS(std::string dir) : dir_(std::move(dir)), realRoot_(RealPath(dir_)) {}

bool RootFS::ValidName(std::string_view name) {
  if (name == ".") return true;
  if (name.empty() || name.front() == '/') return false;
  size_t i = 0;
  // The <= lets a trailing slash show up as an empty last element, so "a/" is refused.
  while (i <= name.size()) {
    size_t j = name.find('/', i);
    if (j == std::string_view::npos) j = name.size();
    const std::string_view elem = name.substr(i, j - i);
    if (elem.empty() || elem == "." || elem == "..") return false;
    i = j + 1;
  }
  return true;
}

Result<std::string> RootFS::resolve(std::string_view op, std::string_view name) const {
  if (!ValidName(name) || realRoot_.empty()) return Fail(PathError(op, name, ENOENT));
  if (name == ".") return realRoot_;
  const std::string joined = realRoot_ + "/" + std::string(name);
  // Keeps an older errno from being reported.
  errno = 0;
  std::string real = RealPath(joined);
  if (real.empty()) return Fail(PathError(op, name, errno == 0 ? ENOENT : errno));
  // The slash after the prefix matters: with root "/w", "/w2/a" shares the prefix but is outside.
  // Root "/" already ends in one.
  const bool inside = real == realRoot_ ||
                      (real.size() > realRoot_.size() && real.compare(0, realRoot_.size(), realRoot_) == 0 &&
                       (realRoot_ == "/" || real[realRoot_.size()] == '/'));
  if (!inside) return Fail(PathError(op, name, ENOENT));
  return real;
}

Result<FileInfo> RootFS::Stat(std::string_view name) const {
  auto real = resolve("stat", name);
  if (!real) return Fail(real.error());
  struct stat st {};
  if (::stat(real->c_str(), &st) != 0) return Fail(PathError("stat", name, errno));
  FileInfo info;
  const size_t slash = name.rfind('/');
  // The name asked for, not that of a link's target; the type and size are the target's.
  info.name = std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
  info.isDir = S_ISDIR(st.st_mode);
  info.size = static_cast<std::uint64_t>(st.st_size);
  return info;
}

Result<std::string> RootFS::ReadFile(std::string_view name) const {
  auto real = resolve("open", name);
  if (!real) return Fail(real.error());
  return support::ReadRegularFile(*real, name);
}

Result<std::vector<DirEntry>> RootFS::ReadDir(std::string_view name) const {
  auto real = resolve("open", name);
  if (!real) return Fail(real.error());
  DIR* d = ::opendir(real->c_str());
  if (d == nullptr) return Fail(PathError("open", name, errno));
  std::vector<DirEntry> out;
  // ValidName refuses "./x", so entries of the root get no prefix.
  const std::string prefix = name == "." ? std::string() : std::string(name) + "/";
  while (struct dirent* e = ::readdir(d)) {
    const std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    // Judges a link by its target: a link to a directory inside the root counts as a directory.
    auto info = Stat(prefix + std::string(n));
    if (!info) continue;  // refused or vanished: as if it were not there
    out.push_back(DirEntry{std::string(n), info->isDir});
  }
  ::closedir(d);
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

}  // namespace quorvex::evaluation
