// Compares the front end's verdict (a tree or a static error) with the verdict
// of the reference `jsonnet` command for every .jsonnet and .libsonnet file
// of the reference source's test_suite/ and examples/, runs every file's
// prefixes through the front end (robustness under the sanitizers), and
// replays typing on them through the parse of a changed field alone.
//
// usage: syntax_conformance verdicts SOURCE_DIR JSONNET_COMMAND CACHE_FILE ALLOWLIST SNIPPETS
//        syntax_conformance prefixes SOURCE_DIR
//        syntax_conformance reparse SOURCE_DIR
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "../common/reference_files.hpp"
#include "../common/typing_replay.hpp"
#include "../syntax/tree_exact.hpp"
#include "syntax/parse.hpp"
#include "syntax/reparse.hpp"

namespace fs = std::filesystem;
using quorvex::syntax::ParseValid;

namespace {

// The text wrapped so that the reference parses and checks it without
// needing its value; the line breaks keep a trailing line comment from
// swallowing the closing parenthesis.
std::string Wrap(const std::string& text) { return "local _ = (\n" + text + "\n); null\n"; }

// Runs the reference command on a file; true when it accepted the text.
bool ReferenceAccepts(const std::string& command, const fs::path& file, std::string& errorText) {
  fs::path errFile = file;
  errFile += ".err";
  std::cout.flush();
  std::fflush(nullptr);  // the child must not inherit unwritten output
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    std::exit(2);
  }
  if (pid == 0) {
    FILE* out = std::freopen("/dev/null", "w", stdout);
    FILE* err = std::freopen(errFile.c_str(), "w", stderr);
    (void)out;
    (void)err;
    execlp(command.c_str(), command.c_str(), file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  errorText = quorvex::testutil::ReadFile(errFile);
  fs::remove(errFile);
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) {
    std::cerr << "cannot run the reference command " << command << "\n";
    std::exit(2);
  }
  return WEXITSTATUS(status) == 0;
}

std::string Hash(const std::string& text) {
  return std::to_string(std::hash<std::string>{}(text)) + ":" + std::to_string(text.size());
}

// Allow-list lines: "relative/path  # reason"; blank lines and lines that
// start with "#" are comments.
std::set<std::string> ReadAllowList(const fs::path& p) {
  std::set<std::string> out;
  std::ifstream in(p);
  std::string line;
  while (std::getline(in, line)) {
    auto hash = line.find('#');
    std::string path = line.substr(0, hash);
    path.erase(path.find_last_not_of(" \t") + 1 == 0 ? 0 : path.find_last_not_of(" \t") + 1);
    path.erase(0, path.find_first_not_of(" \t") == std::string::npos ? path.size() : path.find_first_not_of(" \t"));
    if (!path.empty()) out.insert(path);
  }
  return out;
}

// The snippet file holds short texts separated by lines that start with
// "----"; a separator "---- allow: REASON" marks the next snippet as an
// allowed disagreement.
struct Snippet {
  std::string name;
  std::string text;
  std::string allowReason;
};

std::vector<Snippet> ReadSnippets(const fs::path& p) {
  std::vector<Snippet> out;
  std::ifstream in(p, std::ios::binary);
  std::string line;
  Snippet cur;
  bool started = false;
  int lineNo = 0;
  auto flush = [&] {
    if (started) {
      if (!cur.text.empty() && cur.text.back() == '\n') cur.text.pop_back();
      out.push_back(cur);
    }
  };
  while (std::getline(in, line)) {
    ++lineNo;
    if (line.rfind("----", 0) == 0) {
      flush();
      cur = Snippet{};
      cur.name = p.filename().string() + ":" + std::to_string(lineNo + 1);
      auto allow = line.find("allow:");
      if (allow != std::string::npos) cur.allowReason = line.substr(allow + 6);
      started = true;
      continue;
    }
    if (started) cur.text += line + "\n";
  }
  flush();
  return out;
}

int Verdicts(const fs::path& root, const std::string& command, const fs::path& cacheFile, const fs::path& allowFile,
             const fs::path& snippetFile) {
  auto files = quorvex::testutil::JsonnetFiles(root, {"test_suite", "examples"});
  if (files.size() < 100) {
    std::cerr << "FAIL: expected the reference test files under " << root << ", found " << files.size()
              << " (did fetching the jsonnet source package fail?)\n";
    return 1;
  }
  std::map<std::string, std::string> cache;  // hash -> "ok" / "error"
  {
    std::ifstream in(cacheFile);
    std::string key, verdict;
    while (in >> key >> verdict) cache[key] = verdict;
  }
  auto allow = ReadAllowList(allowFile);
  fs::path tmpDir = cacheFile.parent_path() / "syntax-conformance-tmp";
  fs::create_directories(tmpDir);

  int agree = 0;
  int allowed = 0;
  int fixedAllowed = 0;
  std::vector<std::string> failures;
  struct Case {
    std::string name;  // relative path or snippet position
    std::string path;  // the file name given to the front end
    std::string text;
    bool listed = false;
  };
  std::vector<Case> cases;
  for (const auto& file : files) {
    std::string rel = fs::relative(file, root).string();
    cases.push_back({rel, file.string(), quorvex::testutil::ReadFile(file), allow.contains(rel)});
  }
  auto snippets = ReadSnippets(snippetFile);
  if (snippets.empty()) {
    std::cerr << "FAIL: no snippets in " << snippetFile << "\n";
    return 1;
  }
  for (const auto& s : snippets) cases.push_back({s.name, "snippet.jsonnet", s.text, !s.allowReason.empty()});

  for (const auto& c : cases) {
    const std::string& rel = c.name;
    const std::string& text = c.text;
    std::string wrapped = Wrap(text);
    std::string key = Hash(wrapped);
    std::string refErr;
    bool refOk;
    auto it = cache.find(key);
    if (it != cache.end()) {
      refOk = it->second == "ok";
    } else {
      fs::path tmp = tmpDir / "wrapped.jsonnet";
      std::ofstream(tmp, std::ios::binary) << wrapped;
      refOk = ReferenceAccepts(command, tmp, refErr);
      cache[key] = refOk ? "ok" : "error";
    }
    auto ours = ParseValid(c.path, text);
    bool ourOk = ours.has_value();
    bool listed = c.listed;
    if (ourOk == refOk) {
      ++agree;
      if (listed) {
        ++fixedAllowed;
        std::cout << "note: " << rel << " agrees now; it can leave the allow-list\n";
      }
      continue;
    }
    std::string line = rel + ": front end " + (ourOk ? "accepts" : "rejects (" + ours.error().Text() + ")") +
                       ", jsonnet " + (refOk ? "accepts" : "rejects" + (refErr.empty() ? "" : " (" + refErr.substr(0, refErr.find('\n')) + ")"));
    if (listed) {
      ++allowed;
      std::cout << "allowed disagreement: " << line << "\n";
    } else {
      failures.push_back(line);
    }
  }
  {
    std::ofstream out(cacheFile);
    for (const auto& [k, v] : cache) out << k << " " << v << "\n";
  }
  fs::remove_all(tmpDir);
  std::cout << "syntax conformance: " << agree << " of " << cases.size() << " texts (" << files.size()
            << " reference files, " << snippets.size() << " snippets) agree with jsonnet, " << allowed
            << " allowed disagreements, " << failures.size() << " unexpected disagreements\n";
  for (const auto& f : failures) std::cout << "DISAGREE " << f << "\n";
  return failures.empty() ? 0 : 1;
}

// Every file's prefixes at a sample of cut points (all of them for small
// files) must parse or fail cleanly.
int Prefixes(const fs::path& root) {
  auto files = quorvex::testutil::JsonnetFiles(root, {"test_suite", "examples"});
  if (files.size() < 100) {
    std::cerr << "FAIL: expected the reference test files under " << root << ", found " << files.size() << "\n";
    return 1;
  }
  std::size_t runs = 0;
  for (const auto& file : files) {
    std::string text = quorvex::testutil::ReadFile(file);
    // Every prefix of the smaller files, four hundred of a larger one.
    std::size_t step = text.size() <= 1500 ? 1 : std::max<std::size_t>(1, text.size() / 400);
    for (std::size_t cut = 0; cut <= text.size(); cut += step) {
      const std::string prefix = text.substr(0, cut);
      auto r = ParseValid(file.string(), prefix);
      ++runs;
      if (!r && r.error().message.empty()) {
        std::cout << "FAIL: empty error message for " << file << " cut at " << cut << "\n";
        return 1;
      }
      // Any prefix has its tree, whose first error is the strict parse's.
      const quorvex::syntax::Tree tree = quorvex::syntax::Parse(file.string(), prefix);
      const bool same = tree.Root() != nullptr &&
                        (r ? tree.Errors().empty() : !tree.Errors().empty() && tree.Errors().front().Text() == r.error().Text());
      if (!same) {
        std::cout << "FAIL: " << file << " cut at " << cut << ": the tree's errors begin "
                  << (tree.Errors().empty() ? std::string("nowhere") : tree.Errors().front().Text()) << " where the strict parse "
                  << (r ? std::string("succeeds") : "reports " + r.error().Text()) << "\n";
        return 1;
      }
    }
  }
  std::cout << "syntax prefixes: " << runs << " prefixes of " << files.size() << " files parsed without a crash\n";
  return 0;
}

// Typing replayed on every file (testutil::ReplayTyping). After each
// keystroke the tree parsed again by its changed field, when the partial
// path gives one, must be exactly the whole parse's, errors included, for
// texts that parse and texts that do not.
int Reparses(const fs::path& root) {
  auto files = quorvex::testutil::JsonnetFiles(root, {"test_suite", "examples", "stdlib"});
  if (files.size() < 100) {
    std::cerr << "FAIL: expected the reference test files under " << root << ", found " << files.size() << "\n";
    return 1;
  }
  std::size_t edits = 0;
  std::size_t partial = 0;
  std::size_t broken = 0;
  fs::path file;
  quorvex::syntax::Tree first, last;
  const auto errorsOf = [](const quorvex::syntax::Tree& t) {
    std::string out;
    for (const auto& e : t.Errors()) out += e.Text() + "\n";
    return out;
  };
  const bool ran = quorvex::testutil::ReplayTyping(
      files,
      [&](const fs::path& f, const std::string& original) {
        auto parsed = ParseValid(f.string(), original);
        if (!parsed) return false;
        file = f;
        first = *parsed;
        return true;
      },
      [&](const std::string& text, bool restarted) {
        if (restarted) last = first;
        ++edits;
        const quorvex::syntax::Tree whole = quorvex::syntax::Parse(file.string(), text);
        auto again = quorvex::syntax::Reparse(last, std::make_shared<const std::string>(text));
        if (again) {
          ++partial;
          if (!whole.Errors().empty()) ++broken;
          const std::string a = quorvex::syntax::testing::ExactDump::Of(*again);
          const std::string b = quorvex::syntax::testing::ExactDump::Of(whole);
          if (a != b) {
            const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
            std::cout << "FAIL: " << file << ": the partial tree differs from the whole parse at dump byte " << at
                      << ":\n  partial: " << a.substr(at > 80 ? at - 80 : 0, 200)
                      << "\n  whole:   " << b.substr(at > 80 ? at - 80 : 0, 200) << "\nfor\n" << text << "\n";
            return false;
          }
          if (errorsOf(*again) != errorsOf(whole)) {
            std::cout << "FAIL: " << file << ": the partial tree's errors\n" << errorsOf(*again)
                      << "differ from the whole parse's\n" << errorsOf(whole) << "for\n" << text << "\n";
            return false;
          }
        }
        last = again ? *again : whole;
        return true;
      });
  if (!ran) return 1;
  std::cout << "syntax reparse: " << edits << " keystrokes on " << files.size() << " files, " << partial
            << " parsed by their field alone, each exactly as the whole parse (" << broken
            << " of texts that do not parse)\n";
  if (partial * 20 < edits) {
    std::cout << "FAIL: the partial path was taken too rarely to test it\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 6 && args[0] == "verdicts") return Verdicts(args[1], args[2], args[3], args[4], args[5]);
  if (args.size() == 2 && args[0] == "prefixes") return Prefixes(args[1]);
  if (args.size() == 2 && args[0] == "reparse") return Reparses(args[1]);
  std::cerr << "usage: syntax_conformance verdicts SOURCE_DIR JSONNET_COMMAND CACHE_FILE ALLOWLIST SNIPPETS\n"
               "       syntax_conformance prefixes SOURCE_DIR\n"
               "       syntax_conformance reparse SOURCE_DIR\n";
  return 2;
}
