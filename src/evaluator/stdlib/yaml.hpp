// std.parseYaml's reading of YAML: the documents of a text as JSON values, as
// the library gives them (a stream of documents with explicit starts, several
// documents or a lone scalar become an array; scalars that read as JSON
// numbers or booleans become those, a plain null the empty string, every
// other scalar a string).
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quorvex::evaluator {

// The value, or the parser's message.
std::expected<nlohmann::json, std::string> ParseYaml(std::string_view text);

}  // namespace quorvex::evaluator
