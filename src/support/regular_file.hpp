// Reading a whole file that must be a regular file (or a symlink to one).
// Imports and directory listings never read anything else: a FIFO would hang
// the reader, /dev/zero would grow memory without end and /dev/stdin would
// steal the protocol's input. Any thread.
#pragma once

#include <string>
#include <string_view>

#include "support/error.hpp"

namespace quorvex::support {

// Reads `path`; error texts name the file `name` ("open a/b: no such file or
// directory", "read a/b: not a regular file").
Result<std::string> ReadRegularFile(const std::string& path, std::string_view name);

}  // namespace quorvex::support
