/*
 * Runs the server binary as a child behind three pipes and exchanges length-framed JSON with it.
 * Outgoing messages pass through Send into WriteRaw; incoming bytes gather in outBuf_ through
 * fillStdout, and Read cuts one message at a time from it for ReadResponse, ReadNotification and
 * Call. Standard error takes its own path: a thread begun in Start appends it to errBuf_ under
 * errMu_. Once the child is reaped its status stays in status_, so neither Wait nor the destructor
 * uses the pid again.
 */
#include "lsp_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace quorvex::e2e {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

std::string BinaryPath() { return QUORVEX_BINARY; }

// The length counts bytes, not characters: the body "é", quotes included, is announced as 4.
std::string FramedText(std::string_view body) {
  std::string out = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out.append(body);
  return out;
}

std::string Framed(const json& message) { return FramedText(message.dump()); }

namespace {

[[noreturn]] void Die(const char* what) {
  std::fprintf(stderr, "lsp_process: %s: %s\n", what, std::strerror(errno));
  std::abort();
}

// Clamped at 0 because poll takes a negative timeout as waiting without end.
int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

std::unique_ptr<LspProcess> LspProcess::Start(Options options) {
  // Writes to a server that has gone away must fail, not kill the test.
  ::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  // Close-on-exec keeps the test's own ends out of the server; a server holding in[1] would never
  // see the end of its input. The copies dup2 makes on 0, 1 and 2 do not carry the flag and stay
  // open.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) Die("pipe");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, options.cwd.c_str());
  const std::string binary = BinaryPath();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(binary.c_str()));
  for (auto& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry = *e;
    const std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = false;
    // Names are compared up to the '=', so an option "HOME=/x" drops the inherited HOME entry and
    // is appended below.
    for (const auto& extra : options.env) replaced = replaced || extra.substr(0, extra.find('=')) == name;
    if (!replaced) env.emplace_back(entry);
  }
  for (const auto& extra : options.env) env.push_back(extra);
  std::vector<char*> envp;
  // Pointers are taken only once env is complete, since growing the vector can move the strings.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::unique_ptr<LspProcess> p(new LspProcess());
  if (posix_spawn(&p->pid_, binary.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) Die("posix_spawn");
  // The child has its copies, so its ends are closed here: while this process held out[1] or
  // err[1], reads would never report the end of output.
  posix_spawn_file_actions_destroy(&fa);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  p->stdin_ = in[1];
  p->stdout_ = out[0];
  p->stderr_ = err[0];
  LspProcess* self = p.get();
  p->errReader_ = std::thread([self] {
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(self->stderr_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      std::lock_guard<std::mutex> lock(self->errMu_);
      self->errBuf_.append(buf, static_cast<size_t>(n));
    }
  });
  return p;
}

// The kill comes before the join, because the reader thread returns only when its read ends or
// fails. stderr_ is closed after the join, as the thread reads from it until then.
LspProcess::~LspProcess() {
  if (!status_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int st = 0;
    ::waitpid(pid_, &st, 0);
  }
  CloseStdin();
  if (errReader_.joinable()) errReader_.join();
  if (stdout_ >= 0) ::close(stdout_);
  if (stderr_ >= 0) ::close(stderr_);
}

bool LspProcess::WriteRaw(std::string_view bytes) {
  while (!bytes.empty()) {
    if (stdin_ < 0) return false;
    const ssize_t n = ::write(stdin_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool LspProcess::Send(const json& message) { return WriteRaw(Framed(message)); }

bool LspProcess::Request(const json& id, std::string_view method, const json& params) {
  return Send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
}

bool LspProcess::RequestNoParams(const json& id, std::string_view method) {
  return Send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}});
}

bool LspProcess::Notify(std::string_view method, const json& params) {
  return Send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

bool LspProcess::NotifyNoParams(std::string_view method) { return Send({{"jsonrpc", "2.0"}, {"method", method}}); }

// Does one poll and at most one read, so callers loop. A timeout leaves outEnded_ unset and a
// later call may still get data; the end of the pipe is final.
bool LspProcess::fillStdout(Clock::time_point deadline) {
  if (outEnded_) return false;
  pollfd pfd{stdout_, POLLIN, 0};
  const int r = ::poll(&pfd, 1, RemainingMs(deadline));
  if (r <= 0) return false;
  char buf[65536];
  const ssize_t n = ::read(stdout_, buf, sizeof buf);
  if (n <= 0) {
    if (n < 0 && errno == EINTR) return true;
    outEnded_ = true;
    return false;
  }
  outBuf_.append(buf, static_cast<size_t>(n));
  return true;
}

std::optional<json> LspProcess::Read(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // The buffer is searched before any waiting, so a complete message already there is returned
    // even with a timeout of zero.
    const size_t end = outBuf_.find("\r\n\r\n");
    if (end != std::string::npos) {
      constexpr std::string_view kHeader = "Content-Length: ";
      if (outBuf_.compare(0, kHeader.size(), kHeader) != 0) return std::nullopt;
      const size_t length = std::strtoul(outBuf_.c_str() + kHeader.size(), nullptr, 10);
      // For "Content-Length: 2\r\n\r\n{}" end is 17, so 17 + 4 + 2 = 23 bytes must be there; with
      // fewer the loop reads on.
      if (outBuf_.size() >= end + 4 + length) {
        json j = json::parse(outBuf_.substr(end + 4, length), nullptr, false);
        // Erased before the result is judged: a body that is not JSON is skipped, and the next
        // Read starts at the following header.
        outBuf_.erase(0, end + 4 + length);
        if (j.is_discarded()) return std::nullopt;
        return j;
      }
    }
    if (!fillStdout(deadline)) return std::nullopt;
  }
}

std::optional<json> LspProcess::ReadResponse(const json& id, std::chrono::milliseconds timeout,
                                             std::vector<json>* before) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    auto msg = Read(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
    if (!msg) return std::nullopt;
    // A request from the server may carry the same id, hence the test for "method". Responses with
    // another id count as messages read before.
    if (!msg->contains("method") && msg->contains("id") && (*msg)["id"] == id) return msg;
    if (before != nullptr) before->push_back(std::move(*msg));
  }
}

