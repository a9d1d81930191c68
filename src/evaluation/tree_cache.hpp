// The trees of imported files, shared by every evaluation machine. A machine
// keeps the trees it imported for its own life; when the server switches
// documents it makes a new machine, which would parse every imported file
// again (a large library on every switch). This cache answers a parse of the
// same text under the same found-at path with the tree parsed before, so the
// answer is exactly the one a fresh parse would give. Failures are kept too.
// The least recently used trees are dropped past a memory budget.
//
// Threads: any thread; one lock guards the cache (never held while parsing).
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "syntax/parse.hpp"

namespace quorvex::evaluation {

inline constexpr std::size_t kDefaultTreeCacheBytes = std::size_t{256} << 20;

class TreeCache {
 public:
  explicit TreeCache(std::size_t budgetBytes = kDefaultTreeCacheBytes) : budget_(budgetBytes) {}

  // The front end's tree of `contents` as the file `path` (with its errors
  // when it does not parse), or none when it has none (too large).
  std::optional<syntax::Tree> Parse(const std::string& path, const std::string& contents);
  // The same for a text the caller shares (an import's answer): a new tree
  // keeps it instead of a copy.
  std::optional<syntax::Tree> Parse(const std::string& path, const std::shared_ptr<const std::string>& contents);

  // Memory the kept trees and texts take, and how many are kept.
  std::size_t Bytes() const;
  std::size_t Size() const;

 private:
  struct Entry {
    std::string path;
    std::size_t hash = 0;
    std::optional<syntax::Tree> tree;
    std::string failedText;  // the text when it has no tree (a tree holds its own)
    std::size_t bytes = 0;
    const std::string& text() const { return tree ? tree->Source() : failedText; }
  };
  using Lru = std::list<Entry>;

  std::optional<syntax::Tree> parse(const std::string& path, const std::string& contents,
                                    const std::shared_ptr<const std::string>& shared);
  Lru::iterator find(std::size_t hash, const std::string& path, const std::string& contents);

  const std::size_t budget_;
  mutable std::mutex lock_;
  Lru lru_;  // most recently used first; guarded by lock_
  std::unordered_multimap<std::size_t, Lru::iterator> index_;  // by hash; guarded by lock_
  std::size_t bytes_ = 0;  // guarded by lock_
};

}  // namespace quorvex::evaluation
