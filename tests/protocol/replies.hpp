// The messages a connection wrote, read back from its framed output.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/transport.hpp"

namespace quorvex::testutil {

inline std::vector<nlohmann::json> Replies(const std::string& wire) {
  std::vector<nlohmann::json> out;
  protocol::StringReader in(wire);
  protocol::BufferedReader reader(in);
  std::string body;
  while (protocol::ReadFramedBody(reader, body)) out.push_back(nlohmann::json::parse(body));
  return out;
}

}  // namespace quorvex::testutil
