// Runs calls of the Jsonnet library on a thread with a large stack. The
// library parses, formats and manifests recursively, so a deeply nested text
// (some thousand brackets) overflows an ordinary 8 MiB stack and kills the
// whole server; on this stack it takes a nesting some hundred thousand levels
// deep. The thread is kept for the worker's life: making one per call (a new
// stack mapping and malloc arena each time) would cost more than the call.
//
// Threads: Run may be called from any thread; calls are run one at a time in
// arrival order while their callers wait.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>

#include <pthread.h>

namespace quorvex::evaluation {

inline constexpr std::size_t kLibraryStackBytes = std::size_t{512} << 20;

class LargeStackWorker {
 public:
  LargeStackWorker();
  // Waits for the call in progress, then ends the thread.
  ~LargeStackWorker();
  LargeStackWorker(const LargeStackWorker&) = delete;
  LargeStackWorker& operator=(const LargeStackWorker&) = delete;

  // Runs `fn` on the worker's thread and waits for it; on the calling thread
  // when no such thread could be made. An exception of `fn` is rethrown here.
  void Run(const std::function<void()>& fn);

 private:
  static void* loop(void* self);

  std::mutex callLock_;  // one call at a time
  std::mutex lock_;      // guards the fields below
  std::condition_variable wake_;
  const std::function<void()>* task_ = nullptr;
  std::exception_ptr error_;
  bool done_ = false;
  bool stop_ = false;
  bool started_ = false;
  pthread_t thread_{};
};

}  // namespace quorvex::evaluation
