/*
 * Runs the `fmt` subcommand: options are parsed into settings, the operands become a list of
 * files, FormatFiles does the work, and its outcome is reduced to an exit status. Usage errors
 * return before any file is formatted. Printing takes exactly one operand, while -i and --test
 * take several and search directories, going on past paths that have problems.
 */
#include "cli/fmt_command.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

#include "cli/fmt_run.hpp"
#include "cli/lint_command.hpp"
#include "cli/option_parser.hpp"
#include "cli/path_walk.hpp"
#include "cli/terminal_output.hpp"
#include "support/log.hpp"

namespace quorvex::cli {

std::string FmtUsage() {
  return R"(usage: quorvex fmt [options] PATH...

Formats Jsonnet files as jsonnetfmt does, with its options and defaults.
Without -i or --test it prints the result for one file ("-" reads standard
input). A directory PATH is searched for *.jsonnet and *.libsonnet files
(directories named vendor and hidden ones are skipped unless named).

options:
  -i, --in-place              rewrite the files that change
  --test                      list the files that would change; exit 1 if any
  -n, --indent N              spaces per level (default 2, 0 leaves indents)
  --max-blank-lines N         (default 2, 0 leaves blank lines)
  --string-style d|s|l        double, single (default) quotes or leave them
  --comment-style h|s|l       #, // (default) or leave them
  --[no-]pretty-field-names   sugar for fields and indexing (default on)
  --[no-]pad-arrays           [ 1, 2 ] instead of [1, 2] (default off)
  --[no-]pad-objects          { x: 1 } instead of {x: 1} (default on)
  --[no-]sort-imports         sort the imports at the top (default on)
  -h, --help                  show this text

Exit status: 0; 1 when --test finds a file that would change or a file
cannot be formatted or written; 2 for a usage error or a path that cannot
be read.
)";
}

namespace {

using Why = std::optional<std::string>;

// --NAME and --no-NAME setting one switch.
void addSwitch(std::vector<OptionSpec>& specs, const std::string& name, bool& value) {
  // The handler keeps a reference to `value` and writes it when the option is met. If both forms
  // are given, the handler that runs last decides.
  specs.push_back({{"--" + name}, false, [&value](const std::string&) -> Why {
                     value = true;
                     return std::nullopt;
                   }});
  specs.push_back({{"--no-" + name}, false, [&value](const std::string&) -> Why {
                     value = false;
                     return std::nullopt;
                   }});
}

// The handlers hold references to `s`, `inPlace` and `test`, so these must outlive the returned
// list. A handler returns nullopt when it accepts the value, or the text that says why it does
// not.
std::vector<OptionSpec> fmtOptionSpecs(FmtSettings& s, bool& inPlace, bool& test) {
  evaluation::FormatOptions& o = s.Options;
  std::vector<OptionSpec> specs = {
      {{"-i", "--in-place"}, false,
       [&inPlace](const std::string&) -> Why {
         inPlace = true;
         return std::nullopt;
       }},
      {{"--test"}, false,
       [&test](const std::string&) -> Why {
         test = true;
         return std::nullopt;
       }},
      {{"-n", "--indent"}, true,
       [&o](const std::string& v) -> Why {
         auto n = ParseInteger(v, 0, evaluation::kMaxIndent);
         if (!n) return fmt::format("{} is not a number of spaces from 0 to {}", v, evaluation::kMaxIndent);
         o.Indent = static_cast<int>(*n);
         return std::nullopt;
       }},
      {{"--max-blank-lines"}, true,
       [&o](const std::string& v) -> Why {
         // The upper bound, 1048576, keeps the cast to int below from losing anything.
         auto n = ParseInteger(v, 0, 1 << 20);
         if (!n) return fmt::format("{} is not a number of lines", v);
         o.MaxBlankLines = static_cast<int>(*n);
         return std::nullopt;
       }},
      {{"--string-style"}, true,
       [&o](const std::string& v) -> Why {
         if (v == "d") {
           o.Strings = evaluation::StringStyle::kDouble;
         } else if (v == "s") {
           o.Strings = evaluation::StringStyle::kSingle;
         } else if (v == "l") {
           o.Strings = evaluation::StringStyle::kLeave;
         } else {
           return fmt::format("{} is not d, s or l", v);
         }
         return std::nullopt;
       }},
      {{"--comment-style"}, true,
       [&o](const std::string& v) -> Why {
         if (v == "h") {
           o.Comments = evaluation::CommentStyle::kHash;
         } else if (v == "s") {
           o.Comments = evaluation::CommentStyle::kSlash;
         } else if (v == "l") {
           o.Comments = evaluation::CommentStyle::kLeave;
         } else {
           return fmt::format("{} is not h, s or l", v);
         }
         return std::nullopt;
       }},
  };
  addSwitch(specs, "pretty-field-names", o.PrettyFieldNames);
  addSwitch(specs, "pad-arrays", o.PadArrays);
  addSwitch(specs, "pad-objects", o.PadObjects);
  addSwitch(specs, "sort-imports", o.SortImports);
  return specs;
}

int usageError(const std::string& why) {
  WriteErr(fmt::format("quorvex fmt: {}\n\n{}", why, FmtUsage()));
  return kExitTrouble;
}

}  // namespace

