/*
 * Hands one function at a time to a kept thread and waits for it to finish. Run and loop share
 * task_, done_ and error_ under lock_, and one condition variable wakes both sides, so each wait
 * checks its own condition.
 */
#include "evaluation/large_stack.hpp"

#include <utility>

namespace quorvex::evaluation {

LargeStackWorker::LargeStackWorker() {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return;
  if (pthread_attr_setstacksize(&attr, kLibraryStackBytes) == 0) {
    started_ = pthread_create(&thread_, &attr, &LargeStackWorker::loop, this) == 0;
  }
  pthread_attr_destroy(&attr);
}

LargeStackWorker::~LargeStackWorker() {
  if (!started_) return;
  {
    std::lock_guard guard(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  pthread_join(thread_, nullptr);
}

void* LargeStackWorker::loop(void* arg) {
  auto* self = static_cast<LargeStackWorker*>(arg);
  std::unique_lock guard(self->lock_);
  for (;;) {
    self->wake_.wait(guard, [self] { return self->stop_ || self->task_ != nullptr; });
    // The task is looked at before stop_, so one already handed over still runs.
    if (self->task_ == nullptr) return nullptr;  // stopping with nothing to do
    const std::function<void()>* task = self->task_;
    // The lock is released while the task runs, so the destructor can set stop_ meanwhile.
    guard.unlock();
    std::exception_ptr error;
    try {
      (*task)();
    } catch (...) {
      error = std::current_exception();
    }
    guard.lock();
    self->task_ = nullptr;
    self->error_ = error;
    self->done_ = true;
    self->wake_.notify_all();
  }
}

void LargeStackWorker::Run(const std::function<void()>& fn) {
  if (!started_) {
    fn();
    return;
  }
  std::lock_guard call(callLock_);
  std::unique_lock guard(lock_);
  // A pointer is enough, because Run does not return before the task is done.
  task_ = &fn;
  done_ = false;
  wake_.notify_all();
  wake_.wait(guard, [this] { return done_; });
  if (auto error = std::exchange(error_, nullptr)) std::rethrow_exception(error);
}

}  // namespace quorvex::evaluation
