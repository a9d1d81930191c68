// The parameters and result of the `quorvex.evaluate` workspace command, and
// how its one argument (a string holding JSON) is decoded. Pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "protocol/protocol.hpp"
#include "support/error.hpp"

namespace quorvex::server {

inline constexpr std::string_view kEvaluateCommand = "quorvex.evaluate";

struct EvaluateParams {
  // Absent when the text has no "textDocument" member or it is null.
  std::optional<protocol::TextDocumentIdentifier> TextDocument;
};

struct EvaluateResult {
  std::string Output;  // "output"
};

// Decodes the JSON text of the argument. Member names match regardless of
// letter case (an exact match wins); other members are ignored; a value of
// the wrong type, or a text that is not JSON, is an error.
support::Result<EvaluateParams> DecodeEvaluateParams(std::string_view text);

}  // namespace quorvex::server
