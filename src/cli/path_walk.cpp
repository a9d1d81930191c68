/*
 * Expands the paths given on the command line into a list of Jsonnet files. Named handles a path
 * as the user gave it, and walk descends into directories, recording files and problems in the
 * shared result. One Walker serves all the paths, so its sets of visited directories and files
 * prevent repeats across overlapping arguments as well as within one tree.
 */
#include "cli/path_walk.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include <fmt/format.h>

namespace quorvex::cli {

namespace {

using FileId = std::pair<dev_t, ino_t>;

// Leaves out a leading "." and avoids a double slash: "." and a.jsonnet give a.jsonnet, "/" and
// a.jsonnet give /a.jsonnet.
std::string join(const std::string& dir, const std::string& name) {
  if (dir == ".") return name;
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

class Walker {
 public:
  explicit Walker(FoundFiles& out) : out_(out) {}

  void Named(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link is treated as what it points to.
    if (::stat(path.c_str(), &st) != 0) {
      problem(path, std::strerror(errno));
      return;
    }
    if (S_ISDIR(st.st_mode)) {
      // Comparing the counts before and after tells whether the walk added anything.
      const size_t before = out_.Files.size();
      const size_t problems = out_.Problems.size();
      walk(path, st);
      if (out_.Files.size() == before && out_.Problems.size() == problems) out_.Empty.push_back(path);
    } else if (S_ISREG(st.st_mode)) {
      addFile(path, st);
    } else {
      problem(path, "not a regular file or directory");
    }
  }

 private:
  void problem(const std::string& path, std::string_view why) { out_.Problems.push_back(fmt::format("{}: {}", path, why)); }

  void addFile(const std::string& path, const struct stat& st) {
    // Files are told apart by device and inode, so one reached through two paths or links is
    // listed once, under the path met first.
    if (files_.insert({st.st_dev, st.st_ino}).second) out_.Files.push_back(path);
  }

  void walk(const std::string& dir, const struct stat& st) {
    // Stops endless descent when a symbolic link leads back to a directory above it.
    if (!dirs_.insert({st.st_dev, st.st_ino}).second) return;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) {
      problem(dir, std::strerror(errno));
      return;
    }
    // The names are collected and the directory closed before descending, so deep trees do not
    // hold many directories open.
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      names.push_back(name);
    }
    ::closedir(d);
    // readdir gives no fixed order; sorting makes the output repeatable.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
      const std::string path = join(dir, name);
      struct stat entry {};
      if (::stat(path.c_str(), &entry) != 0) {
        // A dangling link or an entry gone meanwhile matters only when it
        // would have been linted.
        if (IsJsonnetFileName(name)) problem(path, std::strerror(errno));
        continue;
      }
      if (S_ISDIR(entry.st_mode)) {
        // Applies only to directories met during the walk: one named on the command line enters
        // through Named, and a hidden Jsonnet file is still added.
        if (name == "vendor" || name.starts_with('.')) continue;
        walk(path, entry);
      } else if (IsJsonnetFileName(name)) {
        if (S_ISREG(entry.st_mode)) {
          addFile(path, entry);
        } else {
          problem(path, "not a regular file");
        }
      }
    }
  }

  FoundFiles& out_;
  std::set<FileId> dirs_;
  std::set<FileId> files_;
};

}  // namespace

bool IsJsonnetFileName(std::string_view name) {
  return name.ends_with(".jsonnet") || name.ends_with(".libsonnet");
}

FoundFiles FindJsonnetFiles(const std::vector<std::string>& paths) {
  FoundFiles out;
  Walker walker(out);
  for (const auto& p : paths) walker.Named(p);
  return out;
}

}  // namespace quorvex::cli
