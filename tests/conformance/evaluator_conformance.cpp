// Conformance of the project's own evaluator: every Jsonnet file of the
// source package's test_suite/ gives its golden text (or "true" without a
// golden file, as the suite's runner has it) with the runner's external
// variables and top-level arguments; every examples/ file gives what the
// `jsonnet` command prints for it.
//
// Usage: evaluator_conformance SOURCE_DIR JSONNET ALLOWLIST
//        evaluator_conformance --run FILE [--tla]   (prints our output)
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
  static const std::regex stdPos("\tstd\\.jsonnet:[0-9]*:[0-9-]*");
  s = std::regex_replace(s, stdPos, "\tstd.jsonnet:<stdlib_position_redacted>");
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
  if (argc != 4) {
    std::cerr << "usage: evaluator_conformance SOURCE_DIR JSONNET ALLOWLIST\n";
    return 2;
  }
  const fs::path source = fs::absolute(argv[1]);
  const std::string jsonnet = argv[2];
  const auto allow = readAllowlist(argv[3]);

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

  names.clear();
  for (const auto& e : fs::directory_iterator(source / "examples"))
    if (e.path().extension() == ".jsonnet") names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  fs::current_path(source / "examples");
  for (const std::string& name : names) {
    CommandResult ref = testutil::RunCommand({jsonnet, name});
    evaluator::Options o;
    o.importer = evaluator::FileImporter({});
    evaluator::Result r = evaluator::Evaluate(name, readFile(name), o);
    check("examples/" + name, r.text == ref.out + ref.err && r.ok == (ref.status == 0), ref.out + ref.err, r.text);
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
