// The Jsonnet library reads its texts as C strings: whatever follows a NUL
// byte is invisible to it, so evaluating or formatting such a text would
// silently work on a prefix. Callers refuse such texts with this message.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvex::evaluation {

// "holds a NUL byte at 3:5 (the Jsonnet library reads text only up to it)"
// for the first NUL byte of `text` (1-based line and byte column), or none.
std::optional<std::string> NulByteProblem(std::string_view text);

}  // namespace quorvex::evaluation
