#include "analysis/keywords.hpp"

#include "support/go_text.hpp"

namespace quorvex::analysis {

const std::unordered_set<std::string_view>& KeywordSet() {
  // Never freed: read by every thread until the process ends.
  static const auto* set = new std::unordered_set<std::string_view>{
      "assert", "else", "error",  "false", "for",        "function", "if",   "import", "importstr",
      "in",     "local", "null", "tailstrict", "then", "self",      "super", "true",
  };
  return *set;
}

const std::regex& IdentifierPattern() {
  static const auto* pattern = new std::regex("^[_a-zA-Z][_a-zA-Z0-9]*$", std::regex::ECMAScript);
  return *pattern;
}

void InitKeywordTables() {
  KeywordSet();
  IdentifierPattern();
}

std::string SafeIdent(std::string_view name) {
  if (!KeywordSet().contains(name) && std::regex_match(name.begin(), name.end(), IdentifierPattern())) {
    return std::string(name);
  }
  std::string out = "[";
  out += support::Quote(name);
  out += ']';
  return out;
}

}  // namespace quorvex::analysis
