// A stream buffer that swallows everything written to it. The Jsonnet
// library writes std.trace output to std::cerr; pointing std::cerr at one of
// these keeps it out of the protocol and the log. Stateless; any thread.
#pragma once

#include <streambuf>

namespace quorvex::support {

class DiscardBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

}  // namespace quorvex::support
