// Completion inside an import path: the names of the files and directories
// that the path can continue with, gathered from the workspace root, the
// search paths, the configured library paths and the jsonnet-bundler
// project's library directories. Reads the file system;
// any thread.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "evaluation/root_fs.hpp"
#include "protocol/protocol.hpp"

namespace quorvex::features {

// Where imports are looked up, in this order: the workspace root, then each
// search path, then each library path, then the project's directories.
struct ImportBases {
  const evaluation::RootFS* root = nullptr;  // the workspace view; null when there is none
  std::span<const std::string> searchPaths;  // relative to the root
  // Relative ones are read through the workspace view; absolute ones are
  // the user's own setting and are read from the file system directly.
  std::span<const std::string> jpaths;
  // The library directories of the importing file's jsonnet-bundler or
  // Tanka project, relative to the root (evaluation::ProjectPaths); asked for
  // only when an import path is completed.
  std::function<std::vector<std::string>()> bundlerPaths;
};

// One item per entry of the directory that `path` names or lies in, first
// met across the bases: label the name, kind Folder or File. Names that
// begin with "." are left out; unreadable directories add nothing.
std::vector<protocol::CompletionItem> ImportPathItems(std::string_view path, const ImportBases& bases);

}  // namespace quorvex::features
