// Reading the reference package's Jsonnet files for the conformance runs.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tree_resolver.hpp"

namespace quorvex::testutil {

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every .jsonnet and .libsonnet file below the given folders of root, sorted
// so that runs report in the same order.
inline std::vector<std::filesystem::path> JsonnetFiles(const std::filesystem::path& root,
                                                       std::initializer_list<const char*> folders) {
  namespace fs = std::filesystem;
  std::vector<fs::path> out;
  for (const char* sub : folders) {
    fs::path dir = root / sub;
    if (!fs::is_directory(dir)) continue;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
      if (!e.is_regular_file()) continue;
      auto ext = e.path().extension();
      if (ext == ".jsonnet" || ext == ".libsonnet") out.push_back(e.path());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Imports resolved beside the importing file only, as the reference package's
// own files expect.
inline std::optional<ImportedText> ReadBeside(std::string_view importingFile, std::string_view path) {
  namespace fs = std::filesystem;
  fs::path p = fs::path(importingFile).parent_path() / fs::path(path);
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return std::nullopt;
  return ImportedText{p.lexically_normal().string(), ReadFile(p)};
}

}  // namespace quorvex::testutil
