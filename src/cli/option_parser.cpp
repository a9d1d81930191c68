/*
 * Splits a command line into operands and options, handing each option's value to its callback as
 * soon as it is read. Parsing stops at the first error, but callbacks that ran before it have
 * already stored their values, so callers should check Error before using anything else.
 */
#include "cli/option_parser.hpp"

#include <charconv>

#include <fmt/format.h>

namespace quorvex::cli {

namespace {

const OptionSpec* find(const std::vector<OptionSpec>& specs, const std::string& name) {
  for (const auto& s : specs) {
    for (const auto& n : s.Names) {
      if (n == name) return &s;
    }
  }
  return nullptr;
}

}  // namespace

ParsedArgs ParseOptions(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs) {
  ParsedArgs out;
  const auto fail = [&out](std::string why) {
    if (!out.Error) out.Error = std::move(why);
  };
  for (size_t i = 0; i < args.size() && !out.Error; ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      out.Operands.insert(out.Operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    // An empty argument and a lone dash count as operands, and operands may stand between options.
    if (a.size() < 2 || a[0] != '-') {
      out.Operands.push_back(a);
      continue;
    }
    // Parsing goes on after this, so a later mistake is still reported.
    if (a == "-h" || a == "--help") {
      out.Help = true;
      continue;
    }
    // Both --jpath=lib and -Jlib split into a name and the value lib. For a short option all that
    // follows the letter is the value, so -J=lib gives =lib.
    std::string name = a;
    std::optional<std::string> inlineValue;
    if (a.starts_with("--")) {
      if (const size_t eq = a.find('='); eq != std::string::npos) {
        name = a.substr(0, eq);
        inlineValue = a.substr(eq + 1);
      }
    } else if (a.size() > 2) {
      name = a.substr(0, 2);
      inlineValue = a.substr(2);
    }
    const OptionSpec* spec = find(specs, name);
    if (spec == nullptr) {
      fail(fmt::format("unknown option {}", a));
      break;
    }
    std::string value;
    if (spec->TakesValue) {
      if (inlineValue) {
        value = *inlineValue;
      } else if (i + 1 < args.size()) {
        // The next argument is taken whatever it looks like, even with a leading dash, and is
        // skipped by the loop.
        value = args[++i];
      } else {
        fail(fmt::format("option {} needs a value", name));
        break;
      }
    } else if (inlineValue) {
      fail(fmt::format("option {} takes no value", name));
      break;
    }
    if (auto why = spec->Apply(value)) fail(fmt::format("{}: {}", name, *why));
  }
  return out;
}

std::optional<long long> ParseInteger(const std::string& text, long long min, long long max) {
  long long v = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v);
  // from_chars accepts neither leading spaces nor a plus sign and reports overflow through ec;
  // comparing p with end refuses trailing text such as 10x.
  if (text.empty() || ec != std::errc() || p != end || v < min || v > max) return std::nullopt;
  return v;
}

}  // namespace quorvex::cli
