// JSON-RPC 2.0 messages: the decoded form of one message body, the error
// codes the server answers with, and the encoding of outgoing messages.
// Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "support/error.hpp"

namespace quorvex::protocol {

// A request id: a 32-bit integer or a string, echoed back in the same form.
using ID = std::variant<std::int32_t, std::string>;

nlohmann::json IDToJson(const ID& id);

// JSON-RPC error codes and their messages.
inline constexpr int kCodeParseError = -32700;
inline constexpr int kCodeInvalidRequest = -32600;
inline constexpr int kCodeMethodNotFound = -32601;
inline constexpr int kCodeInvalidParams = -32602;
inline constexpr int kCodeInternalError = -32603;
inline constexpr int kCodeRequestCancelled = -32800;
// The Language Server Protocol's code for a well-formed request the server
// declines (a rename it refuses, with the reason as the message).
inline constexpr int kCodeRequestFailed = -32803;

support::Error ErrInvalidRequest();  // -32600 "JSON-RPC invalid request"
support::Error ErrMethodNotFound();  // -32601 "JSON-RPC method not found"
support::Error ErrInvalidParams();   // -32602 "JSON-RPC invalid params"
support::Error ErrRequestCancelled();  // -32800 "cancelled JSON-RPC"

enum class MessageKind { kRequest, kNotification, kResponse };

// One decoded message. `params` is absent when the message has no "params"
// member and holds null when the member is null.
struct Message {
  MessageKind kind = MessageKind::kNotification;
  std::string method;
  std::optional<ID> id;
  std::optional<nlohmann::json> params;
  // Responses only.
  nlohmann::json result;
  std::optional<support::Error> error;
};

// Decodes one message body. Failures: "unmarshaling jsonrpc message: ..."
// for text that is not a well-formed message, ErrInvalidRequest for a
// message with neither "method" nor "id".
support::Result<Message> DecodeMessage(std::string_view body);

// The JSON text of a response: "result" on success (null included), an
// "error" object otherwise. An error that carries a JSON-RPC code keeps it;
// any other error is sent with code 0 and its message.
std::string EncodeResponse(const ID& id, const support::Result<nlohmann::json>& result);
std::string EncodeNotification(std::string_view method, const nlohmann::json& params);
std::string EncodeRequest(const ID& id, std::string_view method, const nlohmann::json& params);

}  // namespace quorvex::protocol
