// The server's importer: turns an import path into a list of candidate files
// (the workspace root, the importing file's directory, the server's search
// paths, the configured library paths, then the library directories of the
// jsonnet-bundler or Tanka project the importing file belongs to, see
// project_paths.hpp) and reads the first one that can be read, preferring the
// editor's text of open documents over the disk.
//
// Threads: Import and readURI may run on any thread at once (evaluation
// machines of different documents); SetJPaths may run meanwhile, on the
// protocol reader thread. Lock order: jpathLock is taken alone, never while
// the overlay's locks are held by this class.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "evaluation/importer.hpp"
#include "evaluation/project_paths.hpp"
#include "overlay/overlay.hpp"
#include "support/error.hpp"

namespace quorvex::evaluation {

// Reads a file under the workspace root by a clean relative name ("a/b.jsonnet":
// no ".", "..", leading "/"). Whatever it refuses it reports like a missing
// file. Called from any thread.
using RootReader = std::function<support::Result<std::string>(std::string_view cleanRelativeName)>;

class OverlayImporter : public Importer {
 public:
  // `paths` are the server's search paths relative to the root ("bazel-bin").
  // The overlay must outlive the importer.
  OverlayImporter(const overlay::Overlay& overlay, std::string rootURI, RootReader rootFS,
                  std::vector<std::string> paths);

  support::Result<ImportResult> Import(std::string_view importingFile, std::string_view importPath) override;

  // Replaces the library search paths (absolute, or relative to the root).
  void SetJPaths(std::vector<std::string> jpaths);

  // Forgets where projects lie (see ProjectPathCache).
  void MachineStarted() override;

  // The project library directories for imports from the file `path`,
  // relative to the root (project_paths.hpp); empty outside the root.
  std::vector<std::string> ProjectPathsOf(std::string_view path) const;

  // The bytes of a candidate: the newest parsed text when the document is
  // open, else the file (through rootFS inside the root, directly outside it).
  support::Result<std::string> readURI(const std::string& uri) const;

 private:
  const overlay::Overlay& overlay_;
  const std::string rootURI_;
  const std::string rootPath_;
  const RootReader rootFS_;
  const std::vector<std::string> paths_;

  mutable std::mutex jpathLock_;
  std::vector<std::string> jpaths_;  // guarded by jpathLock_

  std::shared_ptr<ProjectPathCache> projects() const;
  mutable std::mutex projectsLock_;  // taken alone, briefly
  std::shared_ptr<ProjectPathCache> projects_;  // guarded by projectsLock_
};

// Lexical relative path from `base` to `target`, like Go's filepath.Rel:
// "../" elements where the target lies outside; an error when one path is
// absolute and the other is not.
support::Result<std::string> RelativePath(std::string_view base, std::string_view target);

}  // namespace quorvex::evaluation
