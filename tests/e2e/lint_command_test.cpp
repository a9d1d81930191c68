// `quorvex lint` on small workspaces: the findings of each format and the
// exit statuses; its JSON findings against what the server publishes for the
// same files; syntax and static errors and the paths of files however they
// are named, without the machine's directories; the SARIF log's required members; the output whatever the
// number of jobs; evaluation; bad paths and options.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include <fmt/format.h>

#include "common/temp_dir.hpp"
#include "workspace_session.hpp"

namespace quorvex::e2e {
namespace {

using nlohmann::json;

// A workspace with a finding of each kind, a jsonnet-bundler project, and
// files the walk must leave out.
void WriteWorkspace(const testutil::TempDir& dir) {
  // Holds three findings: `unused` at 2:7, the call with one argument too many at 3:6, and the
  // missing field at 3:22. The tests pin these positions, so an edit to this text shifts their
  // expected columns.
  dir.Write("main.jsonnet",
            "local lib = import 'lib/util.libsonnet';\n"
            "local unused = 1;\n"
            "{ a: lib.f(1, 2), b: lib.nope }\n");
  // `f` takes one parameter, which is what makes `lib.f(1, 2)` in main.jsonnet an error.
  dir.Write("lib/util.libsonnet", "{ f(x): x }\n");
  dir.Write("lib/clean.libsonnet", "{ g: 1 }\n");
  // One character, two UTF-16 units and four bytes before the finding.
  dir.Write("wide.jsonnet", "local e = '\xF0\x9F\x98\x80'; local x = 1; e\n");
  dir.Write("bad.jsonnet", "{ a: }\n");
  dir.Write("missing.jsonnet", "import 'nowhere.libsonnet'\n");
  // Marks proj as a bundler project, so the import in app.jsonnet resolves to
  // proj/vendor/dep/d.libsonnet without a library path on the command line. If that failed, proj
  // would give an ImportNotFound finding where the tests expect none.
  dir.Write("proj/jsonnetfile.json", "{}\n");
  dir.Write("proj/vendor/dep/d.libsonnet", "{ d: 1 }\n");
  dir.Write("proj/app.jsonnet", "(import 'dep/d.libsonnet').d\n");
  // Each skipped text has an unused local, so a walk that wrongly took in the file would show up
  // as an extra finding instead of passing unnoticed.
  dir.Write("vendor/skipped.jsonnet", "local skipped = 1; {}\n");
  dir.Write(".git/skipped.jsonnet", "local skipped = 1; {}\n");
  dir.Write("lib/notes.txt", "local skipped = 1; {}\n");
}

// The files compared with the server one by one, those without findings included. Keep it in step
// with WriteWorkspace: a finding for a path not listed here fails the JSON test.
const std::vector<std::string> kWorkspaceFiles = {"bad.jsonnet",  "lib/clean.libsonnet", "lib/util.libsonnet",
                                                  "main.jsonnet", "missing.jsonnet",     "proj/app.jsonnet",
                                                  "wide.jsonnet"};

// Runs `lint` with `dir` as the working directory, so tests can pass and expect relative paths.
// `args` holds only what follows the subcommand, and is taken by value because "lint" is put in
// front of it.
RunResult Lint(const testutil::TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "lint");
  return RunWithInput(args, "", 60s, dir.path());
}

TEST(LintCommandTest, TextFindingsSortedByPathAndPositionWithCharacterColumns) {
  testutil::TempDir dir;
  WriteWorkspace(dir);
  const RunResult r = Lint(dir, {"."});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "");
  // The whole output is compared, which pins the order as well as the texts. In wide.jsonnet, 21
  // characters come before `x`, so its column is 22; counting UTF-16 units would give 23 and bytes
  // 25.
  EXPECT_EQ(r.out,
            "bad.jsonnet:1:6: error: unexpected \"}\"\n"
            "main.jsonnet:2:7: warning: unused local variable 'unused' [UnusedVar]\n"
            "main.jsonnet:3:6: error: too many arguments in function call (2 arguments for 1 parameters) "
            "[ArgumentCardinality]\n"
            "main.jsonnet:3:22: warning: object has no field 'nope' [UnknownField]\n"
            "missing.jsonnet:1:1: warning: import not found: 'nowhere.libsonnet' [ImportNotFound]\n"
            "wide.jsonnet:1:22: warning: unused local variable 'x' [UnusedVar]\n");

