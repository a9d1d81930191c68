// Fodder: the whitespace and comments before a token, as a formatter-grade
// Jsonnet parser records them. The views point into the tree's arena or
// source text and live as long as the tree. Read-only; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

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

using Fodder = std::span<const FodderElement>;

}  // namespace quorvex::syntax
