// Views kept inside the tree's nodes in less than a span's 16 bytes: a list
// as a reference into the tree's arena and a 32-bit count (8 bytes), a list
// that is mostly empty as a reference to its count and elements (4 bytes,
// the count kept only for a list that has elements), a string, which may lie
// in the text, as a pointer and a 32-bit count (12), all aligned to 4 bytes
// so that a node packs them (and its other members) without padding. A
// text the front end reads is below 4 GiB (parse refuses larger ones), so no
// list or string of a tree is longer. Read like a span or a string_view, and
// convert to one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

#include "syntax/ref.hpp"

namespace quorvex::syntax {

namespace compact_detail {
inline std::uint32_t Count(std::size_t n) {
  if (n > UINT32_MAX) throw std::length_error("a list or string of the tree is 4 GiB or longer");
  return static_cast<std::uint32_t>(n);
}
}  // namespace compact_detail

// A span of `T`s stored in a tree's arena (naturally aligned).
template <typename T>
class CompactSpan {
 public:
  using value_type = T;
  using iterator = const T*;

  CompactSpan() = default;
  CompactSpan(std::span<const T> s) : data_(s.data()), size_(compact_detail::Count(s.size())) {}

  const T* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  const T& front() const { return data()[0]; }
  const T& back() const { return data()[size_ - 1]; }
  std::size_t size_bytes() const { return size_ * sizeof(T); }
  std::span<const T> view() const { return {data(), size_}; }
  operator std::span<const T>() const { return view(); }

 private:
  Ref<T> data_;
  std::uint32_t size_ = 0;
};

// A span of `T`s stored in a tree's arena right after their 32-bit count,
// the whole block referred to; an empty one refers to nothing. Made by
// Arena::CopyCounted.
template <typename T>
class CountedSpan {
  static_assert(alignof(T) <= alignof(std::uint32_t));

 public:
  using value_type = T;
  using iterator = const T*;

  CountedSpan() = default;
  // `block` (4-aligned, in a tree's arena) holds the count and then the
  // elements; null for an empty span.
  explicit CountedSpan(const std::uint32_t* block) : block_(block) {}

  const T* data() const { return block_ ? reinterpret_cast<const T*>(block_.get() + 1) : nullptr; }
  std::size_t size() const { return block_ ? *block_ : 0; }
  bool empty() const { return !block_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size(); }
  const T& operator[](std::size_t i) const { return data()[i]; }
  const T& front() const { return data()[0]; }
  const T& back() const { return data()[size() - 1]; }
  // The bytes of the block: the count's and the elements'.
  std::size_t size_bytes() const { return block_ ? sizeof(std::uint32_t) + size() * sizeof(T) : 0; }
  std::span<const T> view() const { return {data(), size()}; }
  operator std::span<const T>() const { return view(); }

 private:
  Ref<std::uint32_t> block_;
};

#pragma pack(push, 4)

// A string_view.
class CompactString {
 public:
  CompactString() = default;
  CompactString(std::string_view s) : data_(s.data()), size_(compact_detail::Count(s.size())) {}
  CompactString(const char* s) : CompactString(std::string_view(s)) {}

  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return {data_, size_}; }
  operator std::string_view() const { return view(); }

  friend bool operator==(const CompactString& a, const CompactString& b) { return a.view() == b.view(); }
  friend bool operator==(const CompactString& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const CompactString& a, const char* b) { return a.view() == b; }

 private:
  const char* data_ = nullptr;
  std::uint32_t size_ = 0;
};

#pragma pack(pop)

static_assert(sizeof(CompactSpan<int>) == 8 && alignof(CompactSpan<int>) == 4);
static_assert(sizeof(CountedSpan<int>) == 4);
static_assert(sizeof(CompactString) == 12 && alignof(CompactString) == 4);

}  // namespace quorvex::syntax
