// `quorvex fmt` against `jsonnetfmt` over every Jsonnet file of the jsonnet
// source package, under several option sets: each set formats one copy of
// the files with `jsonnetfmt -i`, one file at a time, and another copy with a
// single `quorvex fmt -i` run over all of them; the copies must then hold the
// same bytes. A file `jsonnetfmt` cannot format must be reported by
// `quorvex fmt` and left as it was; afterwards `quorvex fmt --test` finds
// nothing more to change.
//
// Usage: fmt_command_conformance SOURCE_DIR QUORVEX JSONNETFMT
// Prints every disagreement; exits 1 when there is one.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <algorithm>
#include <sstream>

#include "common/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every .jsonnet and .libsonnet file below `root`, relative to it, sorted.
std::vector<std::string> jsonnetFiles(const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const auto ext = e.path().extension();
    if (e.is_regular_file() && (ext == ".jsonnet" || ext == ".libsonnet")) {
      out.push_back(fs::relative(e.path(), root).string());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Runs `args` in `cwd` with its output and error in files (no pipes to
// drain), and returns them with the exit status.
Ran run(const std::vector<std::string>& args, const fs::path& cwd) {
  quorvex::testutil::TempDir scratch;
  const fs::path out = fs::path(scratch.path()) / "out", err = fs::path(scratch.path()) / "err";
  std::cout.flush();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) ::_exit(127);
    std::freopen("/dev/null", "r", stdin);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return Ran{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), slurp(out), slurp(err)};
}

struct OptionSet {
  std::string name;
  std::vector<std::string> args;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: fmt_command_conformance SOURCE_DIR QUORVEX JSONNETFMT\n";
    return 2;
  }
  const fs::path source = argv[1];
  const std::string quorvex = argv[2], jsonnetfmt = argv[3];
  const std::vector<std::string> files = jsonnetFiles(source);
  if (files.empty()) {
    std::cerr << "no Jsonnet files under " << source << "\n";
    return 2;
  }

  const std::vector<OptionSet> sets = {
      {"defaults", {}},
      // kubernetes-mixin's Makefile.
      {"mixin", {"-n", "2", "--max-blank-lines", "2", "--string-style", "s", "--comment-style", "s"}},
      {"opposites",
       {"--indent", "4", "--string-style", "d", "--comment-style", "h", "--pad-arrays", "--no-pad-objects",
        "--no-pretty-field-names", "--no-sort-imports", "--max-blank-lines", "1"}},
      {"leave", {"-n", "0", "--max-blank-lines", "0", "--string-style", "l", "--comment-style", "l"}},
  };

  int disagreements = 0;
  for (const auto& set : sets) {
    quorvex::testutil::TempDir reference, ours;
    for (const auto& f : files) {
      for (const auto& root : {reference.path(), ours.path()}) {
        fs::create_directories((fs::path(root) / f).parent_path());
        fs::copy_file(source / f, fs::path(root) / f);
      }
    }
    std::vector<std::string> failed;
    for (const auto& f : files) {
      std::vector<std::string> args = {jsonnetfmt};
      args.insert(args.end(), set.args.begin(), set.args.end());
      args.insert(args.end(), {"-i", f});
      if (run(args, reference.path()).status != 0) failed.push_back(f);
    }
    std::vector<std::string> args = {quorvex, "fmt"};
    args.insert(args.end(), set.args.begin(), set.args.end());
    args.push_back("-i");
    args.insert(args.end(), files.begin(), files.end());
    const Ran r = run(args, ours.path());
    const int wantStatus = failed.empty() ? 0 : 1;
    if (r.status != wantStatus) {
      std::cout << set.name << ": quorvex fmt -i exited " << r.status << ", not " << wantStatus << "\n" << r.err;
      ++disagreements;
    }
    for (const auto& f : failed) {
      if (r.err.find("quorvex fmt: " + f + ": ") == std::string::npos) {
        std::cout << set.name << ": " << f << ": jsonnetfmt fails, quorvex fmt does not say so\n";
        ++disagreements;
      }
    }
    size_t same = 0;
    for (const auto& f : files) {
      if (slurp(fs::path(reference.path()) / f) == slurp(fs::path(ours.path()) / f)) {
        ++same;
      } else {
        std::cout << set.name << ": " << f << ": the formatted texts differ\n";
        ++disagreements;
      }
    }
    args[args.size() - files.size() - 1] = "--test";
    const Ran again = run(args, ours.path());
    if (!again.out.empty()) {
      std::cout << set.name << ": quorvex fmt --test still lists files after -i:\n" << again.out;
      ++disagreements;
    }
    std::cout << set.name << ": " << same << " of " << files.size() << " files the same, " << failed.size()
              << " that jsonnetfmt cannot format\n";
  }
  return disagreements == 0 ? 0 : 1;
}
