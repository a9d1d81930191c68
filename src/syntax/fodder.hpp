// Fodder: the whitespace and comments before a token, as a formatter-grade
// Jsonnet parser records them. The views point into the tree's arena or
// source text and live as long as the tree. Read-only; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string_view>

#include "syntax/ref.hpp"

namespace quorvex::syntax {

enum class FodderKind : std::uint8_t {
  kLineEnd,       // a line break (with at most one comment before it)
  kInterstitial,  // a block comment within one line
  kParagraph,     // comment lines that start on their own line
};

struct FodderElement {
  FodderKind kind = FodderKind::kLineEnd;
  std::uint32_t blanks = 0;  // blank lines after this element
  std::uint32_t indent = 0;  // indentation of what follows
  // One entry per comment line: `//` and `#` comments keep their marker and
  // lose trailing blanks; a block comment gives one line per source line.
  std::span<const std::string_view> comment;
};

// The fodder before one token: a 4-byte reference to its elements in the
// tree's arena, which are stored behind their count. Read like a span of
// elements; empty when null.
class Fodder {
  struct Header {
    std::size_t size;
  };

 public:
  using value_type = FodderElement;
  using iterator = const FodderElement*;

  Fodder() = default;

  // Bytes that Place needs for `n` elements, and the alignment.
  static constexpr std::size_t BytesFor(std::size_t n) { return sizeof(Header) + n * sizeof(FodderElement); }
  static constexpr std::size_t kAlign = alignof(Header) > alignof(FodderElement) ? alignof(Header)
                                                                                  : alignof(FodderElement);
  // Copies `items` into `memory` (BytesFor(items.size()) bytes, kAlign-aligned,
  // in a tree's arena), which must outlive the result. No elements give the
  // empty fodder.
  static Fodder Place(void* memory, std::span<const FodderElement> items) {
    if (items.empty()) return {};
    auto* h = ::new (memory) Header{items.size()};
    auto* out = reinterpret_cast<FodderElement*>(h + 1);
    for (std::size_t i = 0; i < items.size(); ++i) ::new (out + i) FodderElement(items[i]);
    return Fodder(h);
  }

  std::size_t size() const { return header_ ? header_->size : 0; }
  bool empty() const { return !header_; }
  const FodderElement* data() const {
    return header_ ? reinterpret_cast<const FodderElement*>(header_.get() + 1) : nullptr;
  }
  const FodderElement* begin() const { return data(); }
  const FodderElement* end() const { return data() + size(); }
  const FodderElement& operator[](std::size_t i) const { return data()[i]; }
  const FodderElement& front() const { return data()[0]; }
  const FodderElement& back() const { return data()[size() - 1]; }
  operator std::span<const FodderElement>() const { return {data(), size()}; }
  std::span<const FodderElement> subspan(std::size_t offset) const {
    return std::span<const FodderElement>(*this).subspan(offset);
  }

 private:
  explicit Fodder(const Header* h) : header_(h) {}
  Ref<Header> header_;
};

static_assert(sizeof(Fodder) == 4);

}  // namespace quorvex::syntax
