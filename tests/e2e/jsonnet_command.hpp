// The `jsonnet` command, run in a directory for the tests that hold the
// server's evaluations against it.
#pragma once

#include <cstdio>
#include <string>

namespace quorvex::e2e {

// A word quoted for the shell.
inline std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// What `jsonnet ARGS` prints in `dir`, standard error included; `args` is
// shell text (quote its words with ShellQuote).
inline std::string JsonnetCommand(const std::string& dir, const std::string& args) {
  const std::string cmd = "cd " + ShellQuote(dir) + " && " QUORVEX_JSONNET_COMMAND " " + args + " 2>&1";
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

}  // namespace quorvex::e2e
