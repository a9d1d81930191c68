/*
 * Carries one lint run from arguments to exit status: options are parsed into one
 * LintCommandOptions, operands become a list of files, the files are linted, and the report is
 * printed. The option table consists of callbacks that write straight into that struct and return
 * a reason when they refuse a value. A usage error ends the run before any path is searched. A
 * path that cannot be read does not: it gets its own message, the rest is still linted, and the
 * exit status tells of it at the end.
 */
#include "cli/lint_command.hpp"

#include <cstdlib>
#include <map>
#include <thread>

#include <fmt/format.h>

#include "cli/lint_report.hpp"
#include "cli/lint_run.hpp"
#include "cli/option_parser.hpp"
#include "cli/path_walk.hpp"
#include "cli/terminal_output.hpp"
#include "support/log.hpp"

namespace quorvex::cli {

std::string LintUsage() {
  return R"(usage: quorvex lint [options] PATH...

Reports what the language server shows for each Jsonnet file: its syntax and
static errors and the linter's findings on the rest. A PATH is a file or a
directory, searched for *.jsonnet and *.libsonnet files (directories named
vendor and hidden ones are skipped unless named). Imports are resolved from
the current directory as the workspace root; files under it are named
relative to it.

options:
  -J, --jpath DIR           add a library search path (the right-most wins)
  --evaluate                also evaluate every .jsonnet file and report its
                            runtime error
  --time-limit SECONDS      time limit of one evaluation (default 30)
  --memory-limit MIB        memory limit of one evaluation (default 4096)
  -V, --ext-str VAR[=VAL]   an external variable, a string (without =VAL: the
                            value of the environment variable VAR)
  --ext-code VAR[=CODE]     an external variable, Jsonnet code
  -A, --tla-str VAR[=VAL]   a top-level argument, a string
  --tla-code VAR[=CODE]     a top-level argument, Jsonnet code
  --format FORMAT           text (default), json, sarif or github
  -j N                      files linted at once (default: every core)
  -h, --help                show this text

Exit status: 0 without findings, 1 with any, 2 for a usage error or a path
that cannot be read.
)";
}