  // Files without findings, named one by one: nothing printed, status 0.
  const RunResult clean = Lint(dir, {"lib/clean.libsonnet", "proj"});
  EXPECT_EQ(clean.status, 0) << clean.err;
  // proj is clean only if its vendored import was found, so this also checks the bundler lookup.
  EXPECT_EQ(clean.out, "");
  // A directory named on the command line is walked whatever its name.
  const RunResult vendor = Lint(dir, {"vendor", ".git"});
  // Warnings alone are enough for status 1. The output is sorted by path and not by argument: .git
  // comes first though vendor was named first.
  EXPECT_EQ(vendor.status, 1);
  EXPECT_EQ(vendor.out,
            ".git/skipped.jsonnet:1:7: warning: unused local variable 'skipped' [UnusedVar]\n"
            "vendor/skipped.jsonnet:1:7: warning: unused local variable 'skipped' [UnusedVar]\n");
}

// The JSON findings of every file equal the list the server publishes when
// the file is opened in a workspace rooted at the same directory.
class LintCommandAgainstServer : public WorkspaceSession {};

// Groups the command's findings by file, then opens each file in the server and compares the two
// lists, order included. Both sides work on `dir_`, so relative paths mean the same files to each.
TEST_F(LintCommandAgainstServer, JsonFindingsAreThePublishedDiagnostics) {
  WriteWorkspace(dir_);
  const RunResult r = Lint(dir_, {"--format", "json", "."});
  ASSERT_EQ(r.status, 1) << r.err;
  const json out = json::parse(r.out);
  ASSERT_TRUE(out.is_array());
  std::map<std::string, json> byPath;
  // Starts every file with an empty list, so that the clean ones are also opened and must have
  // nothing published.
  for (const std::string& f : kWorkspaceFiles) byPath[f] = json::array();
  for (const json& item : out) {
    ASSERT_EQ(item.size(), 2u) << item.dump();
    // Checked before indexing, since operator[] on the map would quietly add an unknown path.
    ASSERT_TRUE(byPath.contains(item["path"])) << item.dump();
    byPath[item["path"]].push_back(item["diagnostic"]);
  }
  for (const auto& [path, diagnostics] : byPath) {
    std::ifstream in(Path(path));
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    json published = OpenAndWait(path, text);
    // The server's syntax and static errors begin with the file's absolute
    // path and the range, which editors read; the command leaves them out.
    for (json& d : published) {
      // Linter findings carry a code and are compared as they are; only records without one have
      // the path and range in front of the message.
      if (d.contains("code")) continue;
      const std::string message = d["message"];
      const std::string file = Path(path) + ":";
      ASSERT_TRUE(message.starts_with(file)) << message;
      const size_t blank = message.find(' ');
      ASSERT_NE(blank, std::string::npos) << message;
      // Between the path's colon and the first blank only a range may stand, so the first
      // character outside this set must be that blank. Anything else there would mean that the cut
      // below removes part of the message.
      EXPECT_EQ(message.find_first_not_of("0123456789:()-", file.size()), blank) << message;
      d["message"] = message.substr(blank + 1);
    }
    // Compares whole records, so ranges, severities and codes must agree too, not just messages.
    EXPECT_EQ(published, diagnostics) << path;
  }
  EXPECT_EQ(byPath["bad.jsonnet"][0]["message"], "unexpected \"}\"");
  // The wide character counts two units in the published range.
  EXPECT_EQ(byPath["wide.jsonnet"][0]["range"]["start"]["character"], 22);
}

