// The command line: `quorvex lsp` runs the language server on standard input
// and output; `quorvex lint` and `quorvex fmt` run its linter and formatter
// over files, for continuous integration; `help`, `--help`, `-h` or no
// argument print the usage text.
// The server starts this same program with an internal subcommand, left out
// of the usage text, for the worker processes that run the Jsonnet library.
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
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cli/fmt_command.hpp"
#include "cli/lint_command.hpp"
#include "evaluation/worker_main.hpp"
#include "protocol/context.hpp"
#include "server/run_server.hpp"
#include "support/discard_buffer.hpp"
#include "support/error.hpp"

namespace {

using quorvex::support::Error;
using quorvex::support::Fail;
using quorvex::support::Status;

// A subcommand returns the process's exit status.
struct cmd {
  std::function<int(const std::vector<std::string>&)> Fn;
  std::string Help;
};

// The program's binary, which worker processes run, even if the file was
// replaced meanwhile.
constexpr const char* kSelf = "/proc/self/exe";

using CommandTable = std::map<std::string, cmd>;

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

// A failure is said on standard error as "error: <message>", status 1.
int exitStatus(const Status& st) {
  if (st) return 0;
  WriteAll(2, fmt::format("error: {}\n", st.error().message));
  return 1;
}

Status doLSP(const std::vector<std::string>&) {
  // Keep the real standard output for the protocol, then point the
  // process-wide standard output at standard error so that nothing else
  // can write into the protocol stream.
  const int protocolOut = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  if (protocolOut < 0) return Fail(fmt::format("dup stdout: {}", std::strerror(errno)));
  if (::dup2(2, 1) < 0) return Fail(fmt::format("dup2 stderr onto stdout: {}", std::strerror(errno)));
  static quorvex::support::DiscardBuffer discard;
  std::cerr.rdbuf(&discard);
  std::clog.rdbuf(&discard);
  // A client that goes away makes writes fail; that ends the server with an
  // error instead of a signal.
  ::signal(SIGPIPE, SIG_IGN);

  const quorvex::protocol::Context ctx;
  Status st = quorvex::server::RunServer(ctx, 0, protocolOut, kSelf);
  ctx.Cancel();
  return st;
}

const CommandTable& commands() {
  static const CommandTable table = {
      {"lsp", cmd{[](const std::vector<std::string>& args) { return exitStatus(doLSP(args)); },
                  "Run the jsonnet language server. Uses stdin/stdout for communication."}},
      {"lint", cmd{[](const std::vector<std::string>& args) { return quorvex::cli::RunLintCommand(args, kSelf); },
                   "Report the language server's diagnostics for Jsonnet files (see quorvex lint --help)."}},
      {"fmt", cmd{[](const std::vector<std::string>& args) { return quorvex::cli::RunFmtCommand(args, kSelf); },
                  "Format Jsonnet files as jsonnetfmt does (see quorvex fmt --help)."}},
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

int dispatch(const std::vector<std::string>& args, const CommandTable& table) {
  if (!args.empty() && args[0] == quorvex::evaluation::kWorkerSubcommand) {
    quorvex::evaluation::RunWorker(std::vector<std::string>(args.begin() + 1, args.end()));
  }
  if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
    const std::string usage = fmtUsage(table);
    std::fwrite(usage.data(), 1, usage.size(), stdout);
    return 0;
  }
  if (auto it = table.find(args[0]); it != table.end()) {
    return it->second.Fn(std::vector<std::string>(args.begin() + 1, args.end()));
  }
  return exitStatus(Fail(fmt::format("unknown subcommand {}", args[0])));
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const int status = dispatch(args, commands());
  std::fflush(stdout);
  // Overlay workers may still be running: end without static destructors.
  std::quick_exit(status);
}
