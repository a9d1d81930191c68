// The one table `make bench` prints: on the generated 4 MB document, what a
// keystroke costs until its diagnostics are published (linter off and on),
// what completion, hover, signature help and definition cost, and what a completion sent
// right behind a keystroke waits for its parse, each as a ratio to the
// front end's parse of the same text and to the `jsonnetfmt` command
// formatting it, all measured in this run; and the resident memory per
// megabyte of open documents. Absolute times depend on the machine and its
// load; the ratios are the figures. Each time is the fastest of three
// rounds taken in turn, so a load that comes and goes weighs on every
// measurement alike. Standard output holds the table only.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "generated_document.hpp"
#include "resident_memory.hpp"
#include "tree_footprint.hpp"
#include "open_document.hpp"
#include "support/freed_memory.hpp"
#include "support/uri.hpp"
#include "syntax/parse.hpp"
#include "typing_session.hpp"

extern char** environ;

namespace quorvex::bench {
namespace {

const std::string& Document() {
  static const std::string* text = new std::string(GenerateDocument(4 << 20));
  return *text;
}

OpenDocument& Shared() {
  static OpenDocument* s = new OpenDocument();
  return *s;
}

// The document as a file, for the command; removed by main.
std::string documentFile;

// ---- The two references -------------------------------------------------------

void FrontEndParse(benchmark::State& state) {
  for (auto _ : state) {
    auto tree = syntax::ParseValid("/bench/doc.jsonnet", Document());
    if (!tree) state.SkipWithError("the generated document does not parse");
    benchmark::DoNotOptimize(tree);
  }
}

// `jsonnetfmt FILE`, its output discarded, from start to exit.
void Jsonnetfmt(benchmark::State& state) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::string name = "jsonnetfmt";
  char* argv[] = {name.data(), documentFile.data(), nullptr};
  for (auto _ : state) {
    pid_t pid = -1;
    int status = 0;
    if (posix_spawnp(&pid, "jsonnetfmt", &actions, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) != pid ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("jsonnetfmt failed (is it installed?)");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
}

// ---- What an editor waits for -------------------------------------------------

// A blank typed at the start of line 2, before the document's first token
// (`local`), until its list is published.
void KeystrokeToPublished(benchmark::State& state, bool linter) {
  TypingSession session(Document(), {{"diag", {{"linter", linter}}}});
  for (auto _ : state) {
    session.Type();
    session.WaitIdle();
  }
}

// A blank typed after the name of the document's first local (`local util`),
// in no field: what every edit the partial paths leave costs, the whole
// text parsed and linted again.
void KeystrokeOnTheWholePath(benchmark::State& state, bool linter) {
  TypingSession session(Document(), {{"diag", {{"linter", linter}}}});
  session.document->at = {1, 10};
  for (auto _ : state) {
    session.Type();
    session.WaitIdle();
  }
}

// The number in a field in the middle of the document that keystrokes are
// typed into: the replicas of the middle deployment.
protocol::Position InAField() {
  const std::string& text = Document();
  const std::string needle = "deployed_" + std::to_string(std::stoi(text.substr(text.rfind("count: ") + 7)) / 2) + ":";
  const std::size_t at = text.find("replicas: ", text.find(needle)) + 10;
  const std::size_t lineStart = text.rfind('\n', at) + 1;
  return {static_cast<std::uint32_t>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n')),
          static_cast<std::uint32_t>(at - lineStart)};
}

// A digit (or a line break, or a ")" that breaks the field) typed into a
// number in a field in the middle of the document, the same place each time
// (what is typed piles up), until its list is published.
void KeystrokeInAField(benchmark::State& state, bool linter, const char* typed) {
  TypingSession session(Document(), {{"diag", {{"linter", linter}}}});
  session.document->at = InAField();
  session.document->typed = typed;
  for (auto _ : state) {
    session.Type();
    session.WaitIdle();
  }
}

// The document with an error in its first service (`name: name +,`),
// where a keystroke elsewhere must cost no more than in the valid one.
const std::string& BrokenDocument() {
  static const std::string* text = [] {
    auto* t = new std::string(Document());
    const std::size_t at = t->find(",\n    metadata: {");
    t->insert(at, " +");
    return t;
  }();
  return *text;
}

// A digit typed into the same field as KeystrokeInAField's, in the document
// with an error elsewhere, until its list (that error among it) is published.
void KeystrokeInABrokenDocument(benchmark::State& state, bool linter) {
  TypingSession session(BrokenDocument(), {{"diag", {{"linter", linter}}}});
  session.document->at = InAField();
  session.document->typed = "1";
  for (auto _ : state) {
    session.Type();
    session.WaitIdle();
  }
}

// A line break (or a letter, beginning a new field) typed at the start of
// the comment above a field of the document in its middle, between two
// fields, until its list is published.
void TypedBetweenFields(benchmark::State& state, bool linter, const char* typed) {
  TypingSession session(Document(), {{"diag", {{"linter", linter}}}});
  const std::string& text = Document();
  const std::string needle = "  // Service number " + std::to_string(std::stoi(text.substr(text.rfind("count: ") + 7)) / 2) + ":";
  const std::size_t at = text.find(needle);
  session.document->at = {static_cast<std::uint32_t>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n')),
                          0};
  session.document->typed = typed;
  for (auto _ : state) {
    session.Type();
    session.WaitIdle();
  }
}

void Completion(benchmark::State& state) {
  OpenDocument& s = Shared();
  const protocol::CompletionParams p = s.CompletionAfterDot("util.");
  for (auto _ : state) {
    auto list = Await(s.server->Completion(protocol::Context(), p));
    if (!list || list->items.empty()) state.SkipWithError("no completion items");
    benchmark::DoNotOptimize(nlohmann::json(*list).dump());
  }
}

// The same completion sent right behind a digit typed into a field (the
// linter on), until its answer: it waits for that keystroke's parse, not
// for its lint. With `parsedFirst`, the request is sent only once the
// keystroke's list is out: what answering from that tree (parsed again by
// its field) costs by itself. Each keystroke's list is let come outside the
// timing, so that the lint of one keystroke does not run on into the next.
void CompletionAfterKeystroke(benchmark::State& state, bool parsedFirst) {
  TypingSession session(Document(), {{"diag", {{"linter", true}}}});
  session.document->at = InAField();
  session.document->typed = "1";
  const protocol::CompletionParams p = Shared().CompletionAfterDot("util.");
  for (auto _ : state) {
    if (parsedFirst) {
      state.PauseTiming();
      session.Type();
      session.WaitIdle();
      state.ResumeTiming();
    } else {
      session.Type();
    }
    auto list = Await(session.server->Completion(protocol::Context(), p));
    if (!list || list->items.empty()) state.SkipWithError("no completion items");
    benchmark::DoNotOptimize(nlohmann::json(*list).dump());
    state.PauseTiming();
    session.WaitIdle();
    state.ResumeTiming();
  }
}

void Hover(benchmark::State& state) {
  OpenDocument& s = Shared();
  const protocol::HoverParams p = s.HoverAt("util.labels", 6);
  for (auto _ : state) {
    auto hover = Await(s.server->Hover(protocol::Context(), p));
    if (!hover || !*hover) state.SkipWithError("no hover");
    benchmark::DoNotOptimize(nlohmann::json(**hover).dump());
  }
}

// In the second argument of a call in the middle of the document.
void SignatureHelp(benchmark::State& state) {
  OpenDocument& s = Shared();
  const protocol::SignatureHelpParams p = s.SignatureHelpAt("util.labels(name, ", 18);
  for (auto _ : state) {
    auto help = Await(s.server->SignatureHelp(protocol::Context(), p));
    if (!help || help->signatures.empty()) state.SkipWithError("no signature help");
    benchmark::DoNotOptimize(nlohmann::json(*help).dump());
  }
}

void Definition(benchmark::State& state) {
  OpenDocument& s = Shared();
  const protocol::DefinitionParams p = s.DefinitionAt("util.port", 0);
  for (auto _ : state) {
    auto targets = Await(s.server->Definition(protocol::Context(), p));
    if (!targets || targets->empty()) state.SkipWithError("no definition");
    benchmark::DoNotOptimize(nlohmann::json(*targets).dump());
  }
}

// Four copies of the document open (parsed, linted, published) in a fresh
// server: the growth of resident memory per megabyte of their text.
void MemoryPerOpenMegabyte(benchmark::State& state) {
  constexpr int kDocuments = 4;
  for (auto _ : state) {
    auto server = NewServer();
    malloc_trim(0);
    const double before = ResidentBytes();
    for (int i = 0; i < kDocuments; ++i) {
      Open(*server, "file:///bench/doc" + std::to_string(i) + ".jsonnet", Document());
    }
    malloc_trim(0);
    const double grown = ResidentBytes() - before;
    const double text = static_cast<double>(Document().size());
    state.counters["per_mb"] = grown / (kDocuments * text);
    state.counters["open_mb"] = kDocuments * text / (1 << 20);
    auto tree = syntax::ParseValid("/bench/doc.jsonnet", Document());
    if (!tree) {
      state.SkipWithError("the generated document does not parse");
      break;
    }
    const TreeFootprint f = MeasureTree(*tree);
    state.counters["tree_per_mb"] = static_cast<double>(f.arenaUsed + f.openingFodderTable + f.lineTable) / text;
    state.counters["tree_lines"] = static_cast<double>(f.lineTable) / text;
    state.counters["tree_fodder_table"] = static_cast<double>(f.openingFodderTable) / text;
    state.counters["tree_nodes"] = static_cast<double>(f.nodeTotal) / text;
    for (const auto& [kind, bytes] : f.nodeBytes) state.counters["node:" + kind] = static_cast<double>(bytes) / text;
    state.counters["tree_lists"] = static_cast<double>(f.childLists) / text;
    state.counters["tree_binds_fields_params"] = static_cast<double>(f.bindsFieldsParams) / text;
    state.counters["tree_fodder"] = static_cast<double>(f.fodderElements + f.fodderCommentLines) / text;
    state.counters["tree_strings"] = static_cast<double>(f.decodedStrings) / text;
    state.counters["tree_slack"] = static_cast<double>(f.arenaKept - f.arenaUsed) / text;
    state.counters["tree_padding"] = static_cast<double>(f.arenaUsed - f.nodeTotal - f.childLists -
                                                         f.bindsFieldsParams - f.fodderElements -
                                                         f.fodderCommentLines - f.decodedStrings) /
                                     text;
  }
}

// Ten open documents that import one generated library of the document's
// size from the workspace: the growth of resident memory per megabyte of the
// library's text. Their trees of it are one shared tree, not ten.
void MemoryOfSharedLibrary(benchmark::State& state) {
  namespace fs = std::filesystem;
  constexpr int kDocuments = 10;
  const fs::path root = fs::temp_directory_path() / ("quorvex-bench-library-" + std::to_string(getpid()));
  fs::create_directories(root);
  std::ofstream(root / "lib.libsonnet", std::ios::binary) << Document();
  for (auto _ : state) {
    auto server = NewServer();
    protocol::InitializeParams init;
    init.rootUri = support::PathToURI(root.string());
    (void)server->Initialize(protocol::Context(), init);
    malloc_trim(0);
    const double before = ResidentBytes();
    for (int i = 0; i < kDocuments; ++i) {
      const std::string name = "doc" + std::to_string(i) + ".jsonnet";
      Open(*server, support::PathToURI((root / name).string()),
           "local lib = import 'lib.libsonnet';\n{ a: lib.service_" + std::to_string(i) + ".name, b: lib.count }\n");
    }
    malloc_trim(0);
    state.counters["per_mb"] = (ResidentBytes() - before) / static_cast<double>(Document().size());
  }
  std::error_code ec;
  fs::remove_all(root, ec);
}

// ---- The table ----------------------------------------------------------------

struct Measured {
  std::optional<double> seconds;  // per iteration, wall clock
  std::map<std::string, double> counters;
  std::string error;
};

// Keeps every run's figures instead of printing them; names each one on
// `progress` as it is measured.
class Collector : public benchmark::BenchmarkReporter {
 public:
  explicit Collector(std::FILE* progress) : progress_(progress) {}
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration) continue;
      // "name@round": every round of a measurement is kept under its name,
      // which holds the fastest round.
      const std::string& full = r.run_name.function_name;
      const std::string name = full.substr(0, full.find('@'));
      Measured& m = results[name];
      std::fprintf(progress_, "measured: %s\n", full.c_str());
      std::fflush(progress_);
      if (r.error_occurred) {
        m.error = r.error_message;
        continue;
      }
      if (r.iterations > 0) {
        const double seconds = r.real_accumulated_time / static_cast<double>(r.iterations);
        if (!m.seconds || seconds < *m.seconds) m.seconds = seconds;
      }
      for (const auto& [counter, value] : r.counters) m.counters[counter] = value.value;
    }
  }
  std::map<std::string, Measured> results;

