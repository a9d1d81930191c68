/*
 * Renders lint findings as one string in the chosen format. FormatReport passes its own copy of
 * the findings to one of four renderers, which sorts them and builds the whole output in memory.
 * The text renderer orders by position within a file, while the others go through sortByPath and
 * leave a file's findings in the order they came. The SARIF and GitHub renderers take a finding's
 * rule from RuleOf and apply the escaping their format needs to paths and messages.
 */
#include "cli/lint_report.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "support/uri.hpp"

namespace quorvex::cli {

namespace {

using nlohmann::json;

// Files by path; a file's findings keep their order.
void sortByPath(std::vector<Finding>& findings) {
  // The sort has to be stable: the comparison looks at the path alone, and a plain sort could
  // shuffle the findings of one file.
  std::stable_sort(findings.begin(), findings.end(),
                   [](const Finding& a, const Finding& b) { return a.Path < b.Path; });
}

std::string text(std::vector<Finding> findings) {
  // Ties on the start are broken by the end, so of two findings starting at the same place the
  // shorter comes first; findings with the same range keep their incoming order.
  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    return std::tie(a.Path, a.Start.Line, a.Start.Column, a.End.Line, a.End.Column) <
           std::tie(b.Path, b.Start.Line, b.Start.Column, b.End.Line, b.End.Column);
  });
  std::string out;
  for (const auto& f : findings) {
    out += fmt::format("{}:{}:{}: {}: {}", f.Path, f.Start.Line, f.Start.Column, SeverityName(f.Published.severity),
                       f.Published.message);
    // The code is optional; without one the line ends after the message.
    if (f.Published.code) out += fmt::format(" [{}]", *f.Published.code);
    out += '\n';
  }
  return out;
}

std::string jsonList(std::vector<Finding> findings) {
  sortByPath(findings);
  json list = json::array();
  for (const auto& f : findings) {
    json d;
    // Uses the protocol's own conversion, so the diagnostic has the same fields here as when it is
    // published.
    protocol::to_json(d, f.Published);
    list.push_back({{"path", f.Path}, {"diagnostic", std::move(d)}});
  }
  return list.dump(2) + "\n";
}

// Severities other than 1 and 2 all become notes.
std::string sarifLevel(std::int32_t severity) {
  if (severity == 1) return "error";
  if (severity == 2) return "warning";
  return "note";
}

// What each rule is about, for the rules' short descriptions.
std::string ruleDescription(const std::string& rule) {
  static const std::map<std::string, std::string> known = {
      {"jsonnet", "Syntax and static errors, and evaluations that could not run"},
      {"UnusedVar", "A local variable, parameter or import that is never used"},
      {"ImportNotFound", "An import whose file cannot be found"},
      {"ArgumentCardinality", "A call with too many or too few arguments"},
      {"UnknownArgument", "A call naming a parameter the function does not have"},
      {"TypeMismatch", "A value of a type the operation cannot take"},
      {"UnknownField", "An index naming a field the object does not have"},
      {"RuntimeError", "An error raised while evaluating the file"},
  };
  // A rule missing from the table is described by its own id, so a new code still yields a valid
  // entry.
  if (auto it = known.find(rule); it != known.end()) return it->second;
  return rule;
}

