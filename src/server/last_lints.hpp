// The lint of each open document's last whole parse and the files it read,
// from which a tree parsed again by one changed field is linted by that
// field alone. A kept lint holds until something the document's lint reads
// outside its own text may have changed: Invalidate, called before such a
// change's recheck is queued. A lint stamped before an Invalidate is never
// kept, so a run that raced with the change cannot leave an old answer
// behind. One lock, held only to copy handles in or out; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "linter/whole_lint.hpp"
#include "syntax/parse.hpp"

namespace quorvex::server {

class LastLints {
 public:
  struct Kept {
    std::shared_ptr<const linter::WholeLint> lint;
    std::set<std::string> reads;  // the files its lint imported
  };

  // The stamp of a lint of the document that starts now.
  std::uint64_t Stamp(const std::string& uri) const;
  // The kept lint of `whole`, a whole parse of the document, if any.
  std::optional<Kept> Get(const std::string& uri, const syntax::Tree& whole) const;
  // Keeps `kept`, unless the document was invalidated since `stamp`.
  void Set(const std::string& uri, std::uint64_t stamp, Kept kept);
  // Drops the document's kept lint and outdates the lints running now.
  void Invalidate(const std::string& uri);

 private:
  struct Slot {
    std::uint64_t epoch = 0;
    std::optional<Kept> kept;
  };
  mutable std::mutex lock_;
  std::unordered_map<std::string, Slot> slots_;  // guarded by lock_
};

}  // namespace quorvex::server
