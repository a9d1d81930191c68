// The collector's process set-up and the registration of evaluation threads.
#include "evaluator/collector.hpp"

#include <cstdlib>
#include <mutex>

namespace quorvex::evaluator {

void InitCollector() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The thread that initialises is recorded with the process's main stack,
    // so this must run there: the static initialiser below does.
    GC_INIT();
    GC_allow_register_threads();
    // Its warnings (a large array "may lead to memory leak") would reach the
    // standard error of every program using the evaluator; the evaluation's
    // own limits say what matters.
    GC_set_warn_proc(GC_ignore_warn_proc);
    // Collect when the heap has grown by as much as was live (the default
    // waits for a third): in the evaluator's benchmark this costs a fifth
    // to a third less time on programs that churn, and peak memory stays
    // well under the jsonnet command's. The collector's own environment
    // variable still decides when set.
    if (!std::getenv("GC_FREE_SPACE_DIVISOR")) GC_set_free_space_divisor(1);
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
