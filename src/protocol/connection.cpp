#include "protocol/connection.hpp"

#include "protocol/json_rpc.hpp"
#include "protocol/method_table.hpp"

namespace quorvex::protocol {

using support::Status;

Status Connection::OnNotify(const std::string& method, std::optional<nlohmann::json> params) {
  if (ctx_.Cancelled()) return {};
  // A notification gets no reply, so whatever the operation returned is dropped.
  (void)Route(server_, ctx_, method, std::move(params));
  return {};
}

Status Connection::OnCall(const ID& id, const std::string& method, std::optional<nlohmann::json> params) {
  if (ctx_.Cancelled()) return transport_.Reply(id, support::Fail(ErrRequestCancelled()));
  return transport_.Reply(id, Route(server_, ctx_, method, std::move(params)));
}

Status Connection::OnReply(const ID&, support::Result<nlohmann::json>) { return {}; }

}  // namespace quorvex::protocol
