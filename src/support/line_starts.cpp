/*
 * Finds line starts by jumping from one line feed to the next with memchr, and hands the finished
 * table out as shared and const.
 */
#include "support/line_starts.hpp"

#include <cstring>
#include <stdexcept>

namespace quorvex::support {

LineStarts CountLineStarts(std::string_view text) {
  // Offsets are stored in 32 bits; a longer text would wrap them.
  if (text.size() > UINT32_MAX) throw std::length_error("a text of 4 GiB or longer");
  auto starts = std::make_shared<std::vector<std::uint32_t>>();
  starts->push_back(0);
  const char* const begin = text.data();
  const char* p = begin;
  const char* const end = begin + text.size();
  while (p < end) {
    const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    if (found == nullptr) break;
    p = static_cast<const char*>(found) + 1;
    // For "ab\n" this adds 3, the text's size: the start of the empty last line.
    starts->push_back(static_cast<std::uint32_t>(p - begin));
  }
  return starts;
}

}  // namespace quorvex::support
