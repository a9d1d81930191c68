// The library directories of the Jsonnet project a file belongs to, ranked as
// Tanka ranks them, after the search paths the importer already has:
//
//   1. the project root's `lib/` (a project's own files shadow vendored ones);
//   2. the `vendor/` of every directory holding a "jsonnetfile.json" from the
//      importing file's directory (included) up to the project root
//      (excluded), nearest first (an environment's own vendor tree);
//   3. the project root's `vendor/`.
//
// The project root is the nearest directory, from the importing file's
// directory up to the workspace root, holding a "tkrc.yaml"; without one, the
// nearest holding a "jsonnetfile.json". Markers inside a `vendor/` directory
// count for nothing: a vendored package resolves through the project that
// vendored it, as `jsonnet -J vendor` lets vendored packages import each
// other.
//
// Threads: ProjectPaths is pure; a ProjectPathCache may be used from any
// thread.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex::evaluation {

// Whether a clean name relative to the workspace root is a marker file there:
// a regular file that can be read.
using MarkerCheck = std::function<bool(std::string_view cleanRelativeName)>;

inline constexpr std::string_view kTankaMarker = "tkrc.yaml";
inline constexpr std::string_view kBundlerMarker = "jsonnetfile.json";

// The directories above, relative to the workspace root, for `dir` (relative
// to the root, "." the root itself). Empty when `dir` belongs to no project
// or lies outside the root.
std::vector<std::string> ProjectPaths(std::string_view dir, const MarkerCheck& isMarker);

// ProjectPaths remembered per directory: finding a project costs a few file
// look-ups per directory level, so each directory is looked up once for the
// cache's life.
class ProjectPathCache {
 public:
  explicit ProjectPathCache(MarkerCheck isMarker);
  std::vector<std::string> PathsOf(std::string_view dir);

 private:
  const MarkerCheck isMarker_;
  std::mutex lock_;
  std::map<std::string, std::vector<std::string>, std::less<>> byDir_;  // guarded by lock_
};

}  // namespace quorvex::evaluation
