/*
 * Answers a parse from a list of kept entries, found through a multimap from the hash of path and
 * text to list positions. A miss parses with the lock released, then locks again and looks once
 * more before inserting. List, multimap and byte total change together under the lock, so each
 * entry has one index record and is counted once.
 */
#include "evaluation/tree_cache.hpp"

#include <functional>
#include <string_view>

namespace quorvex::evaluation {
namespace {

std::size_t HashOf(const std::string& path, const std::string& contents) {
  const std::size_t h = std::hash<std::string_view>{}(contents);
  return h ^ (std::hash<std::string_view>{}(path) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

}  // namespace

// The caller holds lock_. Different files can share a hash, so path and text are compared in full;
// lru_.end() means a miss.
TreeCache::Lru::iterator TreeCache::find(std::size_t hash, const std::string& path, const std::string& contents) {
  auto [b, e] = index_.equal_range(hash);
  for (auto it = b; it != e; ++it) {
    const Entry& entry = *it->second;
    if (entry.path == path && entry.text() == contents) return it->second;
  }
  return lru_.end();
}

std::optional<syntax::Tree> TreeCache::Parse(const std::string& path, const std::string& contents) {
  return parse(path, contents, nullptr);
}

// The pointer must not be null, as it is dereferenced for the lookup.
std::optional<syntax::Tree> TreeCache::Parse(const std::string& path,
                                             const std::shared_ptr<const std::string>& contents) {
  return parse(path, *contents, contents);
}

std::optional<syntax::Tree> TreeCache::parse(const std::string& path, const std::string& contents,
                                             const std::shared_ptr<const std::string>& shared) {
  const std::size_t hash = HashOf(path, contents);
  {
    std::lock_guard guard(lock_);
    if (auto it = find(hash, path, contents); it != lru_.end()) {
      // Splicing relinks the node without invalidating iterators, so the index stays right.
      lru_.splice(lru_.begin(), lru_, it);
      return it->tree;
    }
  }

  Entry entry;
  entry.path = path;
  entry.hash = hash;
  // A text that does not parse has its tree too, what could be read of it.
  if (syntax::Tree parsed = shared ? syntax::Parse(path, shared) : syntax::Parse(path, contents)) {
    entry.tree = std::move(parsed);
    entry.bytes = entry.tree->ArenaBytes() + contents.size();
  } else {
    entry.failedText = contents;
    entry.bytes = contents.size();
  }
  entry.bytes += path.size() + sizeof(Entry);
  // What this call answers, kept apart from the entry that moves into the cache.
  const std::optional<syntax::Tree> out = entry.tree;
  // An entry over the whole budget would evict everything, itself included.
  if (entry.bytes > budget_) return out;

  std::lock_guard guard(lock_);
  // Another machine may have parsed the same text meanwhile: keep one.
  if (auto it = find(hash, path, contents); it != lru_.end()) {
    lru_.splice(lru_.begin(), lru_, it);
    return it->tree;
  }
  bytes_ += entry.bytes;
  lru_.push_front(std::move(entry));
  index_.emplace(hash, lru_.begin());
  // With a budget of 100, 90 held and 30 added, the tail goes until at most 100 remain; the new
  // entry fits alone, so it stays.
  while (bytes_ > budget_ && !lru_.empty()) {
    auto last = std::prev(lru_.end());
    // The index record goes first, while its list iterator is still valid.
    auto [b, e] = index_.equal_range(last->hash);
    for (auto it = b; it != e; ++it) {
      if (it->second == last) {
        index_.erase(it);
        break;
      }
    }
    bytes_ -= last->bytes;
    lru_.erase(last);
  }
  return out;
}

std::size_t TreeCache::Bytes() const {
  std::lock_guard guard(lock_);
  return bytes_;
}

std::size_t TreeCache::Size() const {
  std::lock_guard guard(lock_);
  return lru_.size();
}

}  // namespace quorvex::evaluation