 private:
  std::FILE* progress_;
};

std::string Ratio(const Measured& of, const Measured& to) {
  if (!of.seconds || !to.seconds || *to.seconds <= 0) return "n/a";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3g", *of.seconds / *to.seconds);
  return buf;
}

void PrintTable(const std::map<std::string, Measured>& results) {
  // A run filtered to some rows (--benchmark_filter) may lack the references.
  static const Measured kNone;
  const auto measured = [&results](const std::string& name) -> const Measured& {
    const auto it = results.find(name);
    return it != results.end() ? it->second : kNone;
  };
  const Measured& parse = measured("parse");
  const Measured& fmt = measured("jsonnetfmt");
  // What a request behind a keystroke waits for: its time less the same
  // request's on that text once parsed.
  std::map<std::string, Measured> derived = results;
  if (const Measured& after = measured("completion-after-keystroke"), &alone = measured("completion-once-parsed");
      after.seconds && alone.seconds) {
    derived["completion-after-keystroke/wait"].seconds = std::max(0.0, *after.seconds - *alone.seconds);
  }
  // What the lean tree aims at, as ratios to the jsonnetfmt command.
  const std::map<std::string, double> goals = {{"keystroke/linter-off", 0.015},
                                                {"keystroke/linter-on", 0.025},
                                                {"keystroke-in-field/linter-off", 0.015},
                                                {"keystroke-in-field/linter-on", 0.025},
                                                {"line-break-in-field/linter-off", 0.015},
                                                {"line-break-in-field/linter-on", 0.025},
                                                {"breaking-keystroke-in-field/linter-on", 0.025},
                                                {"line-break-between-fields/linter-off", 0.015},
                                                {"line-break-between-fields/linter-on", 0.025},
                                                {"new-field-begun-between-fields/linter-on", 0.025},
                                                {"keystroke-in-broken-document/linter-off", 0.015},
                                                {"keystroke-in-broken-document/linter-on", 0.025}};
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"keystroke to published list, linter off", "keystroke/linter-off"},
      {"keystroke to published list, linter on", "keystroke/linter-on"},
      {"  the same, typed in a field, linter off", "keystroke-in-field/linter-off"},
      {"  the same, typed in a field, linter on", "keystroke-in-field/linter-on"},
      {"  a line break typed in a field, linter off", "line-break-in-field/linter-off"},
      {"  a line break typed in a field, linter on", "line-break-in-field/linter-on"},
      {"  a ')' typed in a field (its error shown)", "breaking-keystroke-in-field/linter-on"},
      {"  a line break between fields, linter off", "line-break-between-fields/linter-off"},
      {"  a line break between fields, linter on", "line-break-between-fields/linter-on"},
      {"  a new field begun there (its error shown)", "new-field-begun-between-fields/linter-on"},
      {"  a digit there, an error elsewhere, linter off", "keystroke-in-broken-document/linter-off"},
      {"  a digit there, an error elsewhere, linter on", "keystroke-in-broken-document/linter-on"},
      {"  whole path (a local's head), linter off", "whole-path/linter-off"},
      {"  whole path (a local's head), linter on", "whole-path/linter-on"},
      {"completion after a dot (util.)", "completion"},
      {"  the same on a keystroke's text, once parsed", "completion-once-parsed"},
      {"  the same sent right behind that keystroke", "completion-after-keystroke"},
      {"    the wait it adds (that keystroke's parse)", "completion-after-keystroke/wait"},
      {"hover (util.labels)", "hover"},
      {"signature help (util.labels(name, |)", "signature-help"},
      {"definition (util.port)", "definition"},
      {"jsonnetfmt command (reference)", "jsonnetfmt"},
      {"front end parse (reference)", "parse"},
  };
  std::printf("\nGenerated %.1f MB document; every figure is a ratio of times measured in this run\n"
              "(the fastest of three rounds of each).\n\n",
              static_cast<double>(Document().size()) / (1 << 20));
  std::printf("%-42s %14s %16s %8s\n", "", "x front end", "x jsonnetfmt", "goal");
  std::printf("%-42s %14s %16s %8s\n", "", "parse", "command", "");
  for (const auto& [label, name] : rows) {
    const auto it = derived.find(name);
    if (it == derived.end()) continue;
    if (!it->second.error.empty()) {
      std::printf("%-42s %s\n", label.c_str(), ("not measured: " + it->second.error).c_str());
      continue;
    }
    const auto goal = goals.find(name);
    char goalText[16] = "";
    if (goal != goals.end()) std::snprintf(goalText, sizeof goalText, "<= %g", goal->second);
    std::printf("%-42s %14s %16s %8s\n", label.c_str(), Ratio(it->second, parse).c_str(), Ratio(it->second, fmt).c_str(),
                goalText);
  }
  const auto mem = results.find("memory");
  if (mem != results.end() && mem->second.error.empty()) {
    std::printf("\n%-42s %14.2f   (%.0f MB of text open; goal: at most 4)\n", "resident memory per MB of open documents",
                mem->second.counters.at("per_mb"), mem->second.counters.at("open_mb"));
    const auto& c = mem->second.counters;
    std::printf("%-42s %14.1f\n", "  of which the front end's tree, per MB", c.at("tree_per_mb"));
    std::printf("%-42s %14.2f\n", "    nodes", c.at("tree_nodes"));
    for (const auto& [counter, value] : c) {
      if (counter.rfind("node:", 0) == 0) std::printf("      %-38s %14.2f\n", counter.substr(5).c_str(), value);
    }
    std::printf("%-42s %14.2f\n", "    binds, fields, parameters", c.at("tree_binds_fields_params"));
    std::printf("%-42s %14.2f\n", "    lists of children and named arguments", c.at("tree_lists"));
    std::printf("%-42s %14.2f\n", "    fodder and comment lines", c.at("tree_fodder"));
    std::printf("%-42s %14.2f\n", "    strings decoded into the tree", c.at("tree_strings"));
    std::printf("%-42s %14.2f\n", "    alignment", c.at("tree_padding"));
    std::printf("%-42s %14.2f\n", "    the nodes' opening fodder, by node", c.at("tree_fodder_table"));
    std::printf("%-42s %14.2f\n", "    the line table", c.at("tree_lines"));
    std::printf("%-42s %14.2f\n", "  the arena's unused block ends kept, per MB", c.at("tree_slack"));
  }
  const auto lib = results.find("memory/library");
  if (lib != results.end() && lib->second.error.empty()) {
    std::printf("%-42s %14.1f\n", "a library imported by 10 open documents, per MB", lib->second.counters.at("per_mb"));
  }
}

}  // namespace
}  // namespace quorvex::bench