// The text and GitHub formats of syntax and static errors: the message alone,
// the file relative to the working directory however the path names it
// (as given when it lies elsewhere); no format repeats the machine's path of
// a file in the working directory.
TEST(LintCommandTest, ErrorsAndPathsWithoutTheMachinesDirectories) {
  testutil::TempDir dir;
  // A syntax error and a static one.
  dir.Write("proj/broken.jsonnet", "{ a: x, b: 1 + }\n");
  dir.Write("outside.jsonnet", "{ a: }\n");
  // The directory has to exist, because `./sub/../broken.jsonnet` passes through it when the
  // system opens the path.
  dir.Mkdir("proj/sub");
  std::filesystem::create_directory_symlink(dir.path() + "/proj", dir.path() + "/link");
  const std::string proj = dir.path() + "/proj";
  const std::string brokenText =
      "broken.jsonnet:1:6: error: unknown variable x\n"
      "broken.jsonnet:1:16: error: unexpected \"}\"\n";
  // The two errors stand in the opposite order to the text format: here the syntax error at column
  // 16 precedes the static one at column 6. The end column is exclusive, so the one-character `}`
  // at 16 ends at 17.
  const std::string brokenGithub =
      "::error file=broken.jsonnet,line=1,col=16,endLine=1,endColumn=17,title=jsonnet::unexpected \"}\"\n"
      "::error file=broken.jsonnet,line=1,col=6,endLine=1,endColumn=7,title=jsonnet::unknown variable x\n";
  // Builds both expected outputs for a file outside the working directory, whose name must come
  // back exactly as it was given. The doubled braces are fmt's escape for a single one.
  const auto outside = [](const std::string& name) {
    return std::pair{fmt::format("{}:1:6: error: unexpected \"}}\"\n", name),
                     fmt::format("::error file={},line=1,col=6,endLine=1,endColumn=7,title=jsonnet::unexpected \"}}\"\n", name)};
  };
  struct Case {
    std::vector<std::string> args;
    std::pair<std::string, std::string> out;  // text, github
  };
  const Case cases[] = {
      {{"broken.jsonnet"}, {brokenText, brokenGithub}},
      {{"./sub/../broken.jsonnet"}, {brokenText, brokenGithub}},
      {{proj + "/broken.jsonnet"}, {brokenText, brokenGithub}},
      {{proj}, {brokenText, brokenGithub}},
      {{dir.path() + "/link/broken.jsonnet"}, {brokenText, brokenGithub}},  // the same directory through a link
      {{"../outside.jsonnet"}, outside("../outside.jsonnet")},
      {{dir.path() + "/outside.jsonnet"}, outside(dir.path() + "/outside.jsonnet")},
  };
  // Calls RunWithInput directly because the working directory must be proj, not the temporary
  // directory that Lint would use.
  for (const Case& c : cases) {
    const std::string label = json(c.args).dump();
    std::vector<std::string> args = {"lint"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult text = RunWithInput(args, "", 60s, proj);
    EXPECT_EQ(text.status, 1) << label << text.err;
    EXPECT_EQ(text.out, c.out.first) << label;
    // Inserted right after "lint", so the options stand before the paths and the same vector
    // serves both runs.
    args.insert(args.begin() + 1, {"--format", "github"});
    const RunResult github = RunWithInput(args, "", 60s, proj);
    EXPECT_EQ(github.status, 1) << label << github.err;
    EXPECT_EQ(github.out, c.out.second) << label;
  }
  for (const char* format : {"text", "json", "sarif", "github"}) {
    const RunResult r = RunWithInput({"lint", "--format", format, proj}, "", 60s, proj);
    EXPECT_EQ(r.status, 1) << format << r.err;
    // Looks for the directory together with the file name, since the SARIF log rightly contains
    // the working directory by itself as its base URI.
    EXPECT_EQ(r.out.find(proj + "/broken"), std::string::npos) << format << r.out;
  }
  // An evaluation's error names an imported file under the directory
  // relative to it too.
  dir.Write("proj/eval/lib.libsonnet", "{ a: }\n");
  // The eval files are written only now because the runs above walk proj and expect the errors of
  // broken.jsonnet alone; the syntax error in lib.libsonnet would add to them.
  dir.Write("proj/eval/main.jsonnet", "(import 'lib.libsonnet').a\n");
  const RunResult evaluated = RunWithInput({"lint", "--evaluate", "--format", "github", proj + "/eval/main.jsonnet"}, "", 60s, proj);
  EXPECT_EQ(evaluated.status, 1) << evaluated.err;
  EXPECT_EQ(evaluated.out,
            "::error file=eval/main.jsonnet,line=1,col=1,endLine=1,endColumn=1,title=jsonnet::STATIC ERROR: "
            "eval/lib.libsonnet:1:6: unexpected: \"}\" while parsing terminal\n");
}

TEST(LintCommandTest, SarifLogHasTheMembersCodeScanningRequires) {
  testutil::TempDir dir;
  WriteWorkspace(dir);
  const RunResult r = Lint(dir, {"--format=sarif", "."});
  ASSERT_EQ(r.status, 1) << r.err;
  const json log = json::parse(r.out);
  EXPECT_EQ(log["version"], "2.1.0");
  EXPECT_TRUE(log["$schema"].get<std::string>().ends_with("sarif-2.1.0.json"));
  ASSERT_EQ(log["runs"].size(), 1u);
  const json& run = log["runs"][0];
  EXPECT_EQ(run["tool"]["driver"]["name"], "quorvex");
  std::vector<std::string> ruleIds;
  for (const json& rule : run["tool"]["driver"]["rules"]) {
    ASSERT_TRUE(rule["id"].is_string());
    ASSERT_TRUE(rule["shortDescription"]["text"].is_string());
    ruleIds.push_back(rule["id"]);
  }
  // Lists just the rules that have findings here, sorted. The syntax error in bad.jsonnet has no
  // code and goes under "jsonnet", which follows the capitalised names in byte order.
  EXPECT_EQ(ruleIds, (std::vector<std::string>{"ArgumentCardinality", "ImportNotFound", "UnknownField", "UnusedVar",
                                               "jsonnet"}));
  // One result from bad.jsonnet, three from main.jsonnet, and one each from missing.jsonnet and
  // wide.jsonnet.
  ASSERT_EQ(run["results"].size(), 6u);
  for (const json& result : run["results"]) {
    ASSERT_TRUE(result["message"]["text"].is_string()) << result.dump();
    // A result names its rule twice, by id and by position in the driver's rules, and the two must
    // agree. The bound is asserted first because the index is then used on `ruleIds`.
    const auto index = result["ruleIndex"].get<size_t>();
    ASSERT_LT(index, ruleIds.size());
    EXPECT_EQ(result["ruleId"], ruleIds[index]);
    EXPECT_TRUE(result["level"] == "error" || result["level"] == "warning") << result.dump();
    ASSERT_EQ(result["locations"].size(), 1u);
    const json& loc = result["locations"][0]["physicalLocation"];
    EXPECT_EQ(loc["artifactLocation"]["uriBaseId"], "%SRCROOT%");
    EXPECT_TRUE(loc["artifactLocation"]["uri"].is_string());
    const json& region = loc["region"];
    EXPECT_GE(region["startLine"].get<int>(), 1);
    EXPECT_GE(region["startColumn"].get<int>(), 1);
    EXPECT_GE(region["endLine"].get<int>(), region["startLine"].get<int>());
  }
  // The results are sorted by path, which puts the single finding of wide.jsonnet last.
  const json& wide = run["results"][5];
  EXPECT_EQ(wide["locations"][0]["physicalLocation"]["artifactLocation"]["uri"], "wide.jsonnet");
  // `x = 1` covers characters 22 to 26, and the end column is exclusive, hence 27.
  EXPECT_EQ(wide["locations"][0]["physicalLocation"]["region"],
            (json{{"startLine", 1}, {"startColumn", 22}, {"endLine", 1}, {"endColumn", 27}}));
  // Tells readers of the log that columns count characters; in UTF-16 units the region above would
  // start at 23.
  EXPECT_EQ(run["columnKind"], "unicodeCodePoints");
  // The artifact URIs are relative to this base, and the closing slash is needed for them to
  // resolve inside the directory instead of beside it.
  EXPECT_EQ(run["originalUriBaseIds"]["%SRCROOT%"]["uri"], "file://" + dir.path() + "/");

  // No finding: a log with an empty list of results.
  const RunResult clean = Lint(dir, {"--format", "sarif", "lib/clean.libsonnet"});
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(json::parse(clean.out)["runs"][0]["results"], json::array());
}

TEST(LintCommandTest, GithubWorkflowCommandsEscapeTheirTexts) {
  testutil::TempDir dir;
  // The doubled backslash leaves a Jsonnet `\n` escape in the file, so the error message has a
  // real line break, which must come out as %0A to keep the command on one line. The comma in the
  // name would end the file property, so it becomes %2C.
  dir.Write("a,b.jsonnet", "local x = 1; error 'line\\none'\n");
  const RunResult r = Lint(dir, {"--format", "github", "--evaluate", "a,b.jsonnet"});
  // The unused local is only a warning, so evaluation still runs and both kinds of finding appear.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out,
            "::warning file=a%2Cb.jsonnet,line=1,col=7,endLine=1,endColumn=12,title=UnusedVar::unused local variable "
            "'x'\n"
            "::error file=a%2Cb.jsonnet,line=1,col=14,endLine=1,endColumn=31,title=RuntimeError::line%0Aone\n");
}

