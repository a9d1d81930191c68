// The server's importer: turns an import path into a list of candidate files
// (the workspace root, the importing file's directory, the server's search
// paths, the configured library paths, then the `vendor` and `lib` of the
// jsonnet-bundler project the importing file belongs to) and reads the first
// one that can be read, preferring the editor's text of open documents over
// the disk.
//
// Threads: Import and readURI may run on any thread at once (evaluation
// machines of different documents); SetJPaths may run meanwhile, on the
// protocol reader thread. Lock order: jpathLock is taken alone, never while
// the overlay's locks are held by this class.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "evaluation/importer.hpp"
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
};

// Whether a clean name relative to the workspace root is a file there.
using RootFileCheck = std::function<bool(std::string_view cleanRelativeName)>;

// The library directories of the jsonnet-bundler project `dir` belongs to:
// `vendor` then `lib` of the nearest directory holding a "jsonnetfile.json",
// looked for from `dir` up to the root. `dir` is relative to the root ("."
// is the root); the answer is too. Empty when no such file is found or `dir`
// lies outside the root.
std::vector<std::string> BundlerPaths(std::string_view dir, const RootFileCheck& isFile);

// Lexical relative path from `base` to `target`, like Go's filepath.Rel:
// "../" elements where the target lies outside; an error when one path is
// absolute and the other is not.
support::Result<std::string> RelativePath(std::string_view base, std::string_view target);

}  // namespace quorvex::evaluation
