// A slot holding a shared pointer that one thread replaces while others read
// it: the published configuration, the current importer. Readers get their
// own reference and keep using it after a replacement.
//
// A mutex rather than std::atomic<std::shared_ptr>: libstdc++ 12 releases
// that atomic's internal lock after a load with relaxed order, so the read
// of the pointer is not ordered before a later store (ThreadSanitizer
// reports it). The lock is held only to copy the pointer.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace quorvex::support {

template <typename T>
class SharedSlot {
 public:
  SharedSlot() = default;
  explicit SharedSlot(std::shared_ptr<T> value) : value_(std::move(value)) {}

  std::shared_ptr<T> load() const {
    std::lock_guard guard(lock_);
    return value_;
  }

  void store(std::shared_ptr<T> value) {
    std::lock_guard guard(lock_);
    value_.swap(value);
    // The replaced value goes with the parameter, after the lock is released.
  }

 private:
  mutable std::mutex lock_;
  std::shared_ptr<T> value_;
};

}  // namespace quorvex::support
