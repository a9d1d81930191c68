// The command-line grammar both tools share, the way the `jsonnet` command
// reads it: long options as `--name VALUE` or `--name=VALUE`, short ones as
// `-x VALUE` or `-xVALUE`, flags alone, `--` ending the options, and a lone
// `-` an operand. Pure; any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvex::cli {

struct OptionSpec {
  // Spellings with their dashes: "-J", "--jpath".
  std::vector<std::string> Names;
  bool TakesValue = false;
  // Takes the value ("" for a flag); returns why it is refused, if it is.
  std::function<std::optional<std::string>(const std::string& value)> Apply;
};

struct ParsedArgs {
  std::vector<std::string> Operands;
  bool Help = false;  // -h or --help
  // The first usage error ("unknown option --x", "option -J needs a value").
  std::optional<std::string> Error;
};

ParsedArgs ParseOptions(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs);

// A whole decimal number in [min, max], or none.
std::optional<long long> ParseInteger(const std::string& text, long long min, long long max);

}  // namespace quorvex::cli
