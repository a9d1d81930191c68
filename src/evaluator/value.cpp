// The heap, strings (ropes included), scopes and layers.
#include "evaluator/interpreter.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace quorvex::evaluator {

std::string_view TypeName(Type t) {
  switch (t) {
    case Type::kNull: return "null";
    case Type::kBoolean: return "boolean";
    case Type::kNumber: return "number";
    case Type::kString: return "string";
    case Type::kArray: return "array";
    case Type::kObject: return "object";
    case Type::kFunction: return "function";
  }
  return "?";
}

// Continuation bytes have the form 10xxxxxx, so counting the other bytes counts codepoints: the
// two bytes C3 A9 give 1. Malformed text is not rejected; each byte that is not a continuation
// still counts as one.
std::uint32_t CountCodepoints(std::string_view s) {
  std::uint32_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// Copies the bytes, so the source may go away afterwards. The terminating zero takes one extra
// byte that `size` leaves out.
const Str* Heap::MakeString(std::string_view bytes) {
  char* data = AllocateBytes(bytes.size() + 1);
  std::memcpy(data, bytes.data(), bytes.size());
  data[bytes.size()] = 0;
  return Make<Str>(Str{data, static_cast<std::uint32_t>(bytes.size()), CountCodepoints(bytes)});
}

const Str* Heap::WrapString(std::string_view bytes) {
  return Make<Str>(Str{bytes.data(), static_cast<std::uint32_t>(bytes.size()), CountCodepoints(bytes)});
}

thread_local Heap* Heap::current_ = nullptr;

std::string MemoryLimitMessage(std::size_t bytes) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  std::string amount = bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MiB" : std::to_string(bytes) + " bytes";
  return "the evaluation used more than the memory limit of " + amount;
}

std::string TimeLimitMessage(std::chrono::milliseconds limit) {
  auto ms = limit.count();
  std::string amount = ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
  return "the evaluation took longer than the time limit of " + amount;
}

// Heaps on a thread nest: each remembers the one it displaces and the destructor puts it back, so
// they must end in reverse order on the thread that made them.
Heap::Heap() {
  previous_ = current_;
  current_ = this;
  checkEvery_ = std::ptrdiff_t{1} << 20;
  if (const char* every = std::getenv("QUORVEX_EVALUATOR_COLLECT_EVERY")) {
    if (long bytes = std::atol(every); bytes > 0) {
      checkEvery_ = bytes;
      collectAtChecks_ = true;
    }
  }
  untilCheck_ = checkEvery_;
}

Heap::~Heap() { current_ = previous_; }

void Heap::SetLimit(std::size_t bytes) {
  limit_ = bytes;
  // A small limit is checked more often, so that the heap passes it by
  // little before the check sees it.
  if (bytes && !collectAtChecks_)
    checkEvery_ = std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(bytes / 16), 64 << 10, 1 << 20);
  // A countdown already running is shortened too, or the first check could come later than the new
  // interval.
  untilCheck_ = std::min(untilCheck_, checkEvery_);
}

std::size_t Heap::InUse() { return GC_get_memory_use(); }

void Heap::CheckTime() const {
  if (timeLimit_.count() > 0 && std::chrono::steady_clock::now() >= deadline_)
    throw LimitExceeded{TimeLimitMessage(timeLimit_), true};
}

void Heap::Check(std::size_t requested) {
  untilCheck_ = checkEvery_;
  CheckTime();
  if (collectAtChecks_) GC_gcollect();
  std::size_t used = InUse() + requested;
  // With `collectAtChecks_` the count above already follows a collection, so a second one would
  // gain nothing.
  if (limit_ && used > limit_ && !collectAtChecks_) {
    // Garbage does not count against the limit: only what is still live
    // after a collection does.
    GC_gcollect();
    used = InUse() + requested;
  }
  peak_ = std::max(peak_, used);
  if (limit_ && used > limit_) throw LimitExceeded{MemoryLimitMessage(limit_)};
}

void Heap::OutOfMemory() { throw std::bad_alloc(); }

const Str* Heap::Concat(const Str* a, const Str* b) {
  if (a->size == 0) return b;
  if (b->size == 0) return a;
  std::size_t size = std::size_t{a->size} + b->size;
  // The sum is taken in `size_t`, since two 32-bit sizes could wrap. Null tells the caller that
  // the result is too long for `Str`.
  if (size > 0xFFFFFFF0u) return nullptr;
  if (size <= 64) {
    char* data = AllocateBytes(size + 1);
    std::memcpy(data, a->View().data(), a->size);
    std::memcpy(data + a->size, b->View().data(), b->size);
    data[size] = 0;
    return Make<Str>(Str{data, static_cast<std::uint32_t>(size), a->length + b->length});
  }
  Str* s = Make<Str>(Str{nullptr, static_cast<std::uint32_t>(size), a->length + b->length});
  s->left = a;
  s->right = b;
  return s;
}

void Str::Flatten() const {
  // Needs a current heap on this thread, and may throw LimitExceeded. The rope's own members
  // change only after the copy, so a throw here leaves it intact.
  char* buf = Heap::Current()->AllocateBytes(std::size_t{size} + 1);
  buf[size] = 0;
  // Fill from the end, right pieces first, without recursion: ropes built in
  // a loop are as deep as the loop is long.
  std::vector<const Str*> todo{this};
  std::size_t pos = size;
  while (!todo.empty()) {
    const Str* s = todo.back();
    todo.pop_back();
    if (s->data) {
      pos -= s->size;
      std::memcpy(buf + pos, s->data, s->size);
    } else {
      todo.push_back(s->left);
      // The right piece is pushed last and so popped first: ("ab" + "cd") + "ef" writes "ef" at 4,
      // "cd" at 2, "ab" at 0.
      todo.push_back(s->right);
    }
  }
  data = buf;
  // Letting go of the pieces allows the collector to reclaim them once nothing else holds them.
  left = right = nullptr;
}

Env* Heap::MakeEnv(Env* parent, std::uint32_t size) {
  // `Env` already contains one binding, so three names need room for two more; the test keeps a
  // size of 0 from wrapping.
  std::size_t bytes = sizeof(Env) + sizeof(Env::Binding) * (size ? size - 1 : 0);
  Env* e = static_cast<Env*>(Allocate(bytes, alignof(Env)));
  e->parent = parent;
  e->size = size;
  return e;
}

const FieldDef* Layer::Find(std::string_view name) const {
  if (index) {
    auto it = index->find(name);
    return it == index->end() ? nullptr : &fields[it->second];
  }
  for (std::uint32_t i = 0; i < size; ++i)
    if (fields[i].name == name) return &fields[i];
  return nullptr;
}

}  // namespace quorvex::evaluator