int RunFmtCommand(const std::vector<std::string>& args, const std::string& workerProgram) {
  support::SetLogLines(false);
  FmtSettings settings;
  // The defaults must be in place before the options are parsed, since the handlers overwrite
  // single fields of them; set later, they would undo what the user asked for.
  settings.Options = JsonnetfmtDefaults();
  bool inPlace = false;
  bool test = false;
  // The list of specs is a temporary, but its handlers write into the three locals above, which
  // hold the result once this returns.
  const ParsedArgs parsed = ParseOptions(args, fmtOptionSpecs(settings, inPlace, test));
  if (parsed.Error) return usageError(*parsed.Error);
  if (parsed.Help) {
    WriteOut(FmtUsage());
    return kExitClean;
  }
  // Checked after the help branch, so asking for help along with both flags still prints the help.
  if (inPlace && test) return usageError("-i and --test exclude each other");
  if (parsed.Operands.empty()) return usageError("no PATH given");
  settings.Mode = inPlace ? FmtMode::kInPlace : test ? FmtMode::kTest : FmtMode::kPrint;

  std::vector<std::string> files;
  bool trouble = false;
  if (settings.Mode == FmtMode::kPrint) {
    if (parsed.Operands.size() != 1) return usageError("give one file, or -i or --test for several");
    const std::string& only = parsed.Operands[0];
    // stat follows symbolic links, so a link to a directory is refused as well. A path that cannot
    // be examined falls through to the search below, whose problems are then reported.
    if (struct stat st {}; ::stat(only.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      return usageError(fmt::format("{} is a directory; give -i or --test for a directory", only));
    }
    if (only != "-") {
      // Called only for its problems here: the path that gets formatted is the operand as it was
      // typed. Standard input, "-", skips this check.
      const FoundFiles found = FindJsonnetFiles({only});
      if (!found.Problems.empty()) {
        for (const auto& p : found.Problems) WriteErr(fmt::format("quorvex fmt: {}\n", p));
        return kExitTrouble;
      }
    }
    files.push_back(only);
  } else {
    const FoundFiles found = FindJsonnetFiles(parsed.Operands);
    // Problems are printed but do not stop the run; the files that were found are still formatted,
    // and `trouble` carries the failure to the exit status.
    for (const auto& p : found.Problems) WriteErr(fmt::format("quorvex fmt: {}\n", p));
    // A directory without Jsonnet files gets a message only. It does not set `trouble`, so by
    // itself it does not make the command fail.
    for (const auto& d : found.Empty) WriteErr(fmt::format("quorvex fmt: {}: no Jsonnet files\n", d));
    trouble = !found.Problems.empty();
    files = found.Files;
  }

  const FmtOutcome outcome = FormatFiles(files, settings, workerProgram);
  // The worst result wins: a path that could not be read outranks a file that failed to format,
  // which outranks a file that would change. With --test, one unreadable path and one file that
  // would change give kExitTrouble, not kExitFindings.
  if (trouble || outcome.Unreadable) return kExitTrouble;
  if (outcome.Failed) return kExitFindings;
  // Changed files count as findings only under --test; with -i, rewriting them is the success case
  // and ends in kExitClean.
  return settings.Mode == FmtMode::kTest && outcome.Changed ? kExitFindings : kExitClean;
}

}  // namespace quorvex::cli
