// Conformance of the project's own evaluator: every Jsonnet file of the
// source package's test_suite/ gives its golden text (or "true" without a
// golden file, as the suite's runner has it) with the runner's external
// variables and top-level arguments; every file of examples/, benchmarks/
// and perf_tests/, and every Jsonnet file of the fixtures' projects (run
// from the project's folder with -J vendor), gives what the `jsonnet`
// command prints for it. Positions inside the standard library are
// redacted on both sides, as the suite's goldens have them.
//
// Usage: evaluator_conformance SOURCE_DIR JSONNET ALLOWLIST [FIXTURES_DIR] [--quick]
//        evaluator_conformance --run FILE [--tla]   (prints our output)
// --quick leaves out the files that take the command seconds each
// (benchmarks/, perf_tests/).
// The allow-list names the files that do not conform yet, one per line with
// its reason after "#". Exits 1 when a file outside the list fails; prints
// the listed files that pass now.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "../common/command_run.hpp"
#include "evaluator/evaluator.hpp"

namespace fs = std::filesystem;
using namespace quorvex;

namespace {

using testutil::CommandResult;

std::string readFile(const std::string& path) { return testutil::ReadWholeFile(path); }

// As the suite's runner compares: trailing newlines dropped ($(...)), and the
// standard library's positions redacted.
std::string normalize(std::string s) {
  static const std::regex stdPos("\tstd\\.jsonnet:[^\t]*\t");
  s = std::regex_replace(s, stdPos, "\tstd.jsonnet:<stdlib_position_redacted>\t");
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

evaluator::Options suiteOptions(const std::string& name) {
  evaluator::Options o;
  auto& target = name.starts_with("tla.") ? o.topLevelArgs : o.extVars;
  target["var1"] = {"test", false};
  target["var2"] = {"{x:1,y:2}", true};
  o.importer = evaluator::FileImporter({});
  return o;
}

std::map<std::string, std::string> readAllowlist(const std::string& path) {
  std::map<std::string, std::string> list;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    auto hash = line.find('#');
    std::string name = line.substr(0, hash);
    name.erase(name.find_last_not_of(" \t") + 1);
    list[name] = hash == std::string::npos ? "" : line.substr(hash + 1);
  }
  return list;
}

int runOne(const std::string& file, bool tla, unsigned max_trace) {
  evaluator::Options o = suiteOptions(tla ? "tla." : "");
  o.maxTrace = max_trace;
  evaluator::Result r = evaluator::Evaluate(file, readFile(file), o);
  std::cout << r.text;
  return r.ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // One file's output: --run FILE [--tla] [--max-trace N].
  if (argc >= 3 && std::string(argv[1]) == "--run") {
    bool tla = false;
    unsigned max_trace = 20;
    for (int i = 3; i < argc; ++i) {
      if (std::string(argv[i]) == "--tla") tla = true;
      if (std::string(argv[i]) == "--max-trace" && i + 1 < argc) max_trace = std::stoul(argv[++i]);
    }
    return runOne(argv[2], tla, max_trace);
  }
  if (argc < 4) {
    std::cerr << "usage: evaluator_conformance SOURCE_DIR JSONNET ALLOWLIST [FIXTURES_DIR] [--quick]\n";
    return 2;
  }
  const fs::path source = fs::absolute(argv[1]);
  const std::string jsonnet = argv[2];
  const auto allow = readAllowlist(argv[3]);
  fs::path fixtures;
  bool quick = false;
  for (int i = 4; i < argc; ++i) {
    if (std::string(argv[i]) == "--quick") quick = true;
    else fixtures = fs::absolute(argv[i]);
  }

  std::map<std::string, std::string> failures;  // relative path -> what differed
  std::set<std::string> passed;
  int total = 0;

  auto check = [&](const std::string& rel, bool same, const std::string& expected, const std::string& actual) {
    ++total;
    if (same) {
      passed.insert(rel);
      return;
    }
    failures[rel] = "expected:\n" + expected.substr(0, 2000) + "\nactual:\n" + actual.substr(0, 2000);
  };

  // The runner evaluates from the suite's directory, by bare file names.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(source / "test_suite"))
    if (e.path().extension() == ".jsonnet") names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  fs::current_path(source / "test_suite");
  for (const std::string& name : names) {
    if (fs::exists(name + ".golden_regex")) continue;
    std::string golden = fs::exists(name + ".golden") ? readFile(name + ".golden") : "true";
    bool expectError = name.starts_with("error.");
    evaluator::Options options = suiteOptions(name);
    std::string traces;
    options.trace = [&](const std::string& line) { traces += line + "\n"; };
    evaluator::Result r = evaluator::Evaluate(name, readFile(name), options);
    std::string actual = normalize(traces + r.text);
    std::string expected = normalize(golden);
    check("test_suite/" + name, actual == expected && r.ok != expectError, expected, actual);
  }

  // Each file of a folder against the command run there on it; `paths`: its
  // -J folders.
  auto againstCommand = [&](const fs::path& dir, const std::vector<std::string>& files, const std::string& label,
                            const std::vector<std::string>& paths) {
    fs::current_path(dir);
    for (const std::string& name : files) {
      std::vector<std::string> argv = {jsonnet};
      for (const std::string& p : paths) {
        argv.push_back("-J");
        argv.push_back(p);
      }
      argv.push_back(name);
      CommandResult ref = testutil::RunCommand(argv);
      evaluator::Options o;
      o.importer = evaluator::FileImporter(paths);
      evaluator::Result r = evaluator::Evaluate(name, readFile(name), o);
      std::string expected = ref.out + ref.err;
      check(label + name, normalize(r.text) == normalize(expected) && r.ok == (ref.status == 0), expected, r.text);
    }
  };
  std::vector<const char*> folders = {"examples"};
  if (!quick) {
    folders.push_back("benchmarks");
    folders.push_back("perf_tests");
  }
  for (const char* folder : folders) {
    names.clear();
    for (const auto& e : fs::directory_iterator(source / folder))
      if (e.path().extension() == ".jsonnet") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    againstCommand(source / folder, names, std::string(folder) + "/", {});
  }
  // The fixtures' projects: each folder of FIXTURES_DIR, its files by their
  // paths below it.
  if (!fixtures.empty()) {
    std::vector<fs::path> projects;
    for (const auto& e : fs::directory_iterator(fixtures))
      if (e.is_directory()) projects.push_back(e.path());
    std::sort(projects.begin(), projects.end());
    for (const fs::path& project : projects) {
      names.clear();
      for (const auto& e : fs::recursive_directory_iterator(project)) {
        auto ext = e.path().extension();
        if (e.is_regular_file() && (ext == ".jsonnet" || ext == ".libsonnet"))
          names.push_back(fs::relative(e.path(), project).string());
      }
      std::sort(names.begin(), names.end());
      againstCommand(project, names, "fixtures/" + project.filename().string() + "/", {"vendor"});
    }
  }

  int unexpected = 0;
  for (const auto& [rel, diff] : failures) {
    if (allow.count(rel)) continue;
    ++unexpected;
    std::cout << "FAIL " << rel << "\n" << diff << "\n\n";
  }
  for (const auto& [rel, reason] : allow)
    if (passed.count(rel)) std::cout << "PASSES NOW (remove from the list): " << rel << "\n";
  std::cout << passed.size() << " of " << total << " files conform; " << failures.size() << " differ ("
            << unexpected << " not in the list)\n";
  return unexpected ? 1 : 0;
}
