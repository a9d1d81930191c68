// The evaluation's memory belongs to the conservative collector
// (Boehm-Demers-Weiser): values are plain pointers in C++ locals all through
// the interpreter, so the evaluation thread's stack and registers are its
// roots, and whatever they reach stays alive. Memory the collector does not
// scan (malloc'd: the standard containers' default storage) must never be
// the only place a value is held: containers of values use `Traced`.
#pragma once

// Threads are registered by hand (see CollectorThread), so the library's
// pthread_create wrapper stays out.
#ifndef GC_NO_THREAD_REDIRECTS
#define GC_NO_THREAD_REDIRECTS
#endif
#include <gc/gc.h>
#include <gc/gc_allocator.h>

#include <cstddef>
#include <memory_resource>
#include <new>
#include <vector>

namespace quorvex::evaluator {

// Storage the collector scans and never frees by itself: its owner frees it
// (a container's destructor), so it may sit anywhere, even in malloc'd memory.
template <typename T>
using Traced = traceable_allocator<T>;
template <typename T>
using TracedVector = std::vector<T, Traced<T>>;

// Once per process, from the process's main thread: a static initialiser
// calls it, so a program that links the evaluator needs nothing more.
void InitCollector();

// The calling thread's stack is scanned while the object lives. A thread the
// collector already knows (the main thread) stays registered after it.
class CollectorThread {
 public:
  CollectorThread();
  ~CollectorThread();
  CollectorThread(const CollectorThread&) = delete;
  CollectorThread& operator=(const CollectorThread&) = delete;

 private:
  bool registered_ = false;
};

// For the standard containers made inside the heap (a layer's index, an
// object's kept values): their nodes are collected with the values holding
// them, and no destructor ever needs to run.
class CollectedResource final : public std::pmr::memory_resource {
 private:
  void* do_allocate(std::size_t bytes, std::size_t) override {
    void* p = GC_MALLOC(bytes);
    if (!p) throw std::bad_alloc();
    return p;
  }
  void do_deallocate(void*, std::size_t, std::size_t) override {}
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

}  // namespace quorvex::evaluator
