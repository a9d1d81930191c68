// A read-only view of the workspace root directory, addressed by clean
// slash-separated names relative to it ("." is the root itself). Names that
// are not clean ("", "a//b", "./a", "a/"), that climb out ("..") or are
// absolute, and symbolic links that lead outside the root, are refused
// exactly like a missing file, so nothing outside the root is ever read
// through this view.
//
// Threads: immutable after construction; callable from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.hpp"

namespace quorvex::evaluation {

struct FileInfo {
  std::string name;  // the last element of the name
  bool isDir = false;
  std::uint64_t size = 0;
};

struct DirEntry {
  std::string name;
  bool isDir = false;
};

class RootFS {
 public:
  // `dir` is the root directory's path; it need not exist (every lookup then
  // fails like a missing file).
  explicit RootFS(std::string dir);

  const std::string& Dir() const { return dir_; }

  // Errors read like "stat bazel-bin: no such file or directory". Only regular
  // files are read (see support/regular_file.hpp).
  support::Result<FileInfo> Stat(std::string_view name) const;
  support::Result<std::string> ReadFile(std::string_view name) const;
  // Entries sorted by name; entries that the view would refuse are left out.
  support::Result<std::vector<DirEntry>> ReadDir(std::string_view name) const;

  // Whether `name` is a clean relative name this view accepts.
  static bool ValidName(std::string_view name);

 private:
  // The real path of `name` when it exists inside the root.
  support::Result<std::string> resolve(std::string_view op, std::string_view name) const;

  std::string dir_;
  std::string realRoot_;  // empty when the root cannot be resolved
};

}  // namespace quorvex::evaluation