int main(int argc, char** argv) {
  using namespace quorvex::bench;
  namespace fs = std::filesystem;
  // The allocator as the server sets it when it starts.
  quorvex::support::ReturnFreedMemoryPromptly();
  documentFile = (fs::temp_directory_path() / ("quorvex-bench-" + std::to_string(getpid()) + ".jsonnet")).string();
  std::ofstream(documentFile, std::ios::binary) << Document();

  // Memory first, before the other fixtures have grown the heap. Then the
  // times, in rounds: the machine's load varies while they are taken, and
  // the fastest round of each, taken under the same loads as the others,
  // is the one compared.
  benchmark::RegisterBenchmark("memory", MemoryPerOpenMegabyte)->Iterations(1)->UseRealTime();
  benchmark::RegisterBenchmark("memory/library", MemoryOfSharedLibrary)->Iterations(1)->UseRealTime();
  for (int round = 1; round <= 3; ++round) {
    const auto named = [round](const char* name) { return std::string(name) + "@" + std::to_string(round); };
    benchmark::RegisterBenchmark(named("parse").c_str(), FrontEndParse)->UseRealTime()->MinTime(1.0);
    benchmark::RegisterBenchmark(named("jsonnetfmt").c_str(), Jsonnetfmt)->UseRealTime()->Iterations(1);
    benchmark::RegisterBenchmark(named("keystroke/linter-off").c_str(), KeystrokeToPublished, false)
        ->UseRealTime()
        ->MinTime(1.0);
    benchmark::RegisterBenchmark(named("keystroke/linter-on").c_str(), KeystrokeToPublished, true)
        ->UseRealTime()
        ->MinTime(1.0);
    benchmark::RegisterBenchmark(named("keystroke-in-field/linter-off").c_str(), KeystrokeInAField, false, "1")
        ->UseRealTime()
        ->MinTime(1.0);
    benchmark::RegisterBenchmark(named("keystroke-in-field/linter-on").c_str(), KeystrokeInAField, true, "1")
        ->UseRealTime()
        ->MinTime(1.0);
    benchmark::RegisterBenchmark(named("line-break-in-field/linter-off").c_str(), KeystrokeInAField, false, "\n")
        ->UseRealTime()
        ->MinTime(1.0);
    benchmark::RegisterBenchmark(named("line-break-in-field/linter-on").c_str(), KeystrokeInAField, true, "\n")
        ->UseRealTime()
        ->MinTime(1.0);
    benchmark::RegisterBenchmark(named("breaking-keystroke-in-field/linter-on").c_str(), KeystrokeInAField, true, ")")
        ->UseRealTime()
        ->MinTime(1.0);
    benchmark::RegisterBenchmark(named("line-break-between-fields/linter-off").c_str(), TypedBetweenFields, false, "\n")
        ->UseRealTime()
        ->MinTime(1.0);
    benchmark::RegisterBenchmark(named("line-break-between-fields/linter-on").c_str(), TypedBetweenFields, true, "\n")
        ->UseRealTime()
        ->MinTime(1.0);
    benchmark::RegisterBenchmark(named("new-field-begun-between-fields/linter-on").c_str(), TypedBetweenFields, true, "x")
        ->UseRealTime()
        ->MinTime(1.0);
    benchmark::RegisterBenchmark(named("keystroke-in-broken-document/linter-off").c_str(), KeystrokeInABrokenDocument,
                                 false)
        ->UseRealTime()
        ->MinTime(1.0);
    benchmark::RegisterBenchmark(named("keystroke-in-broken-document/linter-on").c_str(), KeystrokeInABrokenDocument,
                                 true)
        ->UseRealTime()
        ->MinTime(1.0);
    benchmark::RegisterBenchmark(named("whole-path/linter-off").c_str(), KeystrokeOnTheWholePath, false)
        ->UseRealTime()
        ->MinTime(1.0);
    benchmark::RegisterBenchmark(named("whole-path/linter-on").c_str(), KeystrokeOnTheWholePath, true)
        ->UseRealTime()
        ->MinTime(1.0);
    benchmark::RegisterBenchmark(named("completion").c_str(), Completion)->UseRealTime()->MinTime(0.3);
    benchmark::RegisterBenchmark(named("completion-once-parsed").c_str(), CompletionAfterKeystroke, true)
        ->UseRealTime()
        ->MinTime(1.0);
    benchmark::RegisterBenchmark(named("completion-after-keystroke").c_str(), CompletionAfterKeystroke, false)
        ->UseRealTime()
        ->MinTime(1.0);
    benchmark::RegisterBenchmark(named("hover").c_str(), Hover)->UseRealTime()->MinTime(0.3);
    benchmark::RegisterBenchmark(named("signature-help").c_str(), SignatureHelp)->UseRealTime()->MinTime(0.3);
    benchmark::RegisterBenchmark(named("definition").c_str(), Definition)->UseRealTime()->MinTime(0.3);
  }

  benchmark::Initialize(&argc, argv);
  // The server's log lines would bury the table: standard error is
  // discarded while the figures are taken, progress goes to the real one.
  std::fflush(stderr);
  const int realStderr = dup(STDERR_FILENO);
  const int devNull = open("/dev/null", O_WRONLY);
  dup2(devNull, STDERR_FILENO);
  close(devNull);
  std::FILE* progress = fdopen(dup(realStderr), "w");
  Collector collector(progress);
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  std::fclose(progress);
  dup2(realStderr, STDERR_FILENO);
  close(realStderr);
  std::error_code ec;
  fs::remove(documentFile, ec);
  PrintTable(collector.results);
  return 0;
}
