// The importer contract shared by the import layers: given the importing
// file's path and an import path as written, the contents of the file it
// names and the path where it was found. Implementations say which threads
// may call them.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "support/error.hpp"

namespace quorvex::evaluation {

struct ImportResult {
  // Shared so that every import of one file can get the very same object.
  std::shared_ptr<const std::string> Contents;
  // The file-system path that was read; the imported file's name from then on.
  std::string FoundAt;
};

class Importer {
 public:
  virtual ~Importer() = default;
  // `importingFile` is the path the importing file is known by; only its
  // directory matters, so a directory path ending in "/" is fine too.
  virtual support::Result<ImportResult> Import(std::string_view importingFile, std::string_view importPath) = 0;
  // A new evaluation machine starts with this importer: what the importer
  // keeps for a machine's life (where projects lie) is looked up afresh.
  virtual void MachineStarted() {}
};

}  // namespace quorvex::evaluation
