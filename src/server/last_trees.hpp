// The newest tree of each open document's own text, from which the next text
// is parsed again by its changed field alone. Guarded by one lock, held only
// to copy a tree handle in or out; any thread.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "syntax/parse.hpp"

namespace quorvex::server {

class LastTrees {
 public:
  std::optional<syntax::Tree> Get(const std::string& uri) const;
  void Set(const std::string& uri, syntax::Tree tree);
  void Forget(const std::string& uri);

 private:
  mutable std::mutex lock_;
  std::unordered_map<std::string, syntax::Tree> trees_;  // guarded by lock_
};

}  // namespace quorvex::server