namespace {

// Settings goes on to LintFiles, while Format stays with the command and matters only once the
// findings are back.
struct LintCommandOptions {
  LintSettings Settings;
  ReportFormat Format = ReportFormat::kText;
};

using Why = std::optional<std::string>;

// `NAME=VALUE`, or `NAME` alone for the value of the environment variable
// NAME, as the `jsonnet` command reads -V, --ext-code, -A and --tla-code.
Why addExternal(std::map<std::string, std::string>& into, const std::string& spec) {
  // Only the first "=" splits: "a=b=c" sets a to "b=c". "a=" sets an empty string without looking
  // at the environment, and "=x" is refused for its empty name.
  const size_t eq = spec.find('=');
  const std::string name = spec.substr(0, eq);
  if (name.empty()) return fmt::format("{} names no variable", spec);
  if (eq != std::string::npos) {
    // Assignment, not insertion, so when a name is repeated for the same option the last value
    // wins.
    into[name] = spec.substr(eq + 1);
    return std::nullopt;
  }
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return fmt::format("environment variable {} is not set", name);
  into[name] = value;
  return std::nullopt;
}

// The callbacks hold references into `o`, so it must outlive the returned specs and stay where it
// is while they are in use.
std::vector<OptionSpec> lintOptionSpecs(LintCommandOptions& o) {
  evaluation::ExternalArgs& args = o.Settings.Evaluation.Args;
  return {
      {{"-J", "--jpath"}, true,
       [&o](const std::string& v) -> Why {
         if (v.empty()) return "needs a directory";
         // Kept in the order given; CurrentWorkspace reverses the list so that the right-most
         // directory is tried first.
         o.Settings.JPaths.push_back(v);
         return std::nullopt;
       }},
      {{"--evaluate"}, false,
       [&o](const std::string&) -> Why {
         o.Settings.Evaluation.On = true;
         return std::nullopt;
       }},
      {{"--time-limit"}, true,
       [&o](const std::string& v) -> Why {
         // The upper bound is one day, 86400 seconds. The message below spells the number out, so
         // the two must change together.
         auto n = ParseInteger(v, 1, 24 * 3600);
         if (!n) return fmt::format("{} is not a whole number of seconds from 1 to 86400", v);
         o.Settings.Evaluation.Limits.Time = std::chrono::seconds(*n);
         return std::nullopt;
       }},
      {{"--memory-limit"}, true,
       [&o](const std::string& v) -> Why {
         auto n = ParseInteger(v, 1, 1 << 20);
         if (!n) return fmt::format("{} is not a whole number of MiB from 1 to 1048576", v);
         // MiB to bytes: 4096 becomes 4294967296, and the largest value accepted, 1048576, becomes
         // 2 to the 40th, which fits the 64-bit type.
         o.Settings.Evaluation.Limits.MemoryBytes = static_cast<std::uint64_t>(*n) << 20;
         return std::nullopt;
       }},
      {{"-V", "--ext-str"}, true, [&args](const std::string& v) { return addExternal(args.ExtVars, v); }},
      {{"--ext-code"}, true, [&args](const std::string& v) { return addExternal(args.ExtCode, v); }},
      {{"-A", "--tla-str"}, true, [&args](const std::string& v) { return addExternal(args.TlaVars, v); }},
      {{"--tla-code"}, true, [&args](const std::string& v) { return addExternal(args.TlaCode, v); }},
      {{"--format"}, true,
       [&o](const std::string& v) -> Why {
         auto f = ReportFormatFromText(v);
         if (!f) return fmt::format("unknown format {} (text, json, sarif or github)", v);
         o.Format = *f;
         return std::nullopt;
       }},
      {{"-j"}, true,
       [&o](const std::string& v) -> Why {
         auto n = ParseInteger(v, 1, 1024);
         if (!n) return fmt::format("{} is not a number of jobs from 1 to 1024", v);
         // The range check above makes this narrowing lossless. LintFiles lowers the number
         // further when there are fewer files than jobs.
         o.Settings.Jobs = static_cast<unsigned>(*n);
         return std::nullopt;
       }},
  };
}

int usageError(const std::string& why) {
  WriteErr(fmt::format("quorvex lint: {}\n\n{}", why, LintUsage()));
  return kExitTrouble;
}

}  // namespace

int RunLintCommand(const std::vector<std::string>& args, const std::string& workerProgram) {
  support::SetLogLines(false);
  LintCommandOptions options;
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1. It is set
  // before parsing so that -j replaces it.
  options.Settings.Jobs = std::max(1u, std::thread::hardware_concurrency());
  const ParsedArgs parsed = ParseOptions(args, lintOptionSpecs(options));
  // Checked before Help, so arguments that yield both an error and a help request end as a usage
  // error.
  if (parsed.Error) return usageError(*parsed.Error);
  if (parsed.Help) {
    WriteOut(LintUsage());
    return kExitClean;
  }
  if (parsed.Operands.empty()) return usageError("no PATH given");

  const FoundFiles found = FindJsonnetFiles(parsed.Operands);
  for (const auto& p : found.Problems) WriteErr(fmt::format("quorvex lint: {}\n", p));
  // A named directory without Jsonnet files is only mentioned: it plays no part in the exit
  // status, so a run over nothing else can still return 0.
  for (const auto& d : found.Empty) WriteErr(fmt::format("quorvex lint: {}: no Jsonnet files\n", d));

  LintResults results = LintFiles(found.Files, options.Settings, workerProgram);
  for (const auto& p : results.Problems) WriteErr(fmt::format("quorvex lint: {}\n", p));
  // Taken now because the findings may be moved into the report below, after which the vector no
  // longer tells whether there were any.
  const bool any = !results.Findings.empty();
  // Every format prints something a reader of that format expects, even
  // for no findings: an empty array, a log without results.
  if (any || options.Format == ReportFormat::kJson || options.Format == ReportFormat::kSarif) {
    WriteOut(FormatReport(options.Format, std::move(results.Findings)));
  }
  // Trouble outranks findings: with one unreadable file and three findings elsewhere, the three
  // are printed and the status is still 2, so a caller cannot take 1 to mean that every file was
  // checked.
  if (!found.Problems.empty() || !results.Problems.empty()) return kExitTrouble;
  return any ? kExitFindings : kExitClean;
}

}  // namespace quorvex::cli
