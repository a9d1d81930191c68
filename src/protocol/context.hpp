// The cancellable context that every protocol handler receives. The `exit`
// notification cancels it; the reader loop then stops and the server returns
// the cancellation error. Cancel and Cancelled may be called from any thread.
#pragma once

#include <atomic>
#include <memory>

#include "support/error.hpp"

namespace quorvex::protocol {

class Context {
 public:
  Context() : cancelled_(std::make_shared<std::atomic<bool>>(false)) {}

  // Copies share the cancellation state.
  void Cancel() const { cancelled_->store(true, std::memory_order_release); }
  bool Cancelled() const { return cancelled_->load(std::memory_order_acquire); }

  // The error of a cancelled context.
  static support::Error Canceled() { return support::Error("context canceled"); }

 private:
  std::shared_ptr<std::atomic<bool>> cancelled_;
};

}  // namespace quorvex::protocol
