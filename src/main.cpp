// The command line: `quorvex lsp` runs the language server on standard input
// and output; `help`, `--help`, `-h` or no argument print the usage text.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <streambuf>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "protocol/context.hpp"
#include "server/run_server.hpp"
#include "support/error.hpp"

namespace {

using quorvex::support::Error;
using quorvex::support::Fail;
using quorvex::support::Status;

struct cmd {
  std::function<Status(const std::vector<std::string>&)> Fn;
  std::string Help;
};

using CommandTable = std::map<std::string, cmd>;

// Swallows everything written to it. The Jsonnet library writes std.trace
// output to std::cerr; it must reach neither the protocol nor the log.
class DiscardBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void WriteAll(int fd, const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

Status doLSP(const std::vector<std::string>&) {
  // Keep the real standard output for the protocol, then point the
  // process-wide standard output at standard error so that nothing else
  // can write into the protocol stream.
  const int protocolOut = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  if (protocolOut < 0) return Fail(fmt::format("dup stdout: {}", std::strerror(errno)));
  if (::dup2(2, 1) < 0) return Fail(fmt::format("dup2 stderr onto stdout: {}", std::strerror(errno)));
  static DiscardBuffer discard;
  std::cerr.rdbuf(&discard);
  std::clog.rdbuf(&discard);
  // A client that goes away makes writes fail; that ends the server with an
  // error instead of a signal.
  ::signal(SIGPIPE, SIG_IGN);

  const quorvex::protocol::Context ctx;
  Status st = quorvex::server::RunServer(ctx, 0, protocolOut);
  ctx.Cancel();
  return st;
}

const CommandTable& commands() {
  static const CommandTable table = {
      {"lsp", cmd{doLSP, "Run the jsonnet language server. Uses stdin/stdout for communication."}},
  };
  return table;
}

std::string fmtUsage(const CommandTable& table) {
  std::vector<std::string> names;
  for (const auto& [name, c] : table) names.push_back(name);
  std::sort(names.begin(), names.end());
  std::string out = "usage:\n    help - show this help message\n";
  for (const auto& name : names) out += fmt::format("    {} - {}\n", name, table.at(name).Help);
  return out;
}

Status dispatch(const std::vector<std::string>& args, const CommandTable& table) {
  if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
    const std::string usage = fmtUsage(table);
    std::fwrite(usage.data(), 1, usage.size(), stdout);
    return {};
  }
  if (auto it = table.find(args[0]); it != table.end()) {
    return it->second.Fn(std::vector<std::string>(args.begin() + 1, args.end()));
  }
  return Fail(fmt::format("unknown subcommand {}", args[0]));
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const Status st = dispatch(args, commands());
  std::fflush(stdout);
  if (!st) {
    WriteAll(2, fmt::format("error: {}\n", st.error().message));
    // Overlay workers may still be running: end without static destructors.
    std::quick_exit(1);
  }
  std::quick_exit(0);
}
