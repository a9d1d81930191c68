// What an evaluation is given from outside the file, as the `jsonnet` command
// takes it: external variables (`-V name=value`, `--ext-code name=code`) and
// top-level arguments (`-A name=value`, `--tla-code name=code`). Code values
// are Jsonnet text the library parses; one that does not parse fails the
// evaluation with the library's error. Plain value; any thread.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/error.hpp"

namespace quorvex::evaluation {

struct ExternalArgs {
  std::map<std::string, std::string> ExtVars;
  std::map<std::string, std::string> ExtCode;
  std::map<std::string, std::string> TlaVars;
  std::map<std::string, std::string> TlaCode;

  bool empty() const { return ExtVars.empty() && ExtCode.empty() && TlaVars.empty() && TlaCode.empty(); }
  friend bool operator==(const ExternalArgs&, const ExternalArgs&) = default;
};

// The arguments as message fields: a kind letter ("V", "E", "A", "T"), the
// name and the value, for each one in turn.
std::vector<std::string> EncodeExternalArgs(const ExternalArgs& args);
// The inverse; fails on a list that is not made of such triples.
support::Result<ExternalArgs> DecodeExternalArgs(std::vector<std::string>::const_iterator begin,
                                                 std::vector<std::string>::const_iterator end);

}  // namespace quorvex::evaluation
