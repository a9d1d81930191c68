/*
 * Walks from a directory up to the workspace root, notes which levels hold marker files, picks the
 * project root from them and lists the library directories. ProjectPathCache keeps each answer,
 * empty ones too, so a marker created later goes unnoticed until the cache is replaced.
 */
#include "evaluation/project_paths.hpp"

#include "support/uri.hpp"

namespace quorvex::evaluation {
namespace {

// Children of the root get the bare name, as "./lib" would not be the clean name a MarkerCheck
// takes.
std::string Join(const std::string& dir, std::string_view name) {
  return dir == "." ? std::string(name) : dir + "/" + std::string(name);
}

// Whether a clean relative directory lies in a `vendor/` tree (or is one).
bool InVendor(std::string_view dir) {
  size_t start = 0;
  while (start <= dir.size()) {
    size_t end = dir.find('/', start);
    if (end == std::string_view::npos) end = dir.size();
    if (dir.substr(start, end - start) == "vendor") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::vector<std::string> ProjectPaths(std::string_view dirName, const MarkerCheck& isMarker) {
  const std::string start = support::CleanPath(dirName);
  // The walk below ends only at ".", which an absolute path would never reach.
  if (start.empty() || start[0] == '/' || start == ".." || start.starts_with("../")) return {};

  // The directories from `start` up to the workspace root, outside vendor trees.
  std::vector<std::string> levels;
  for (std::string at = start;; at = support::DirName(at)) {
    if (!InVendor(at)) levels.push_back(at);
    if (at == ".") break;
  }
  std::vector<bool> bundler(levels.size());
  size_t root = levels.size();
  for (size_t i = 0; i < levels.size(); ++i) {
    bundler[i] = isMarker(Join(levels[i], kBundlerMarker));
    if (root == levels.size() && isMarker(Join(levels[i], kTankaMarker))) root = i;
  }
  if (root == levels.size()) {
    for (size_t i = 0; i < levels.size() && root == levels.size(); ++i) {
      if (bundler[i]) root = i;
    }
  }
  if (root == levels.size()) return {};

  // With jsonnetfile.json in "env/dev" and tkrc.yaml in ".", start "env/dev" gives "lib",
  // "env/dev/vendor", "vendor".
  std::vector<std::string> out{Join(levels[root], "lib")};
  for (size_t i = 0; i < root; ++i) {
    if (bundler[i]) out.push_back(Join(levels[i], "vendor"));
  }
  out.push_back(Join(levels[root], "vendor"));
  return out;
}

ProjectPathCache::ProjectPathCache(MarkerCheck isMarker) : isMarker_(std::move(isMarker)) {}


std::vector<std::string> ProjectPathCache::PathsOf(std::string_view dir) {
  {
    std::lock_guard guard(lock_);
    if (auto it = byDir_.find(dir); it != byDir_.end()) return it->second;
  }
  // Looked up outside the lock: two threads may both look, with one answer.
  auto paths = ProjectPaths(dir, isMarker_);
  std::lock_guard guard(lock_);
  // If another thread stored its answer first, try_emplace keeps and returns that one.
  return byDir_.try_emplace(std::string(dir), std::move(paths)).first->second;
}

}  // namespace quorvex::evaluation
