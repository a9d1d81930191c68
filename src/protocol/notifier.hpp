// The client side of the connection: the notifications the server sends.
// Each returns an error only when the message cannot be written.
//
// Threads: callable from any thread (the reader thread and overlay
// workers); the transport writes each message whole.
#pragma once

#include "protocol/protocol.hpp"
#include "protocol/transport.hpp"
#include "support/error.hpp"

namespace quorvex::protocol {

class Notifier {
 public:
  Notifier() = default;  // sends nothing and fails every call
  explicit Notifier(Transport* transport) : transport_(transport) {}

  // "window/logMessage".
  support::Status LogMessage(const LogMessageParams& params) const;
  // "textDocument/publishDiagnostics".
  support::Status PublishDiagnostics(const PublishDiagnosticsParams& params) const;

 private:
  support::Status notify(std::string_view method, const nlohmann::json& params) const;

  Transport* transport_ = nullptr;
};

}  // namespace quorvex::protocol