TEST(LintCommandTest, OutputDoesNotDependOnTheNumberOfJobs) {
  testutil::TempDir dir;
  dir.Write("lib/shared.libsonnet", "{ f(a, b): a + b, n: 1 }\n");
  // Spreads 40 files over d0 to d4, so the order of creation differs from the order of paths: f5
  // lies in d0 and sorts before f1 in d1.
  for (int i = 0; i < 40; ++i) {
    dir.Write(fmt::format("d{}/f{}.jsonnet", i % 5, i),
              fmt::format("local s = import '../lib/shared.libsonnet';\nlocal u{} = 1;\n"
                          "{{ a: s.f({}), b: s.missing{} }}\n",
                          i, i % 3 == 0 ? "1" : "1, 2", i));
  }
  for (const char* format : {"text", "json"}) {
    // The runs also cover both spellings of the option, `-j 1` and `-j8`, and the default number
    // of jobs when it is absent.
    const RunResult one = Lint(dir, {"-j", "1", "--format", format, "."});
    const RunResult many = Lint(dir, {"-j8", "--format", format, "."});
    const RunResult all = Lint(dir, {"--format", format, "."});
    EXPECT_EQ(one.status, 1) << one.err;
    EXPECT_EQ(one.out, many.out) << format;
    EXPECT_EQ(one.out, all.out) << format;
    EXPECT_EQ(many.status, 1);
  }
  const std::string out = Lint(dir, {"."}).out;
  // Each file has an unused local and a missing field, which makes 80 lines. The 14 files whose
  // number divides by 3 (0, 3, up to 39) also call `f` with one argument instead of two, for 94 in
  // all.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 40 * 2 + 14) << out;
}

