#include "features/import_path_completion.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "support/uri.hpp"

namespace quorvex::features {
namespace {

namespace fs = std::filesystem;
using evaluation::DirEntry;

bool IsAbsolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

// The entries of a directory outside the workspace view, sorted by name,
// each a directory when what it names (links followed) is one. Entries that
// cannot be examined are left out, as the workspace view does.
std::vector<DirEntry> ReadAbsoluteDir(const std::string& dir) {
  std::vector<DirEntry> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code statErr;
    const fs::file_status st = fs::status(it->path(), statErr);
    if (statErr || !fs::exists(st)) continue;
    out.push_back(DirEntry{it->path().filename().string(), fs::is_directory(st)});
  }
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

std::vector<DirEntry> ReadBaseDir(const ImportBases& bases, std::string_view base, std::string_view dir) {
  if (IsAbsolute(base)) return ReadAbsoluteDir(support::JoinPath(base, dir));
  if (bases.root == nullptr) return {};
  auto entries = bases.root->ReadDir(support::JoinPath(base, dir));
  return entries ? std::move(*entries) : std::vector<DirEntry>{};
}

// The directory to list: the path itself when it names a directory under
// the root, else the path without its last element.
std::string DirectoryOf(std::string_view path, const ImportBases& bases) {
  const std::string cleaned = support::CleanPath(path);
  if (bases.root != nullptr) {
    if (auto info = bases.root->Stat(cleaned); info && info->isDir) return cleaned;
  }
  return support::DirName(path);
}

}  // namespace

std::vector<protocol::CompletionItem> ImportPathItems(std::string_view path, const ImportBases& bases) {
  std::vector<std::vector<DirEntry>> listings;
  if (IsAbsolute(path)) {
    // An absolute import names the same file from every base.
    const std::string cleaned = support::CleanPath(path);
    std::error_code ec;
    listings.push_back(ReadAbsoluteDir(fs::is_directory(cleaned, ec) ? cleaned : support::DirName(path)));
  } else {
    const std::string dir = DirectoryOf(path, bases);
    listings.push_back(ReadBaseDir(bases, ".", dir));
    for (const std::string& base : bases.searchPaths) listings.push_back(ReadBaseDir(bases, base, dir));
    for (const std::string& base : bases.jpaths) listings.push_back(ReadBaseDir(bases, base, dir));
    if (bases.bundlerPaths) {
      for (const std::string& base : bases.bundlerPaths()) listings.push_back(ReadBaseDir(bases, base, dir));
    }
  }

  std::vector<protocol::CompletionItem> items;
  std::unordered_set<std::string> seen;
  for (const auto& listing : listings) {
    for (const DirEntry& e : listing) {
      if (!seen.insert(e.name).second || e.name.starts_with('.')) continue;
      protocol::CompletionItem item;
      item.label = e.name;
      item.kind = e.isDir ? protocol::kCompletionKindFolder : protocol::kCompletionKindFile;
      items.push_back(std::move(item));
    }
  }
  return items;
}

}  // namespace quorvex::features
