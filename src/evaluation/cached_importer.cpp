#include "evaluation/cached_importer.hpp"

namespace quorvex::evaluation {

std::string ImportDirectory(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  return std::string(path.substr(0, slash + 1));
}

cachedImporter::cachedImporter(std::shared_ptr<Importer> realImporter) : real(std::move(realImporter)) {}

support::Result<ImportResult> cachedImporter::Import(std::string_view importingFile, std::string_view importPath) {
  std::lock_guard guard(lock);
  Key key{ImportDirectory(importingFile), std::string(importPath)};
  if (auto it = foundAt.find(key); it != foundAt.end()) return ImportResult{cache.at(it->second), it->second};
  if (auto it = notFound.find(key); it != notFound.end()) return std::unexpected(it->second);

  // The wrapped importer only looks at the directory, so the directory stands
  // in for the importing file and every file of one directory shares answers.
  // A name without any "/" (a document that is not a file) is passed on as it is.
  auto got = real->Import(key.first.empty() ? importingFile : std::string_view(key.first), importPath);
  if (!got) {
    notFound.emplace(std::move(key), got.error());
    return got;
  }
  auto [slot, inserted] = cache.try_emplace(got->FoundAt, got->Contents);
  foundAt.emplace(std::move(key), got->FoundAt);
  return ImportResult{slot->second, std::move(got->FoundAt)};
}

void cachedImporter::Forget(const std::string& path) {
  std::lock_guard guard(lock);
  cache.erase(path);
  std::erase_if(foundAt, [&](const auto& entry) { return entry.second == path; });
}

void cachedImporter::Share(const std::string& path, const std::shared_ptr<const std::string>& read,
                           std::shared_ptr<const std::string> same) {
  std::lock_guard guard(lock);
  if (auto it = cache.find(path); it != cache.end() && it->second == read && same && *same == *read) {
    it->second = std::move(same);
  }
}

}  // namespace quorvex::evaluation
