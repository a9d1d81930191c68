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
  auto reply = Route(server_, ctx_, method, std::move(params));
  if (auto now = reply.TakeIfReady()) return transport_.Reply(id, *now);
  // Answered later, from the thread that finishes the work; a reply that
  // cannot be written then has no one left to tell.
  Transport& transport = transport_;
  std::move(reply).Then([&transport, id](support::Result<nlohmann::json> r) { (void)transport.Reply(id, r); });
  return {};
}

Status Connection::OnReply(const ID&, support::Result<nlohmann::json>) { return {}; }

}  // namespace quorvex::protocol
