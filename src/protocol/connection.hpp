// The JSON-RPC connection: receives whole messages from the transport,
// routes requests and notifications through the method table to the
// server, and sends each request's reply. Responses from the client are
// ignored (the server sends no requests of its own). Once the context is
// cancelled, requests are answered "cancelled JSON-RPC" (-32800) and the
// transport's loop stops.
//
// Threads: all callbacks run on the reader thread, one message at a time.
// A reply known when its operation returns is sent there; a deferred one is
// sent by the thread that gives it. Both go through the transport's write
// mutex, which the transport must outlive.
#pragma once

#include "protocol/context.hpp"
#include "protocol/fallback_server.hpp"
#include "protocol/transport.hpp"

namespace quorvex::protocol {

class Connection : public MessageHandler {
 public:
  Connection(Transport& transport, FallbackServer& server, Context ctx)
      : transport_(transport), server_(server), ctx_(std::move(ctx)) {}

  support::Status OnNotify(const std::string& method, std::optional<nlohmann::json> params) override;
  support::Status OnCall(const ID& id, const std::string& method, std::optional<nlohmann::json> params) override;
  support::Status OnReply(const ID& id, support::Result<nlohmann::json> result) override;
  bool Stopped() const override { return ctx_.Cancelled(); }

 private:
  Transport& transport_;
  FallbackServer& server_;
  Context ctx_;
};

}  // namespace quorvex::protocol
