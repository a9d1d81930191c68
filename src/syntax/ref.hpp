// A pointer to a `T` of a tree, kept in 4 bytes instead of 8: the offset of
// the object from the start of the one region that every tree's arena takes
// its blocks from (TreeRegion). Nodes, binds, fields and parameters hold
// their children this way. Read like a `const T*`, and converts to one;
// only objects that live in a tree's arena can be referred to.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "syntax/tree_region.hpp"

namespace quorvex::syntax {

template <typename T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(const T* p) : unit_(UnitOf(p)) {}
  template <typename U>
  Ref(Ref<U> other) : Ref(static_cast<const T*>(other.get())) {}

  const T* get() const {
    return unit_ == 0 ? nullptr : reinterpret_cast<const T*>(TreeRegion::Base() + std::size_t{unit_} * TreeRegion::kUnit);
  }
  operator const T*() const { return get(); }
  // A cast down, as from the pointer: static_cast<const Function*>(ref).
  template <typename U>
  explicit operator const U*() const {
    return static_cast<const U*>(get());
  }
  const T* operator->() const { return get(); }
  const T& operator*() const { return *get(); }
  explicit operator bool() const { return unit_ != 0; }

  friend bool operator==(Ref a, Ref b) { return a.unit_ == b.unit_; }
  friend bool operator==(Ref a, const T* b) { return a.get() == b; }
  friend bool operator==(Ref a, std::nullptr_t) { return a.unit_ == 0; }

 private:
  static std::uint32_t UnitOf(const T* p) {
    if (p == nullptr) return 0;
    const auto at = reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(TreeRegion::Base());
    assert(TreeRegion::Base() != nullptr && reinterpret_cast<const char*>(p) >= TreeRegion::Base() &&
           at < TreeRegion::kBytes && at % TreeRegion::kUnit == 0 && "a tree refers only to what its arena holds");
    return static_cast<std::uint32_t>(at / TreeRegion::kUnit);
  }

  std::uint32_t unit_ = 0;
};

}  // namespace quorvex::syntax
