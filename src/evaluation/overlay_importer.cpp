/*
 * Resolves an import by building a ranked list of candidate URIs and returning the first that
 * readURI can read. RelativePath, which works on the text alone, places files relative to the
 * workspace root; its result selects the directories to join and, in readURI, whether the root's
 * reader or a direct read is used. The library paths and the project cache can be swapped while
 * imports run, so each has its own lock.
 */
#include "evaluation/overlay_importer.hpp"

#include <algorithm>
#include <chrono>

#include "support/go_text.hpp"
#include "support/log.hpp"
#include "support/regular_file.hpp"
#include "support/uri.hpp"

namespace quorvex::evaluation {

using support::Fail;
using support::Result;

Result<std::string> RelativePath(std::string_view basepath, std::string_view targpath) {
  const std::string base0 = support::CleanPath(basepath);
  const std::string targ = support::CleanPath(targpath);
  // Equal paths must leave here: the loop below stops only at a differing element, and they have
  // none.
  if (targ == base0) return std::string(".");
  // An empty base makes target "a/b" come out as "a/b"; with "." it would be "../a/b".
  const std::string base = base0 == "." ? std::string() : base0;
  const bool baseRooted = !base.empty() && base[0] == '/';
  const bool targRooted = !targ.empty() && targ[0] == '/';
  auto cannot = [&] {
    return Fail(fmt::format("Rel: can't make {} relative to {}", targpath, basepath));
  };
  if (baseRooted != targRooted) return cannot();
  // Step over the leading elements the two paths share.
  const size_t bl = base.size(), tl = targ.size();
  size_t b0 = 0, bi = 0, t0 = 0, ti = 0;
  for (;;) {
    while (bi < bl && base[bi] != '/') ++bi;
    while (ti < tl && targ[ti] != '/') ++ti;
    if (std::string_view(targ).substr(t0, ti - t0) != std::string_view(base).substr(b0, bi - b0)) break;
    if (bi < bl) ++bi;
    if (ti < tl) ++ti;
    b0 = bi;
    t0 = ti;
  }
  // A rest starting with ".." climbs out of a directory whose name the text does not give, so no
  // way back down can be written.
  if (std::string_view(base).substr(b0, bi - b0) == "..") return cannot();
  // Each base element left costs one "..": base "/w/a/b" and target "/w/c" share "/w/", the rest
  // "a/b" has one slash, and the result is "../../c".
  if (b0 != bl) {
    size_t seps = 0;
    for (size_t i = b0; i < bl; ++i) seps += base[i] == '/';
    std::string out = "..";
    for (size_t i = 0; i < seps; ++i) out += "/..";
    if (t0 != tl) {
      out += '/';
      out += targ.substr(t0);
    }
    return out;
  }
  return targ.substr(t0);
}

// rootPath_ is computed from the member rootURI_, which must therefore stay declared before it.
OverlayImporter::OverlayImporter(const overlay::Overlay& overlay, std::string rootURI, RootReader rootFS,
                                 std::vector<std::string> paths)
    : overlay_(overlay),
      rootURI_(std::move(rootURI)),
      rootPath_(support::URIToPath(rootURI_).value_or(rootURI_)),
      rootFS_(std::move(rootFS)),
      paths_(std::move(paths)) {
  // Makes the first cache; projects() would return null without it.
  MachineStarted();
}

void OverlayImporter::MachineStarted() {
  // A marker is a file the workspace view reads: a directory, a FIFO or an
  // unreadable file is none.
  auto cache = std::make_shared<ProjectPathCache>([fs = rootFS_](std::string_view name) { return fs(name).has_value(); });
  // Swapped, not cleared: an import still holding the old cache finishes on it.
  std::lock_guard lock(projectsLock_);
  projects_ = std::move(cache);
}

std::shared_ptr<ProjectPathCache> OverlayImporter::projects() const {
  std::lock_guard lock(projectsLock_);
  return projects_;
}

std::vector<std::string> OverlayImporter::ProjectPathsOf(std::string_view path) const {
  auto dir = RelativePath(rootPath_, support::DirName(path));
  if (!dir) return {};
  return projects()->PathsOf(*dir);
}

void OverlayImporter::SetJPaths(std::vector<std::string> jpaths) {
  std::lock_guard lock(jpathLock_);
  jpaths_ = std::move(jpaths);
}

Result<ImportResult> OverlayImporter::Import(std::string_view importingFile, std::string_view importPath) {
  const std::string& root = rootPath_;
  // An absolute path is made relative to the root, "/w/lib/a" under "/w" giving "lib/a", so that
  // the joins below apply to it too.
  std::string q(importPath);
  if (!q.empty() && q[0] == '/') {
    // Between two absolute paths the relative path always exists.
    if (auto rel = RelativePath(root, q)) q = *rel;
  }
  auto dir = RelativePath(root, support::DirName(importingFile));
  if (!dir) {
    return Fail(fmt::format("failed to open '{}' -- could not relativize '{}' to root '{}' {}", q, importingFile,
                            rootURI_, dir.error().message));
  }

  std::vector<std::string> candidates;
  // The order is the ranking: a file at the root shadows one of the same name beside the importing
  // file.
  candidates.push_back(support::PathToURI(support::JoinPath(root, q)));
  candidates.push_back(support::PathToURI(support::JoinPath(support::JoinPath(root, *dir), q)));
  for (const auto& s : paths_) {
    candidates.push_back(support::PathToURI(support::JoinPath(support::JoinPath(root, s), q)));
  }
  std::vector<std::string> jpaths;
  {
    // Copied so that this lock is not held while files are read.
    std::lock_guard lock(jpathLock_);
    jpaths = jpaths_;
  }
  for (const auto& j : jpaths) {
    const std::string base = !j.empty() && j[0] == '/' ? j : support::JoinPath(root, j);
    candidates.push_back(support::PathToURI(support::JoinPath(base, q)));
  }
  for (const auto& b : projects()->PathsOf(*dir)) {
    std::string c = support::PathToURI(support::JoinPath(support::JoinPath(root, b), q));
    // A library path naming the same directory already stands earlier.
    if (std::find(candidates.begin(), candidates.end(), c) == candidates.end()) candidates.push_back(std::move(c));
  }

  const std::string list = support::FormatList(candidates);
  support::tracef("read-path: path='{}' from='{}' candidates={}", q, importingFile, list);
  support::tracef("searching for path '{}' in candidates {}", q, list);
  for (const auto& c : candidates) {
    // The reason a read failed is dropped; the final error names only the candidates.
    auto bytes = readURI(c);
    if (!bytes) continue;
    std::string foundAt = support::URIToPath(c).value_or(c);
    support::tracef("read-path-hit: path='{}' foundAt={}", q, foundAt);
    return ImportResult{std::make_shared<const std::string>(std::move(*bytes)), std::move(foundAt)};
  }
  return Fail(fmt::format("path '{}' not found in candidates {}", q, list));
}

Result<std::string> OverlayImporter::readURI(const std::string& uri) const {
  // Asked before the URI becomes a path, so overlay text is found even for a URI that names no
  // file. An entry without Contents falls through to the disk.
  if (auto entry = overlay_.Parsed(uri); entry && entry->Contents) return *entry->Contents;

  const std::optional<std::string> path = support::URIToPath(uri);
  if (!path) return Fail(fmt::format("failed to open URI '{}': not a file URI", uri));
  auto rel = RelativePath(rootPath_, *path);
  if (!rel) return Fail(fmt::format("failed to open URI '{}': {}", uri, rel.error().message));
  const std::string& t = *rel;

  // The slash in "../" matters: a name such as "..a/x" lies inside the root.
  if (!path->empty() && (*path)[0] == '/' && (t == ".." || t.starts_with("../"))) {
    support::tracef("attempting import of file outside of workspace (root={}): {}", rootPath_, t);
    return support::ReadRegularFile(*path, *path);
  }

  const auto start = std::chrono::steady_clock::now();
  auto bytes = rootFS_(t);
  const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
  support::tracef("read file {} in {} (size={} err={})", t, support::FormatDuration(took),
                  bytes ? bytes->size() : 0, bytes ? std::string("<nil>") : bytes.error().message);
  return bytes;
}

}  // namespace quorvex::evaluation
