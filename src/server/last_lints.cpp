/*
 * Keeps one slot per document, pairing a lint with an epoch. A run takes Stamp before it starts
 * and hands it to Set, which drops the result if Invalidate has raised the epoch meanwhile.
 */
#include "server/last_lints.hpp"

namespace quorvex::server {

std::uint64_t LastLints::Stamp(const std::string& uri) const {
  std::lock_guard guard(lock_);
  auto it = slots_.find(uri);
  // An unknown document reads as 0, the epoch of a new slot, so its first Set matches.
  return it == slots_.end() ? 0 : it->second.epoch;
}

std::optional<LastLints::Kept> LastLints::Get(const std::string& uri, const syntax::Tree& whole) const {
  std::lock_guard guard(lock_);
  auto it = slots_.find(uri);
  if (it == slots_.end() || !it->second.kept || !(it->second.kept->lint->Tree() == whole)) return std::nullopt;
  return it->second.kept;
}

void LastLints::Set(const std::string& uri, std::uint64_t stamp, Kept kept) {
  std::lock_guard guard(lock_);
  Slot& slot = slots_[uri];
  if (slot.epoch == stamp) slot.kept = std::move(kept);
}

void LastLints::Invalidate(const std::string& uri) {
  std::lock_guard guard(lock_);
  // The slot stays: erasing it would restart the epoch at 0 and let an old stamp of 0 match again.
  Slot& slot = slots_[uri];
  ++slot.epoch;
  slot.kept.reset();
}

}  // namespace quorvex::server
