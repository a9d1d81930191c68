/*
 * A locked map from URI to tree; Get returns its own copy of the handle, so a later Set or Forget
 * does not take it from the caller.
 */
#include "server/last_trees.hpp"

namespace quorvex::server {

std::optional<syntax::Tree> LastTrees::Get(const std::string& uri) const {
  std::lock_guard guard(lock_);
  auto it = trees_.find(uri);
  if (it == trees_.end()) return std::nullopt;
  return it->second;
}

void LastTrees::Set(const std::string& uri, syntax::Tree tree) {
  std::lock_guard guard(lock_);
  trees_[uri] = std::move(tree);
}

void LastTrees::Forget(const std::string& uri) {
  std::lock_guard guard(lock_);
  trees_.erase(uri);
}

}  // namespace quorvex::server
