// libyaml's event parser builds the values: no recursion, so nesting depth
// costs no stack.
#include "evaluator/stdlib/yaml.hpp"

#include <yaml.h>

#include <memory>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace quorvex::evaluator {

namespace {

// JSON's number grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
// (by hand: the standard library's regular expressions recurse per byte).
bool IsJsonNumber(const std::string& s) {
  std::size_t i = 0, n = s.size();
  auto digits = [&] {
    std::size_t start = i;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
    return i > start;
  };
  if (i < n && s[i] == '-') ++i;
  if (i < n && s[i] == '0') {
    ++i;
  } else if (!(i < n && s[i] >= '1' && s[i] <= '9') || !digits()) {
    return false;
  }
  if (i < n && s[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == n;
}

// The library writes the YAML out as JSON text and reads that back: a
// scalar that reads as a JSON number or boolean becomes one, quoted or not;
// a plain null is written as nothing, and read back as the empty string.
nlohmann::json Scalar(const yaml_event_t& e) {
  std::string text(reinterpret_cast<const char*>(e.data.scalar.value), e.data.scalar.length);
  bool plain = e.data.scalar.style == YAML_PLAIN_SCALAR_STYLE;
  if (plain && (text == "null" || text == "~")) return "";
  if (text == "true") return true;
  if (text == "false") return false;
  if (IsJsonNumber(text)) {
    double d = std::strtod(text.c_str(), nullptr);
    if (std::isinf(d)) throw std::out_of_range("number overflow parsing '" + text + "'");
    return d;
  }
  return text;
}

}  // namespace

std::expected<nlohmann::json, std::string> ParseYaml(std::string_view text) {
  yaml_parser_t parser;
  if (!yaml_parser_initialize(&parser)) return std::unexpected(std::string("YAML parser could not start"));
  std::unique_ptr<yaml_parser_t, void (*)(yaml_parser_t*)> guard(&parser, yaml_parser_delete);
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());

  std::vector<nlohmann::json> documents;
  bool explicitStart = false;
  // The containers being filled, and for mappings the key waiting for its value.
  struct Open {
    nlohmann::json value;
    bool haveKey = false;
    std::string key;
  };
  std::vector<Open> open;
  auto place = [&](nlohmann::json v) {
    if (open.empty()) {
      documents.push_back(std::move(v));
      return;
    }
    Open& top = open.back();
    if (top.value.is_array()) {
      top.value.push_back(std::move(v));
    } else if (!top.haveKey) {
      top.key = v.is_string() ? v.get<std::string>() : v.dump();
      top.haveKey = true;
    } else {
      top.value[top.key] = std::move(v);
      top.haveKey = false;
    }
  };
  for (;;) {
    yaml_event_t event;
    if (!yaml_parser_parse(&parser, &event)) {
      std::string problem = parser.problem ? parser.problem : "invalid YAML";
      return std::unexpected("YAML error: " + problem + " at line " + std::to_string(parser.problem_mark.line + 1));
    }
    std::unique_ptr<yaml_event_t, void (*)(yaml_event_t*)> done(&event, yaml_event_delete);
    switch (event.type) {
      case YAML_STREAM_END_EVENT:
        if (documents.empty()) return nlohmann::json();
        // A lone scalar document counts as a stream too.
        if (explicitStart || documents.size() > 1 || !documents[0].is_structured())
          return nlohmann::json(std::move(documents));
        return std::move(documents[0]);
      case YAML_DOCUMENT_START_EVENT:
        explicitStart = explicitStart || !event.data.document_start.implicit;
        break;
      case YAML_SEQUENCE_START_EVENT:
        open.push_back(Open{nlohmann::json::array(), false, {}});
        break;
      case YAML_MAPPING_START_EVENT:
        open.push_back(Open{nlohmann::json::object(), false, {}});
        break;
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT: {
        nlohmann::json v = std::move(open.back().value);
        open.pop_back();
        place(std::move(v));
        break;
      }
      case YAML_SCALAR_EVENT:
        try {
          place(Scalar(event));
        } catch (const std::out_of_range& e) {
          return std::unexpected(std::string(e.what()));
        }
        break;
      case YAML_ALIAS_EVENT:
        return std::unexpected(std::string("YAML error: aliases are not supported"));
      default:
        break;
    }
  }
}

}  // namespace quorvex::evaluator
