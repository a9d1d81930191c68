// The offset of the first byte of each line of a text, made once and shared
// by every reader of that text's lines (a tree's line table, the protocol's
// column conversions) instead of counted and kept by each. Lines break at
// "\n" only; a text ending in one ends with an empty line. Texts are below
// 4 GiB, as the front end takes them. Immutable; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace quorvex::support {

using LineStarts = std::shared_ptr<const std::vector<std::uint32_t>>;

// The starts of the lines of `text`; std::length_error for a text of 4 GiB
// or more.
LineStarts CountLineStarts(std::string_view text);

}  // namespace quorvex::support