// The rule list is built first, because each result refers to its rule by position in that list.
std::string sarif(std::vector<Finding> findings) {
  sortByPath(findings);
  std::vector<std::string> rules;
  for (const auto& f : findings) rules.push_back(RuleOf(f.Published));
  // Sorted and without duplicates: the codes UnusedVar, TypeMismatch, UnusedVar become
  // TypeMismatch, UnusedVar. unique drops only adjacent duplicates, so the sort must come first.
  std::sort(rules.begin(), rules.end());
  rules.erase(std::unique(rules.begin(), rules.end()), rules.end());

  json ruleList = json::array();
  for (const auto& r : rules) {
    ruleList.push_back({{"id", r}, {"name", r}, {"shortDescription", {{"text", ruleDescription(r)}}}});
  }
  json results = json::array();
  for (const auto& f : findings) {
    const std::string rule = RuleOf(f.Published);
    // The rule is certain to be present, since the list was made from these same findings, so the
    // binary search gives its exact index: in the example above, UnusedVar gets 1. It relies on
    // the list staying sorted.
    const auto index = std::lower_bound(rules.begin(), rules.end(), rule) - rules.begin();
    json artifact = {{"uri", PathAsUriReference(f.Path)}};
    // Only a relative path needs a base; an absolute one is already a complete file URI.
    if (!f.Path.starts_with('/')) artifact["uriBaseId"] = "%SRCROOT%";
    results.push_back({
        {"ruleId", rule},
        {"ruleIndex", index},
        {"level", sarifLevel(f.Published.severity)},
        {"message", {{"text", f.Published.message}}},
        {"locations", json::array({{{"physicalLocation",
                                     {{"artifactLocation", std::move(artifact)},
                                      {"region",
                                       {{"startLine", f.Start.Line},
                                        {"startColumn", f.Start.Column},
                                        {"endLine", f.End.Line},
                                        {"endColumn", f.End.Column}}}}}}})},
    });
  }
  // The base URI ends in a slash so that relative paths resolve inside the working directory;
  // without it, resolution would replace the directory's last segment.
  json log = {
      {"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
      {"version", "2.1.0"},
      {"runs", json::array({{
                   {"tool", {{"driver", {{"name", "quorvex"}, {"rules", std::move(ruleList)}}}}},
                   {"originalUriBaseIds", {{"%SRCROOT%", {{"uri", support::PathToURI(support::WorkingDirectory()) + "/"}}}}},
                   {"columnKind", "unicodeCodePoints"},
                   {"results", std::move(results)},
               }})},
  };
  return log.dump(2) + "\n";
}

// The escapes of workflow commands: a message may hold any text, a property
// value no ":" or "," either.
std::string escapeData(std::string_view s) {
  std::string out;
  for (char c : s) {
    // The percent sign is escaped too, so that a message containing the literal text %0A is not
    // shown as a line break. A message of 50% and a newline becomes 50%25%0A.
    if (c == '%') {
      out += "%25";
    } else if (c == '\r') {
      out += "%0D";
    } else if (c == '\n') {
      out += "%0A";
    } else {
      out += c;
    }
  }
  return out;
}

std::string escapeProperty(std::string_view s) {
  std::string out;
  // escapeData has to run first: in the other order it would escape the percent sign of %3A again
  // and give %253A.
  for (char c : escapeData(s)) {
    if (c == ':') {
      out += "%3A";
    } else if (c == ',') {
      out += "%2C";
    } else {
      out += c;
    }
  }
  return out;
}

std::string github(std::vector<Finding> findings) {
  sortByPath(findings);
  std::string out;
  for (const auto& f : findings) {
    const std::int32_t s = f.Published.severity;
    const char* command = s == 1 ? "error" : s == 2 ? "warning" : "notice";
    // The command must stay on one line, which is why line breaks in the message are escaped.
    out += fmt::format("::{} file={},line={},col={},endLine={},endColumn={},title={}::{}\n", command,
                       escapeProperty(f.Path), f.Start.Line, f.Start.Column, f.End.Line, f.End.Column,
                       escapeProperty(RuleOf(f.Published)), escapeData(f.Published.message));
  }
  return out;
}

}  // namespace

// Matches the exact lower-case names; other text gives none, and the caller words the error.
std::optional<ReportFormat> ReportFormatFromText(std::string_view t) {
  if (t == "text") return ReportFormat::kText;
  if (t == "json") return ReportFormat::kJson;
  if (t == "sarif") return ReportFormat::kSarif;
  if (t == "github") return ReportFormat::kGithub;
  return std::nullopt;
}

std::string PathAsUriReference(std::string_view path) {
  if (path.starts_with('/')) return support::PathToURI(path);
  std::string out;
  // Works byte by byte, and unsigned so that bytes above 127 print as two hex digits: a space
  // becomes %20, and a two-byte UTF-8 character becomes two escapes. A colon is escaped as well,
  // so the start of a relative path cannot be taken for a URI scheme.
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

std::string FormatReport(ReportFormat format, std::vector<Finding> findings) {
  switch (format) {
    case ReportFormat::kText:
      return text(std::move(findings));
    case ReportFormat::kJson:
      return jsonList(std::move(findings));
    case ReportFormat::kSarif:
      return sarif(std::move(findings));
    case ReportFormat::kGithub:
      return github(std::move(findings));
  }
  // Reached only for a value outside the enumeration; the switch covers each named format.
  return {};
}

}  // namespace quorvex::cli
