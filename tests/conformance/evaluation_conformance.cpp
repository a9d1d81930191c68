// Conformance of evaluation and formatting with the reference commands: every
// Jsonnet file of the jsonnet source package's test_suite/ and examples/ is
// evaluated by the server's evaluation path and by the `jsonnet` command, and
// formatted by the server's formatting path and by the `jsonnetfmt` command
// under several option sets; the outputs must be the same text (positions
// inside the standard library aside).
//
// The comparison runs over a `Subject`: two functions "evaluate this file" and
// "format this file", one for the reference commands and one that speaks the
// protocol with the server binary (each file's directory is the workspace
// root, as the reference commands resolve imports from there).
//
// Usage: evaluation_conformance SOURCE_DIR JSONNET JSONNETFMT ALLOWLIST
// Prints agreement counts and every disagreement on standard output; exits 1
// when a disagreement is not in the allow-list.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "../common/command_run.hpp"
#include "../e2e/lsp_process.hpp"
#include "evaluation/formatter.hpp"
#include "evaluation/jsonnet_vm.hpp"
#include "evaluation/runtime_error.hpp"
#include "server/configuration.hpp"
#include "server/formatter_options.hpp"
#include "support/uri.hpp"

namespace fs = std::filesystem;
using namespace quorvex;
using namespace std::chrono_literals;

