/*
 * Flattens the four argument maps into letter, name, value triples and rebuilds them. Both
 * directions read the same table, so they agree on the letters.
 */
#include "evaluation/external_args.hpp"

namespace quorvex::evaluation {
namespace {

struct Kind {
  const char* letter;
  std::map<std::string, std::string> ExternalArgs::*member;
};

constexpr Kind kKinds[] = {
    {"V", &ExternalArgs::ExtVars},
    {"E", &ExternalArgs::ExtCode},
    {"A", &ExternalArgs::TlaVars},
    {"T", &ExternalArgs::TlaCode},
};

}  // namespace

std::vector<std::string> EncodeExternalArgs(const ExternalArgs& args) {
  std::vector<std::string> out;
  for (const Kind& k : kKinds) {
    // An ExtVars entry x=1 becomes "V", "x", "1". Maps iterate by name, so equal arguments encode
    // alike.
    for (const auto& [name, value] : args.*(k.member)) {
      out.emplace_back(k.letter);
      out.push_back(name);
      out.push_back(value);
    }
  }
  return out;
}

support::Result<ExternalArgs> DecodeExternalArgs(std::vector<std::string>::const_iterator begin,
                                                 std::vector<std::string>::const_iterator end) {
  ExternalArgs args;
  // The loop reads two fields past each letter, so the length must be checked first; an empty list
  // passes and gives empty maps.
  if ((end - begin) % 3 != 0) return support::Fail("malformed external arguments");
  for (auto it = begin; it != end; it += 3) {
    const Kind* kind = nullptr;
    for (const Kind& k : kKinds) {
      if (*it == k.letter) kind = &k;
    }
    if (kind == nullptr) return support::Fail("malformed external arguments");
    (args.*(kind->member))[*(it + 1)] = *(it + 2);
  }
  return args;
}

}  // namespace quorvex::evaluation