TEST(LintCommandTest, RightMostLibraryPathWins) {
  testutil::TempDir dir;
  dir.Write("a/lib.libsonnet", "{ fromA: 1 }\n");
  dir.Write("b/lib.libsonnet", "{ fromB: 1 }\n");
  // No lib.libsonnet lies beside this file, so only the library paths can supply it, and `fromA`
  // exists in just one of the two candidates.
  dir.Write("main.jsonnet", "(import 'lib.libsonnet').fromA\n");
  // Here `a` is right-most and `fromA` is found; in the next run `b` is, and the same field is
  // missing. Between them the runs use all four spellings of the option.
  EXPECT_EQ(Lint(dir, {"-J", "b", "--jpath", "a", "main.jsonnet"}).status, 0);
  const RunResult r = Lint(dir, {"--jpath=a", "-Jb", "main.jsonnet"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "main.jsonnet:1:1: warning: object has no field 'fromA' [UnknownField]\n");
  // Without a library path the import is not found.
  EXPECT_EQ(Lint(dir, {"main.jsonnet"}).out,
            "main.jsonnet:1:2: warning: import not found: 'lib.libsonnet' [ImportNotFound]\n");
}

TEST(LintCommandTest, EvaluationReportsRuntimeErrorsOfJsonnetFilesOnly) {
  testutil::TempDir dir;
  dir.Write("boom.jsonnet", "{ a: error 'boom' }\n");
  dir.Write("boom.libsonnet", "{ a: error 'boom' }\n");
  // An error among the findings keeps the file from being evaluated.
  dir.Write("typed.jsonnet", "local o = {}; [o(1), error 'boom']\n");
  // The error is raised inside the library, but it is reported for the file that was evaluated, at
  // 1:1 where its expression starts.
  dir.Write("imports.jsonnet", "(import 'boom.libsonnet').a\n");
  // Each call makes two more, so `f(60)` needs about 2^60 calls while the recursion is only 60
  // deep. It is thus the time limit that ends it, not the depth of the stack.
  dir.Write("endless.jsonnet", "local f(n) = if n == 0 then 0 else f(n - 1) + f(n - 1); f(60)\n");
  EXPECT_EQ(Lint(dir, {"boom.jsonnet", "boom.libsonnet"}).status, 0);
  const RunResult r = Lint(dir, {"--evaluate", "boom.jsonnet", "boom.libsonnet", "typed.jsonnet", "imports.jsonnet"});
  EXPECT_EQ(r.status, 1) << r.err;
  // boom.libsonnet was named too but has no line of its own, since libraries are not evaluated.
  // typed.jsonnet shows only its type error and no `boom`.
  EXPECT_EQ(r.out,
            "boom.jsonnet:1:6: error: boom [RuntimeError]\n"
            "imports.jsonnet:1:1: error: boom [RuntimeError]\n"
            "typed.jsonnet:1:16: error: calling non-function type 'object' [TypeMismatch]\n");
  // The limit counts the worker's start too: it leaves room for that on a
  // loaded machine.
  const RunResult endless = Lint(dir, {"--evaluate", "--time-limit", "5", "endless.jsonnet"});
  EXPECT_EQ(endless.status, 1) << endless.err;
  EXPECT_EQ(endless.out, "endless.jsonnet:1:1: error: evaluation stopped: it ran longer than the time limit of 5s\n");
}

TEST(LintCommandTest, EvaluationTakesExternalVariablesAndTopLevelArguments) {
  testutil::TempDir dir;
  // The file evaluates to a function, so it needs the top-level argument `who` as well as the
  // external variables `x` and `c`; leaving one out gives the errors in the last two cases.
  dir.Write("tla.jsonnet", "function(who) { a: std.extVar('x') + who, b: std.extVar('c') }\n");
  // An empty `out` stands for a clean run with status 0; any other text goes with status 1.
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"-V", "x=1", "--ext-code", "c=1 + 1", "-A", "who=2"}, ""},
      {{"--ext-code=x=1", "--ext-code=c={}", "--tla-code", "who=2"}, ""},
      // The value of the environment variable x.
      {{"-V", "x", "--ext-code", "c=1", "--tla-str", "who=2"}, ""},
      // Code that the library refuses: the server shows nothing, a check fails.
      {{"--ext-code", "x", "--ext-code", "c=1", "--tla-str", "who=2"},
       "tla.jsonnet:1:1: error: STATIC ERROR: <extvar:x>:1:1-3: Unknown variable: hi\n"},
      {{"-V", "x=1", "--ext-code", "c=1"}, "tla.jsonnet:1:1: error: function parameter who not bound in call. [RuntimeError]\n"},
      {{"-A", "who=2", "--ext-code", "c=1"}, "tla.jsonnet:1:20: error: undefined external variable: x [RuntimeError]\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"lint", "--evaluate"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("tla.jsonnet");
    // Started directly because Lint cannot set the environment. The variable x=hi is present in
    // every case but matters only where `x` is given without a value: as a string it is fine, as
    // code `hi` is an unknown variable.
    auto p = LspProcess::Start({args, dir.path(), {"x=hi"}});
    p->CloseStdin();
    // Output is read to its end before waiting for the exit, so the process cannot block on a full
    // pipe.
    const std::string out = p->DrainStdout(60s);
    EXPECT_EQ(out, c.out) << json(c.args).dump() << p->Stderr();
    EXPECT_EQ(p->Wait(60s), c.out.empty() ? 0 : 1) << json(c.args).dump();
  }
  const RunResult unset = Lint(dir, {"-V", "QUORVEX_SURELY_UNSET", "tla.jsonnet"});
  // Status 2 even though nothing is evaluated: the options are checked without `--evaluate` too.
  EXPECT_EQ(unset.status, 2);
  EXPECT_NE(unset.err.find("quorvex lint: -V: environment variable QUORVEX_SURELY_UNSET is not set"), std::string::npos);
}