namespace {

// What evaluating a document answers.
struct Evaluation {
  enum Kind {
    kOutput,  // the evaluate command's output: JSON text or the formatted error
    kNoTree,  // the document does not parse, so there is nothing to evaluate
  } kind = kOutput;
  std::string text;
};

struct FormatCase {
  std::string name;
  server::FmtConfiguration fmt;
  uint32_t tabSize = 2;
};

struct Subject {
  std::function<Evaluation(const std::string& path)> evaluate;
  // The formatted text, or none when formatting gives no edit.
  std::function<std::optional<std::string>(const std::string& path, const FormatCase& c)> format;
};

using testutil::CommandResult;

std::string readFile(const std::string& path) { return testutil::ReadWholeFile(path); }

// The library's error text from a command's standard error: std.trace lines
// come first, the error starts at its label.
std::string errorText(const std::string& err) {
  for (const char* label : {"RUNTIME ERROR: ", "STATIC ERROR: "}) {
    if (err.starts_with(label)) return err;
    if (size_t at = err.find(std::string("\n") + label); at != std::string::npos) return err.substr(at + 1);
  }
  return err;
}

std::vector<std::string> fmtFlags(const FormatCase& c) {
  const evaluation::FormatOptions o = evaluation::WithTabSize(server::FormatterOptions(c.fmt), c.tabSize);
  std::vector<std::string> flags = {
      "--indent", std::to_string(o.Indent), "--max-blank-lines", std::to_string(o.MaxBlankLines),
      "--string-style",
      o.Strings == evaluation::StringStyle::kDouble ? "d" : o.Strings == evaluation::StringStyle::kSingle ? "s" : "l",
      "--comment-style",
      o.Comments == evaluation::CommentStyle::kHash ? "h" : o.Comments == evaluation::CommentStyle::kSlash ? "s" : "l",
      o.PrettyFieldNames ? "--pretty-field-names" : "--no-pretty-field-names",
      o.PadArrays ? "--pad-arrays" : "--no-pad-arrays",
      o.PadObjects ? "--pad-objects" : "--no-pad-objects",
      o.SortImports ? "--sort-imports" : "--no-sort-imports",
  };
  return flags;
}

Subject referenceCommands(const std::string& jsonnet, const std::string& jsonnetfmt) {
  Subject s;
  s.evaluate = [jsonnet](const std::string& path) {
    // No external variables or top-level arguments, all frames, like the server.
    CommandResult r = testutil::RunCommand({jsonnet, "--max-trace", "0", "--", path});
    if (r.status == 0) return Evaluation{Evaluation::kOutput, r.out};
    const std::string text = errorText(r.err);
    // A static error, of the document itself or of an imported file, is
    // the evaluation's answer.
    return Evaluation{Evaluation::kOutput, evaluation::formatRuntimeError(evaluation::ClassifyLibraryError(text))};
  };
  s.format = [jsonnetfmt](const std::string& path, const FormatCase& c) -> std::optional<std::string> {
    std::vector<std::string> argv = {jsonnetfmt};
    for (auto& f : fmtFlags(c)) argv.push_back(f);
    argv.push_back("--");
    argv.push_back(path);
    CommandResult r = testutil::RunCommand(argv);
    if (r.status != 0) return std::nullopt;
    return r.out;
  };
  return s;
}

// The server binary itself: one `quorvex lsp` per workspace directory; each
// file is opened, evaluated with the quorvex.evaluate command and formatted
// with textDocument/formatting under each option set, then closed.
Subject serverBinary() {
  struct State {
    std::map<std::string, std::unique_ptr<e2e::LspProcess>> servers;  // by root directory
    int id = 0;
    e2e::LspProcess& server(const std::string& root) {
      auto& p = servers[root];
      if (!p) {
        p = e2e::LspProcess::Start();
        p->Call(++id, "initialize", {{"rootUri", support::PathToURI(root)}});
      }
      return *p;
    }
  };
  auto st = std::make_shared<State>();
  // Opens `path` and waits until the server has parsed it.
  auto open = [st](e2e::LspProcess& p, const std::string& path) {
    const std::string uri = support::PathToURI(path);
    p.Notify("textDocument/didOpen",
             {{"textDocument", {{"uri", uri}, {"languageId", "jsonnet"}, {"version", 1}, {"text", readFile(path)}}}});
    while (auto n = p.ReadNotification("textDocument/publishDiagnostics", 120s)) {
      if ((*n)["params"]["uri"] == uri) break;
    }
    return uri;
  };
  auto close = [](e2e::LspProcess& p, const std::string& uri) {
    p.Notify("textDocument/didClose", {{"textDocument", {{"uri", uri}}}});
  };
  Subject s;
  s.evaluate = [st, open, close](const std::string& path) {
    auto& p = st->server(support::DirName(path));
    const std::string uri = open(p, path);
    auto r = p.Call(++st->id, "workspace/executeCommand",
                    {{"command", "quorvex.evaluate"},
                     {"arguments", nlohmann::json::array({nlohmann::json{{"textDocument", {{"uri", uri}}}}.dump()})}},
                    300s);
    close(p, uri);
    if (!r) return Evaluation{Evaluation::kOutput, "(no answer)"};
    if (r->contains("error")) return Evaluation{Evaluation::kNoTree, (*r)["error"]["message"].get<std::string>()};
    return Evaluation{Evaluation::kOutput, (*r)["result"]["output"].get<std::string>()};
  };
  s.format = [st, open, close](const std::string& path, const FormatCase& c) -> std::optional<std::string> {
    auto& p = st->server(support::DirName(path));
    p.Notify("workspace/didChangeConfiguration",
             {{"settings",
               {{"fmt",
                 {{"indent", c.fmt.Indent}, {"maxBlankLines", c.fmt.MaxBlankLines}, {"stringStyle", c.fmt.StringStyle},
                  {"commentStyle", c.fmt.CommentStyle}, {"prettyFieldNames", c.fmt.PrettyFieldNames},
                  {"padArrays", c.fmt.PadArrays}, {"padObjects", c.fmt.PadObjects},
                  {"sortImports", c.fmt.SortImports}, {"implicitPlus", c.fmt.ImplicitPlus}}}}}});
    const std::string uri = open(p, path);
    auto r = p.Call(++st->id, "textDocument/formatting",
                    {{"textDocument", {{"uri", uri}}}, {"options", {{"tabSize", c.tabSize}, {"insertSpaces", true}}}},
                    120s);
    close(p, uri);
    if (!r || !(*r)["result"].is_array() || (*r)["result"].empty()) return std::nullopt;
    return (*r)["result"][0]["newText"].get<std::string>();
  };
  return s;
}

std::vector<FormatCase> formatCases() {
  std::vector<FormatCase> cases;
  cases.push_back({"default", server::defaultConfiguration().Fmt, 2});
  server::FmtConfiguration other;
  other.Indent = 4;
  other.MaxBlankLines = 1;
  other.StringStyle = "'";
  other.CommentStyle = "#";
  other.PadArrays = true;
  other.ImplicitPlus = false;
  cases.push_back({"contrast", other, 2});
  cases.push_back({"zero", server::FmtConfiguration{}, 3});  // a pushed configuration without "fmt"
  return cases;
}

// Allow-list lines: "<check> <relative path>  # reason"; check is "eval" or
// "fmt:<case>".
std::set<std::string> readAllowList(const std::string& path) {
  std::set<std::string> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string check, file;
    if (words >> check >> file) out.insert(check + " " + file);
  }
  return out;
}

std::string firstDifference(const std::string& a, const std::string& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  auto around = [&](const std::string& s) {
    const size_t from = i > 40 ? i - 40 : 0;
    std::string part = s.substr(from, 120);
    std::replace(part.begin(), part.end(), '\n', '|');
    return part;
  };
  return "at byte " + std::to_string(i) + "\n      ours: " + around(a) + "\n      ref:  " + around(b);
}

