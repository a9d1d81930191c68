// The importer of one evaluation machine: remembers every answer of the
// server's importer, found or not, for the machine's life, and hands out one
// shared contents object per found-at file.
//
// Answers are keyed by the importing file's directory and the import path,
// because the Jsonnet library tells its import callback only the directory
// of the importing file ("/ws/sub/"). Import takes `lock` for the whole call,
// including the wrapped importer's search; any thread.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "evaluation/importer.hpp"

namespace quorvex::evaluation {

class cachedImporter : public Importer {
 public:
  explicit cachedImporter(std::shared_ptr<Importer> real);

  // `importingFile` may be a file path or a directory path ending in "/".
  support::Result<ImportResult> Import(std::string_view importingFile, std::string_view importPath) override;

  // Drops the contents kept for the found-at path `path` and every answer
  // that led to it, so that the next import of the file reads it afresh
  // (an open document changed). Answers of "not found" stay.
  void Forget(const std::string& path);

  // The contents kept for the found-at path `path`, if still `read`, become
  // `same`, an equal text held elsewhere (the tree of an earlier read), so
  // that a large library is kept once, not once per read.
  void Share(const std::string& path, const std::shared_ptr<const std::string>& read,
             std::shared_ptr<const std::string> same);

 private:
  using Key = std::pair<std::string, std::string>;  // (directory with trailing "/", import path)

  std::mutex lock;
  std::map<Key, support::Error> notFound;
  std::map<Key, std::string> foundAt;
  std::map<std::string, std::shared_ptr<const std::string>> cache;
  const std::shared_ptr<Importer> real;
};

// The directory part of a path the way the Jsonnet library forms it: up to and
// including the last "/", or "" when there is none.
std::string ImportDirectory(std::string_view path);

}  // namespace quorvex::evaluation