// Whatever else is read on the way, responses included, is dropped.
std::optional<json> LspProcess::ReadNotification(std::string_view method, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    auto msg = Read(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
    if (!msg) return std::nullopt;
    if (msg->value("method", "") == method) return msg;
  }
}

std::optional<json> LspProcess::Call(const json& id, std::string_view method, const json& params,
                                     std::chrono::milliseconds timeout) {
  if (!Request(id, method, params)) return std::nullopt;
  return ReadResponse(id, timeout);
}

void LspProcess::CloseStdin() {
  if (stdin_ >= 0) ::close(stdin_);
  stdin_ = -1;
}

std::optional<int> LspProcess::Wait(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int st = 0;
    const pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      // A child killed by signal 9 gives 128 + 9 = 137.
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      // The process is gone: let the stderr reader see the end of the pipe.
      if (errReader_.joinable()) errReader_.join();
      return status_;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(5ms);
  }
}

std::string LspProcess::DrainStdout(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (fillStdout(deadline)) {
  }
  std::string out;
  out.swap(outBuf_);
  return out;
}

std::string LspProcess::Stderr() const {
  std::lock_guard<std::mutex> lock(errMu_);
  return errBuf_;
}

bool LspProcess::WaitForStderr(std::string_view text, std::chrono::milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (Stderr().find(text) != std::string::npos) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
}

RunResult RunWithInput(const std::vector<std::string>& args, std::string_view input,
                       std::chrono::milliseconds timeout, const std::string& cwd) {
  auto p = LspProcess::Start(LspProcess::Options{args, cwd});
  p->WriteRaw(input);
  p->CloseStdin();
  RunResult r;
  // Output is drained before the wait, since a child blocked on a full pipe would not exit.
  // Standard error is taken after it, when Wait has joined the reader and the text is complete.
  // The timeout applies to each of the two steps; a child still running after both gives -1 and is
  // killed when p goes.
  r.out = p->DrainStdout(timeout);
  auto st = p->Wait(timeout);
  r.status = st.value_or(-1);
  r.err = p->Stderr();
  return r;
}

}  // namespace quorvex::e2e
