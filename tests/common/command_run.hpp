// Runs a command for a conformance test and reads files whole: the
// reference commands' outputs are what the project's own answers are held to.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quorvex::testutil {

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct CommandResult {
  int status = -1;  // the exit status; -1 when it did not start or end normally
  std::string out, err;
};

// Runs argv (looked up on PATH) with standard input empty and standard output
// and error captured in temporary files. posix_spawn rather than fork:
// forking a sanitized process with its huge address space costs far more
// than the command itself.
inline CommandResult RunCommand(const std::vector<std::string>& argv) {
  char outName[] = "/tmp/quorvex-command-out-XXXXXX";
  char errName[] = "/tmp/quorvex-command-err-XXXXXX";
  const int outFd = ::mkstemp(outName);
  const int errFd = ::mkstemp(errName);
  CommandResult r;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(outFd);
  ::close(errFd);
  r.out = ReadWholeFile(outName);
  r.err = ReadWholeFile(errName);
  ::unlink(outName);
  ::unlink(errName);
  return r;
}

}  // namespace quorvex::testutil