TEST(LintCommandTest, BadPathsAndOptions) {
  testutil::TempDir dir;
  dir.Write("ok.jsonnet", "local x = 1; {}\n");
  // The length is given because the bytes include NULs, at which the constructor would otherwise
  // stop. The literal is split after \x7f because the E that follows would be read as another hex
  // digit.
  dir.Write("binary.jsonnet", std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10));
  dir.Mkdir("empty/sub");
  dir.Write("docs/readme.md", "# nothing\n");
  // Opening a FIFO for reading blocks until a writer comes, so a command that opened it would hang
  // until the timeout.
  ASSERT_EQ(::mkfifo((dir.path() + "/pipe.jsonnet").c_str(), 0644), 0);
  std::filesystem::create_directories(dir.path() + "/loop");
  // The link leads back to the workspace's root, so a walk that followed it without care would go
  // round for ever.
  std::filesystem::create_directory_symlink("..", dir.path() + "/loop/up");
  const std::string okLine = "ok.jsonnet:1:7: warning: unused local variable 'x' [UnusedVar]\n";

  // `out` is a prefix of standard output and `errHas` a part of standard error, so an empty one
  // matches whatever is printed. Status 2 outranks 1: a bad path next to ok.jsonnet gives 2, yet
  // the findings of ok.jsonnet are still printed.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string errHas;
  };
  const Case cases[] = {
      {{"missing.jsonnet", "ok.jsonnet"}, 2, okLine, "quorvex lint: missing.jsonnet: No such file or directory\n"},
      // A FIFO is never opened, named or found in a walk.
      {{"pipe.jsonnet", "ok.jsonnet"}, 2, okLine, "quorvex lint: pipe.jsonnet: not a regular file or directory\n"},
      {{"empty", "docs"}, 0, "", "quorvex lint: empty: no Jsonnet files\nquorvex lint: docs: no Jsonnet files\n"},
      {{"binary.jsonnet"}, 1, "binary.jsonnet:1:1: error: ", ""},
      {{"-j", "0", "ok.jsonnet"}, 2, "", "quorvex lint: -j: 0 is not a number of jobs from 1 to 1024\n\nusage: quorvex lint"},
      {{"--frobnicate", "ok.jsonnet"}, 2, "", "quorvex lint: unknown option --frobnicate\n\nusage: quorvex lint"},
      {{"--format", "xml", "ok.jsonnet"}, 2, "", "unknown format xml"},
      {{"--evaluate=yes", "ok.jsonnet"}, 2, "", "option --evaluate takes no value"},
      {{"-J"}, 2, "", "option -J needs a value"},
      {{}, 2, "", "quorvex lint: no PATH given"},
      {{"--", "-j"}, 2, "", "quorvex lint: -j: No such file or directory"},
  };
  for (const Case& c : cases) {
    const RunResult r = Lint(dir, c.args);
    const std::string label = json(c.args).dump();
    EXPECT_EQ(r.status, c.status) << label << r.err;
    EXPECT_TRUE(r.out.starts_with(c.out)) << label << r.out;
    EXPECT_NE(r.err.find(c.errHas), std::string::npos) << label << r.err;
  }
  // The walk lists the FIFO without opening it and ends in spite of the loop.
  const RunResult walk = Lint(dir, {"."});
  EXPECT_EQ(walk.status, 2);
  EXPECT_NE(walk.err.find("quorvex lint: pipe.jsonnet: not a regular file\n"), std::string::npos) << walk.err;
  EXPECT_NE(walk.out.find(okLine), std::string::npos) << walk.out;

  const RunResult help = Lint(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  // Asked for, the usage goes to standard output with status 0; after a bad option it goes to
  // standard error with status 2.
  EXPECT_TRUE(help.out.starts_with("usage: quorvex lint [options] PATH...\n"));
}

TEST(LintCommandTest, UnreadableFileIsReportedAndTheOthersAreChecked) {
  // Permission bits do not stop root, so the file below would be read and there would be nothing
  // to report.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  testutil::TempDir dir;
  dir.Write("ok.jsonnet", "local x = 1; {}\n");
  const std::string locked = dir.Write("locked.jsonnet", "{}\n");
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  const RunResult r = Lint(dir, {"."});
  // The unreadable file decides the status: 2, although the warning in ok.jsonnet alone would give
  // 1.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "ok.jsonnet:1:7: warning: unused local variable 'x' [UnusedVar]\n");
  EXPECT_NE(r.err.find("locked.jsonnet"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace quorvex::e2e
