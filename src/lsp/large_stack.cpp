/*
 * Passes a stack-held record to the new thread and gets any exception back in it; the join keeps
 * that record alive and orders the accesses without a lock.
 */
#include "lsp/large_stack.hpp"

#include <pthread.h>

#include <exception>

namespace quorvex::lsp {
namespace {

struct Call {
  const std::function<void()>* fn;
  std::exception_ptr error;
};

void* runCall(void* arg) {
  auto* call = static_cast<Call*>(arg);
  try {
    (*call->fn)();
  } catch (...) {
    // An exception leaving a thread's start routine would terminate the process.
    call->error = std::current_exception();
  }
  return nullptr;
}

}  // namespace

void RunOnLargeStack(const std::function<void()>& fn) {
  Call call{&fn, nullptr};
  pthread_attr_t attr;
  bool started = false;
  pthread_t thread;
  if (pthread_attr_init(&attr) == 0) {
    if (pthread_attr_setstacksize(&attr, kLibraryStackBytes) == 0) {
      started = pthread_create(&thread, &attr, &runCall, &call) == 0;
    }
    pthread_attr_destroy(&attr);
  }
  // False if any pthread setup step failed, so fn has not run yet.
  if (!started) {
    fn();
    return;
  }
  pthread_join(thread, nullptr);
  if (call.error) std::rethrow_exception(call.error);
}

}  // namespace quorvex::lsp
