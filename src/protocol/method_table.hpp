// The routing table: each of the 59 protocol methods is bound to one
// operation of FallbackServer (and so to Server's override when there is
// one); every other method name goes to `Request`. The binder decodes the
// parameters into the operation's record, calls it and encodes its result.
//
// Threads: Route runs on the protocol reader thread; the table itself is
// built once and read-only. A deferred answer is encoded on the thread that
// gives it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/context.hpp"
#include "protocol/deferred.hpp"
#include "protocol/fallback_server.hpp"
#include "support/error.hpp"

namespace quorvex::protocol {

// Routes one message to its operation and returns the reply's result or
// error, which an operation may give later from another thread (Deferred). `params` is absent when the message had no "params" member.
//  - methods without parameters answer "JSON-RPC invalid params" (-32602)
//    when given anything but absent or null;
//  - parameters that do not decode (absent included) answer code 0 and
//    "JSON-RPC parse error: <reader message>";
//  - a name outside the table calls `Request` with the parameters as JSON.
Deferred<nlohmann::json> Route(FallbackServer& server, const Context& ctx, const std::string& method,
                               std::optional<nlohmann::json> params);

// The method names of the table, in table order (for tests and docs).
std::vector<std::string_view> RoutedMethods();

}  // namespace quorvex::protocol
