// The files a command-line run works on: each path named is a file (taken
// whatever its name) or a directory, walked for `*.jsonnet` and `*.libsonnet`
// files, leaving out directories named `vendor` and hidden ones below the
// named directory. Nothing is opened but directories: a FIFO or a device is
// reported, never read. Each directory and file is visited once, however
// many links lead to it, so symlink loops end. Any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvex::cli {

struct FoundFiles {
  // The files in the order found (directories sorted by name), each once,
  // spelled as named or as the named directory joined with the names below.
  std::vector<std::string> Files;
  // One line per path that cannot be read: "PATH: why".
  std::vector<std::string> Problems;
  // Directories named that hold no Jsonnet file.
  std::vector<std::string> Empty;
};

// Whether a file name ends in ".jsonnet" or ".libsonnet".
bool IsJsonnetFileName(std::string_view name);

FoundFiles FindJsonnetFiles(const std::vector<std::string>& paths);

}  // namespace quorvex::cli
