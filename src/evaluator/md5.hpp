// The MD5 digest of bytes as 32 lowercase hex digits (std.md5).
#pragma once

#include <string>
#include <string_view>

namespace quorvex::evaluator {

std::string Md5Hex(std::string_view bytes);

}  // namespace quorvex::evaluator
