/*
 * Passes typed notifications to the transport through one private method, which converts the
 * records to JSON on the way in.
 */
#include "protocol/notifier.hpp"

namespace quorvex::protocol {

support::Status Notifier::notify(std::string_view method, const nlohmann::json& params) const {
  // A default-constructed Notifier has no transport and stops here.
  if (transport_ == nullptr) return support::Fail(support::Error::Invariant("notifier without a connection"));
  return transport_->Notify(method, params);
}

support::Status Notifier::LogMessage(const LogMessageParams& params) const {
  return notify("window/logMessage", params);
}

support::Status Notifier::PublishDiagnostics(const PublishDiagnosticsParams& params) const {
  return notify("textDocument/publishDiagnostics", params);
}

}  // namespace quorvex::protocol
