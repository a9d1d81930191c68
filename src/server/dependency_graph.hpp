// Which open documents read which files: for each document, the found-at
// paths its last diagnostics run imported (analysis and evaluation), so that
// a change of one document re-checks every document that imports it,
// directly or through other files.
//
// Threads: any; one lock, taken alone and briefly.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace quorvex::server {

class DependencyGraph {
 public:
  // The files document `uri` read in its latest run (replacing earlier ones).
  void Record(const std::string& uri, std::set<std::string> paths);
  void Forget(const std::string& uri);

  // The documents that read the file `path`, or read a document that does,
  // and so on; `path` itself left out. Cycles end where they meet a document
  // already found.
  std::vector<std::string> DependentsOf(const std::string& path) const;

 private:
  mutable std::mutex lock_;
  std::map<std::string, std::set<std::string>> reads_;  // guarded by lock_; by document URI
};

}  // namespace quorvex::server
