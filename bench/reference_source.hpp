// The reference package's source for the benchmarks that measure its files:
// taken from the build directory, fetched there when missing.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace quorvex::bench {

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The unpacked source, or an empty path when it cannot be had (the caller
// then measures the generated document only).
inline std::filesystem::path ReferenceSource() {
  namespace fs = std::filesystem;
  fs::path root = fs::path(QUORVEX_BUILD_DIR) / "jsonnet-source";
  fs::path dir = root / "jsonnet";
  if (fs::is_directory(dir / "test_suite")) return dir;
  std::string cmd =
      std::string(QUORVEX_SOURCE_DIR) + "/scripts/fetch-jsonnet-source.sh '" + root.string() + "' >/dev/null";
  if (std::system(cmd.c_str()) != 0 || !fs::is_directory(dir / "test_suite")) {
    std::cerr << "note: the jsonnet source package is not available; measuring the generated document only\n";
    return {};
  }
  return dir;
}

}  // namespace quorvex::bench
