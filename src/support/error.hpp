// The error value that fallible operations return beside their result
// (std::expected<T, Error>). It keeps a JSON-RPC code through wrapping and
// remembers whether it stands for the end of input, so that the server can
// tell a clean end of its input from a broken stream.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <utility>

namespace quorvex::support {

// What an error stands for beyond its text.
enum class ErrorCause {
  kNone,
  kEndOfInput,      // the input ended where a new item could begin
  kUnexpectedEnd,   // the input ended in the middle of an item
};

struct Error {
  std::string message;
  // Set for JSON-RPC errors; kept unchanged by Wrap.
  std::optional<int> code;
  // The JSON-RPC error's own message, kept by Wrap: a client is sent this,
  // not the wrapped text.
  std::string rpcMessage;
  ErrorCause cause = ErrorCause::kNone;
  // Wrapping depth of `cause`: 0 when this error is the condition itself,
  // 1 when it wraps it directly, and so on.
  int causeDepth = 0;

  Error() = default;
  explicit Error(std::string msg) : message(std::move(msg)) {}

  static Error EndOfInput() {
    Error e("EOF");
    e.cause = ErrorCause::kEndOfInput;
    return e;
  }
  static Error UnexpectedEnd() {
    Error e("unexpected EOF");
    e.cause = ErrorCause::kUnexpectedEnd;
    return e;
  }
  static Error JsonRpc(int code, std::string msg) {
    Error e(msg);
    e.code = code;
    e.rpcMessage = std::move(msg);
    return e;
  }
  static Error Invariant(const std::string& msg) { return Error("invariant: " + msg); }

  // A new error whose message is `prefix` followed by this error's message;
  // code and cause are kept, one level deeper.
  Error Wrap(const std::string& prefix) const {
    Error e(prefix + message);
    e.code = code;
    e.rpcMessage = rpcMessage;
    e.cause = cause;
    e.causeDepth = causeDepth + 1;
    return e;
  }

  bool IsJsonRpc() const { return code.has_value(); }
  // What a client is told: a JSON-RPC error's own message, else the whole text.
  const std::string& ReplyMessage() const { return IsJsonRpc() ? rpcMessage : message; }
};

template <typename T>
using Result = std::expected<T, Error>;

// For operations that have no value beside their error.
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(std::string msg) { return std::unexpected(Error(std::move(msg))); }
inline std::unexpected<Error> Fail(Error e) { return std::unexpected(std::move(e)); }

}  // namespace quorvex::support
