// The collector's process set-up and the registration of evaluation threads.
#include "evaluator/collector.hpp"

#include <mutex>

namespace quorvex::evaluator {

void InitCollector() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The thread that initialises is recorded with the process's main stack,
    // so this must run there: the static initialiser below does.
    GC_INIT();
    GC_allow_register_threads();
  });
}

namespace {
// Runs on the main thread before main().
[[maybe_unused]] const bool initialised = (InitCollector(), true);
}  // namespace

CollectorThread::CollectorThread() {
  InitCollector();
  if (GC_thread_is_registered()) return;
  GC_stack_base base;
  if (GC_get_stack_base(&base) != GC_SUCCESS) throw std::bad_alloc();
  registered_ = GC_register_my_thread(&base) == GC_SUCCESS;
}

CollectorThread::~CollectorThread() {
  if (registered_) GC_unregister_my_thread();
}

}  // namespace quorvex::evaluator
