// The values of an evaluation. Everything lives in the collected heap (see
// collector.hpp), so values are plain pointers, never freed by hand: what
// nothing reaches any more is reclaimed during the evaluation. Strings are
// UTF-8 with their codepoint count, so length and indexing count codepoints
// as the language does.
#pragma once

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "evaluator/collector.hpp"
#include "syntax/node.hpp"

namespace quorvex::evaluator {

enum class Type : std::uint8_t { kNull, kBoolean, kNumber, kString, kArray, kObject, kFunction };

// "null", "boolean", "number", "string", "array", "object", "function".
std::string_view TypeName(Type t);

// A string, or the concatenation of two (a rope, made flat when first read):
// code that builds a string piece by piece then copies each byte once.
struct Str {
  mutable const char* data;  // null while a rope
  std::uint32_t size;   // bytes
  std::uint32_t length; // codepoints
  mutable const Str* left = nullptr;
  mutable const Str* right = nullptr;
  std::string_view View() const {
    if (!data) Flatten();
    return {data, size};
  }
  bool Ascii() const { return size == length; }

 private:
  void Flatten() const;
};

struct Array;
struct Object;
struct Function;

struct Value {
  Type type = Type::kNull;
  union {
    bool b;
    double n;
    const Str* s;
    Array* a;
    Object* o;
    Function* f;
  };
  Value() : n(0) {}
  static Value Null() { return {}; }
  static Value Bool(bool v) { Value r; r.type = Type::kBoolean; r.b = v; return r; }
  static Value Number(double v) { Value r; r.type = Type::kNumber; r.n = v; return r; }
  static Value String(const Str* v) { Value r; r.type = Type::kString; r.s = v; return r; }
  static Value Arr(Array* v) { Value r; r.type = Type::kArray; r.a = v; return r; }
  static Value Obj(Object* v) { Value r; r.type = Type::kObject; r.o = v; return r; }
  static Value Func(Function* v) { Value r; r.type = Type::kFunction; r.f = v; return r; }
};

struct Thunk;
class Interpreter;

// A scope: the names bound by one local, function call or object, then the
// enclosing scope.
struct Env {
  struct Binding {
    std::string_view name;
    Thunk* thunk;
  };
  Env* parent;
  std::uint32_t size;
  Binding bindings[1];  // `size` of them
};

// What `self` and `super` mean where code runs: the object and the layer of
// it that the code belongs to (super is every layer below).
struct SelfRef {
  Object* self = nullptr;
  std::uint32_t layer = 0;
};

// A value not computed yet: code in its scope, or a computation of the
// standard library (an element of std.map's result), computed at most once.
// The scope is dropped for the value once computed; the code stays, for
// traces.
struct Thunk {
  enum class State : std::uint8_t { kPending, kRunning, kDone };
  State state = State::kPending;
  bool deferred = false;  // computed by `work.compute`, not by code
  // The name of the frame in stack traces ("thunk <x>"), or none; names
  // live in the trees or are static.
  const syntax::CompactString* name = nullptr;
  const syntax::Node* body = nullptr;  // none for a deferred computation
  struct Scope {
    Env* env;
    SelfRef selfRef;
  };
  // What a deferred computation works on: two values of its own choosing
  // (the collector sees them as pointers).
  struct Work {
    Value (*compute)(Interpreter&, const Thunk&);
    void* a;
    void* b;
  };
  union {
    Scope scope;
    Value value;
    Work work;
  };
  Thunk() : scope{nullptr, {}} {}
  std::string_view Name() const { return name ? name->view() : std::string_view(); }
  // The scope of pending code (none for a deferred computation or a value).
  Env* PendingScope() const { return state != State::kDone && !deferred ? scope.env : nullptr; }
};

// The names of thunks that no tree names.
inline const syntax::CompactString kArrayElementName = "array_element";
inline constexpr std::string_view kImportName = "import";
inline constexpr std::string_view kObjectAssertName = "object_assert";

// Elements with room to grow: arrays built by `acc + [x]` in a loop append
// in place (each array sees only its own prefix), so the loop costs linear
// memory instead of quadratic.
struct ArrayBlock {
  std::uint32_t used;
  std::uint32_t capacity;
  Thunk* slots[1];  // `capacity` of them
};

struct Array {
  Thunk** elements;
  std::uint32_t size;
  ArrayBlock* block = nullptr;  // when the elements start a growable block
};

namespace stdlib {
struct Entry;
}  // namespace stdlib

struct Function {
  // A closure of the program...
  const syntax::Function* node = nullptr;
  Env* env = nullptr;
  SelfRef selfRef;
  // ...or a function of the standard library.
  const stdlib::Entry* native = nullptr;
  std::uint32_t Arity() const;
};

// One field as a layer of an object holds it: its code, the scope it closes
// over (none: the layer's), and the object literal whose locals it sees
// (none for ready values).
struct FieldDef {
  std::string_view name;
  const syntax::Node* body = nullptr;
  Thunk* ready = nullptr;  // a value given natively
  Env* env = nullptr;
  const syntax::Object* literal = nullptr;
  syntax::Visibility visibility = syntax::Visibility::kInherit;
  bool plus = false;
};

// The assertions of one object literal, with the scope they close over
// (none: the layer's).
struct AssertDef {
  const syntax::Object* literal;
  Env* env;
};

// One object literal's fields: objects extended by `+` stack their layers.
// The fields of a literal without computed names are shared by every
// object it makes; the layer adds the scope.
struct Layer {
  FieldDef* fields = nullptr;
  std::uint32_t size = 0;
  std::uint32_t assertCount = 0;
  AssertDef* asserts = nullptr;
  Env* env = nullptr;
  // Name -> index in fields, for layers with many fields.
  std::pmr::unordered_map<std::string_view, std::uint32_t>* index = nullptr;
  // Where the values of a layer the library made stand in traces (its
  // place in std.jsonnet); none for the program's.
  const char* place = nullptr;
  const FieldDef* Find(std::string_view name) const;
};

struct Object {
  Layer** layers;  // bottom (the leftmost operand of +) first
  std::uint32_t count;
  enum class Asserts : std::uint8_t { kUnchecked, kRunning, kChecked };
  Asserts asserts = Asserts::kUnchecked;
  bool hasAsserts = false;
  // The values of fields by name and the layer that defines them (so that
  // `super` lookups are kept too): a short list, then a map.
  struct Cached {
    std::string_view name;
    std::uint32_t layer;
    Value value;
  };
  struct KeyHash {
    std::size_t operator()(const std::pair<std::string_view, std::uint32_t>& k) const {
      return std::hash<std::string_view>()(k.first) * 31 + k.second;
    }
  };
  std::uint32_t cacheSize = 0, cacheCapacity = 0;
  Cached* cache = nullptr;
  std::pmr::unordered_map<std::pair<std::string_view, std::uint32_t>, Value, KeyHash>* cacheMap = nullptr;
  const Value* Kept(std::string_view name, std::uint32_t layer) const;
};

// Thrown when the evaluation passes one of its limits (memory, time): never
// caught inside the evaluation, so nothing retries past a limit.
struct LimitExceeded {
  std::string message;
  bool time = false;  // the time limit, else the memory limit
};

// The evaluation's memory: collectable memory, with the evaluation's limits
// checked after every so many bytes allocated. The heap of the evaluation
// running on a thread is that thread's current heap (ropes flatten into it).
class Heap {
 public:
  Heap();
  ~Heap();
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;
  static Heap* Current() { return current_; }
  // For the few standard containers made inside the heap.
  std::pmr::memory_resource* Resource() { return &resource_; }
  // Zeroed memory that may hold pointers (aligned for any evaluator type).
  void* Allocate(std::size_t bytes, std::size_t = alignof(void*)) {
    untilCheck_ -= static_cast<std::ptrdiff_t>(bytes);
    if (untilCheck_ < 0) Check(bytes);
    // A large block is kept by pointers to its start only (arrays and
    // strings point there): a stray word pointing into its middle, which a
    // conservative collector cannot tell from a pointer, then keeps none.
    void* p = bytes >= kLargeBlock ? GC_MALLOC_IGNORE_OFF_PAGE(bytes) : GC_MALLOC(bytes);
    if (!p) OutOfMemory();
    return p;
  }
  // Memory for bytes only (string data): never scanned, not zeroed.
  char* AllocateBytes(std::size_t bytes) {
    untilCheck_ -= static_cast<std::ptrdiff_t>(bytes);
    if (untilCheck_ < 0) Check(bytes);
    void* p = bytes >= kLargeBlock ? GC_MALLOC_ATOMIC_IGNORE_OFF_PAGE(bytes) : GC_MALLOC_ATOMIC(bytes);
    if (!p) OutOfMemory();
    return static_cast<char*>(p);
  }
  // The most the collected heap held in use at the checks (and at the end).
  std::size_t PeakBytes() const { return peak_; }
  // Live bytes past `bytes` (0: no limit), after a collection, throw
  // LimitExceeded at the next check.
  void SetLimit(std::size_t bytes);
  // A check past the deadline throws LimitExceeded too: native loops that
  // only allocate (std.range, std.repeat) never reach the evaluation loop's
  // clock.
  void SetDeadline(std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds limit) {
    deadline_ = deadline;
    timeLimit_ = limit;
  }
  // Throws LimitExceeded when a deadline is set and past.
  void CheckTime() const;
  // The heap's bytes in use now: those of the blocks holding any object,
  // garbage not yet collected included.
  static std::size_t InUse();
  template <typename T, typename... Args>
  T* Make(Args&&... args) {
    return new (Allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
  }
  template <typename T>
  T* MakeArray(std::size_t n) {
    T* p = static_cast<T*>(Allocate(sizeof(T) * (n ? n : 1), alignof(T)));
    for (std::size_t i = 0; i < n; ++i) new (p + i) T();
    return p;
  }
  const Str* MakeString(std::string_view bytes);
  const Str* Concat(const Str* a, const Str* b);
  // A string of text that outlives the evaluation (the trees' own text).
  const Str* WrapString(std::string_view bytes);
  Env* MakeEnv(Env* parent, std::uint32_t size);
  Thunk* Ready(Value v) {
    Thunk* t = Make<Thunk>();
    t->state = Thunk::State::kDone;
    t->value = v;
    return t;
  }
  Thunk* Pending(const syntax::CompactString* name, const syntax::Node* body, Env* env, SelfRef self) {
    Thunk* t = Make<Thunk>();
    t->name = name;
    t->body = body;
    t->scope = {env, self};
    return t;
  }
  Thunk* Deferred(const syntax::CompactString* name, Value (*compute)(Interpreter&, const Thunk&), void* a, void* b) {
    Thunk* t = Make<Thunk>();
    t->name = name;
    t->deferred = true;
    t->work = {compute, a, b};
    return t;
  }

 private:
  static constexpr std::size_t kLargeBlock = std::size_t{64} << 10;
  // `requested`: the allocation about to be made, which counts as live (a
  // single block past the limit fails before it is made and filled).
  void Check(std::size_t requested);
  [[noreturn]] void OutOfMemory();
  CollectedResource resource_;
  std::ptrdiff_t untilCheck_ = 0;
  std::ptrdiff_t checkEvery_ = 0;
  std::size_t peak_ = 0;
  std::size_t limit_ = 0;
  // A debugging aid for tests: a full collection at every check, which the
  // environment's QUORVEX_EVALUATOR_COLLECT_EVERY sets to that many bytes,
  // so that a value held only where the collector does not look is freed
  // while still in use, and shows.
  bool collectAtChecks_ = false;
  std::chrono::steady_clock::time_point deadline_;
  std::chrono::milliseconds timeLimit_{0};
  Heap* previous_ = nullptr;
  static thread_local Heap* current_;
};

// A number as a 64-bit integer the way the library's conversion comes out
// on x86-64: a value out of range (which C++ leaves undefined) gives the
// smallest integer.
inline std::int64_t ToInt64(double d) {
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<std::int64_t>(d);
}

// Names compared the cheap way first: most differ in length or first byte.
inline bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.empty() || (a[0] == b[0] && std::memcmp(a.data(), b.data(), a.size()) == 0));
}

// "the evaluation used more than the memory limit of 512 MiB".
std::string MemoryLimitMessage(std::size_t bytes);
// "the evaluation took longer than the time limit of 5 s".
std::string TimeLimitMessage(std::chrono::milliseconds limit);

// The number of codepoints of UTF-8 text.
std::uint32_t CountCodepoints(std::string_view s);

}  // namespace quorvex::evaluator
