// A running `quorvex` process for end-to-end tests: started with pipes on
// its standard input, output and error, spoken to with framed protocol
// messages. Standard error is collected by a background thread, so a chatty
// server never blocks on a full pipe.
//
// Threads: one test thread drives a process; Stderr() may be called any time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvex::e2e {

using namespace std::chrono_literals;

// The binary under test.
std::string BinaryPath();

// "Content-Length: N\r\n\r\n" and the compact JSON text of `message`.
std::string Framed(const nlohmann::json& message);
std::string FramedText(std::string_view body);

class LspProcess {
 public:
  struct Options {
    std::vector<std::string> args = {"lsp"};
    std::string cwd = {};  // empty: the test's working directory
    // "NAME=value" entries added to (or replacing those of) the environment.
    std::vector<std::string> env = {};
  };

  // Starts the binary; aborts the test program when it cannot be spawned.
  static std::unique_ptr<LspProcess> Start(Options options);
  static std::unique_ptr<LspProcess> Start() { return Start(Options{}); }
  ~LspProcess();  // kills the process if it is still running

  LspProcess(const LspProcess&) = delete;
  LspProcess& operator=(const LspProcess&) = delete;

  // Writes bytes to standard input as they are; false once the pipe is gone.
  bool WriteRaw(std::string_view bytes);
  // Writes one framed message.
  bool Send(const nlohmann::json& message);
  bool Request(const nlohmann::json& id, std::string_view method, const nlohmann::json& params);
  bool RequestNoParams(const nlohmann::json& id, std::string_view method);
  bool Notify(std::string_view method, const nlohmann::json& params);
  bool NotifyNoParams(std::string_view method);

  // The next framed message on standard output, or none when none arrived
  // within `timeout` (or the output ended or was not well framed).
  std::optional<nlohmann::json> Read(std::chrono::milliseconds timeout = 10s);
  // Reads until the response with `id`; the messages read before it
  // (notifications) are appended to `before` when given.
  std::optional<nlohmann::json> ReadResponse(const nlohmann::json& id, std::chrono::milliseconds timeout = 10s,
                                             std::vector<nlohmann::json>* before = nullptr);
  // Reads until a notification of `method` arrives.
  std::optional<nlohmann::json> ReadNotification(std::string_view method, std::chrono::milliseconds timeout = 10s);
  // Sends a request and returns its response.
  std::optional<nlohmann::json> Call(const nlohmann::json& id, std::string_view method, const nlohmann::json& params,
                                     std::chrono::milliseconds timeout = 10s);

  // Closes standard input (the end of input for the server).
  void CloseStdin();
  // The exit status (or 128 + the signal number), or none after `timeout`.
  std::optional<int> Wait(std::chrono::milliseconds timeout = 20s);
  // Everything on standard output not yet read as a message (after Wait,
  // the whole rest of it).
  std::string DrainStdout(std::chrono::milliseconds timeout = 1s);

  // Standard error so far.
  std::string Stderr() const;
  // Waits until standard error contains `text`.
  bool WaitForStderr(std::string_view text, std::chrono::milliseconds timeout = 10s) const;

  pid_t pid() const { return pid_; }

 private:
  LspProcess() = default;
  // Appends to outBuf_ whatever arrives before `deadline`; false on timeout or end.
  bool fillStdout(std::chrono::steady_clock::time_point deadline);

  pid_t pid_ = -1;
  int stdin_ = -1, stdout_ = -1, stderr_ = -1;
  std::optional<int> status_;
  std::string outBuf_;
  bool outEnded_ = false;
  mutable std::mutex errMu_;
  std::string errBuf_;
  std::thread errReader_;
};

// Runs the binary with `input` on standard input (then closed) and returns
// status, standard output and standard error.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};
// `cwd` empty: the test's working directory.
RunResult RunWithInput(const std::vector<std::string>& args, std::string_view input,
                       std::chrono::milliseconds timeout = 20s, const std::string& cwd = {});

}  // namespace quorvex::e2e