struct Tally {
  int agree = 0, allowed = 0, failed = 0;
};

// Places inside the standard library redacted, as the reference suite's
// goldens have them: the reference's are lines of its std.jsonnet, ours name
// the row of the library's table.
std::string redactLibraryPlaces(std::string s) {
  const std::string file = "std.jsonnet:";
  for (std::size_t at = s.find(file); at != std::string::npos; at = s.find(file, at + 1)) {
    std::size_t end = at + file.size();
    while (end < s.size() && (std::isdigit(static_cast<unsigned char>(s[end])) || s[end] == ':' || s[end] == '-' ||
                              s[end] == '(' || s[end] == ')'))
      ++end;
    // The range ends before the ": " that separates it from the frame's name.
    if (end > at + file.size() && s[end - 1] == ':') --end;
    s.replace(at + file.size(), end - at - file.size(), "<stdlib_position_redacted>");
  }
  return s;
}

bool sameEvaluation(const Evaluation& ours, const Evaluation& ref) {
  // A document that the front end rejects is never evaluated; the reference
  // must reject it too (the front end's own conformance compares the texts).
  if (ours.kind == Evaluation::kNoTree || ref.kind == Evaluation::kNoTree) return ours.kind == ref.kind;
  return redactLibraryPlaces(ours.text) == redactLibraryPlaces(ref.text);
}

int compare(const std::vector<std::string>& files, const std::string& base, const Subject& ours,
            const Subject& ref, const std::set<std::string>& allow) {
  std::map<std::string, Tally> tallies;
  std::set<std::string> used;
  auto record = [&](const std::string& check, const std::string& rel, bool same, const std::string& detail) {
    Tally& t = tallies[check.starts_with("fmt:") ? check : "eval"];
    if (same) {
      ++t.agree;
      return;
    }
    const std::string key = check + " " + rel;
    if (allow.contains(key)) {
      ++t.allowed;
      used.insert(key);
      std::cout << "allowed  " << key << "\n";
    } else {
      ++t.failed;
      std::cout << "DIFFERS  " << key << " " << detail << "\n";
    }
  };
  for (const auto& path : files) {
    const std::string rel = fs::relative(path, base).string();
    const Evaluation a = ours.evaluate(path), b = ref.evaluate(path);
    std::string detail;
    if (!sameEvaluation(a, b)) {
      detail = a.kind != b.kind ? std::string("(parses on one side only)\n      ") + (a.kind ? a.text : b.text)
                                : firstDifference(a.text, b.text);
    }
    record("eval", rel, sameEvaluation(a, b), detail);
    for (const auto& c : formatCases()) {
      const auto fa = ours.format(path, c), fb = ref.format(path, c);
      const bool same = fa == fb;
      std::string d;
      if (!same) d = (fa && fb) ? firstDifference(*fa, *fb) : (fa ? "(only ours formats)" : "(only the command formats)");
      record("fmt:" + c.name, rel, same, d);
    }
  }
  int failed = 0;
  for (const auto& [check, t] : tallies) {
    std::cout << check << ": " << t.agree << " agree, " << t.allowed << " allowed differences, " << t.failed
              << " unexpected differences\n";
    failed += t.failed;
  }
  for (const auto& key : allow) {
    if (!used.contains(key)) std::cout << "note: allow-list entry no longer needed: " << key << "\n";
  }
  return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: evaluation_conformance SOURCE_DIR JSONNET JSONNETFMT ALLOWLIST\n";
    return 2;
  }
  const std::string source = fs::absolute(argv[1]).lexically_normal().string();
  std::vector<std::string> files;
  for (const char* dir : {"test_suite", "examples"}) {
    if (!fs::is_directory(source + "/" + dir)) {
      std::cerr << "evaluation_conformance: no " << dir << " in " << source << "\n";
      return 2;
    }
    for (const auto& e : fs::recursive_directory_iterator(source + "/" + dir)) {
      const auto ext = e.path().extension();
      if (e.is_regular_file() && (ext == ".jsonnet" || ext == ".libsonnet")) files.push_back(e.path().string());
    }
  }
  std::sort(files.begin(), files.end());

  // Like the server: std.trace output goes nowhere, trace lines of the
  // importer go nowhere (the report is on standard output).
  std::ostream nowhere(nullptr);
  std::cerr.rdbuf(nowhere.rdbuf());
  const int devnull = ::open("/dev/null", O_WRONLY);
  ::dup2(devnull, 2);

  std::cout << "files: " << files.size() << "\n";
  return compare(files, source, serverBinary(), referenceCommands(argv[2], argv[3]), readAllowList(argv[4]));
}
