/*
 * Stores each document's reads and walks them backwards from a changed file. If a imports b and b
 * imports c, a change of c finds b first, then a through b's path.
 */
#include "server/dependency_graph.hpp"

#include "support/uri.hpp"

namespace quorvex::server {

void DependencyGraph::Record(const std::string& uri, std::set<std::string> paths) {
  std::lock_guard guard(lock_);
  reads_[uri] = std::move(paths);
}

void DependencyGraph::Forget(const std::string& uri) {
  std::lock_guard guard(lock_);
  reads_.erase(uri);
}

std::vector<std::string> DependencyGraph::DependentsOf(const std::string& path) const {
  std::map<std::string, std::string> pathOf;  // document URI -> its path
  std::map<std::string, std::set<std::string>> reads;
  {
    // The walk uses a copy, so Record and Forget wait only for the copying.
    std::lock_guard guard(lock_);
    reads = reads_;
  }
  for (const auto& [uri, files] : reads) pathOf[uri] = support::URIToPath(uri).value_or(uri);

  std::vector<std::string> found;
  std::set<std::string> seen;
  std::vector<std::string> targets{path};
  while (!targets.empty()) {
    const std::string target = std::move(targets.back());
    targets.pop_back();
    for (const auto& [uri, files] : reads) {
      // Comparing paths, not URIs, keeps the changed document out even when a cycle leads back to
      // it.
      if (pathOf[uri] == path || seen.contains(uri) || !files.contains(target)) continue;
      seen.insert(uri);
      found.push_back(uri);
      targets.push_back(pathOf[uri]);
    }
  }
  return found;
}

}  // namespace quorvex::server
