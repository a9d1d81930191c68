// What the linter adds to a keystroke: the keystroke on the generated 4 MB
// document from the notification to the published list with the linter on
// and off; the lint pass alone against the front end's parse of the same
// text; and two open documents importing one 1 MB library, typed into in
// turn, against typing into one of them only. Ratios within one run are the
// figures.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../tests/common/temp_dir.hpp"
#include "analysis/init_tables.hpp"
#include "generated_document.hpp"
#include "linter/lint.hpp"
#include "server/value_resolver.hpp"
#include "support/uri.hpp"
#include "syntax/parse.hpp"
#include "typing_session.hpp"

namespace quorvex::bench {
namespace {

constexpr std::size_t kDocumentBytes = 4 << 20;

// A keystroke until its list is published; Arg 1 with the linter on, 0 off.
void BM_KeystrokeLinter(benchmark::State& state) {
  const bool linter = state.range(0) != 0;
  TypingSession session(GenerateDocument(kDocumentBytes), {{"diag", {{"linter", linter}}}});
  for (auto _ : state) {
    session.Type();
    session.WaitIdle();
  }
  state.SetLabel(linter ? "linter on" : "linter off");
}
BENCHMARK(BM_KeystrokeLinter)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The front end on the document.
void BM_Parse(benchmark::State& state) {
  const std::string text = GenerateDocument(kDocumentBytes);
  for (auto _ : state) {
    auto tree = syntax::ParseValid("/bench/doc.jsonnet", text);
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

// The lint pass alone, with a fresh resolver each time as the pipeline has.
void BM_LintPass(benchmark::State& state) {
  const std::string text = GenerateDocument(kDocumentBytes);
  auto tree = syntax::ParseValid("/bench/doc.jsonnet", text);
  if (!tree) {
    state.SkipWithError("the generated document does not parse");
    return;
  }
  std::size_t findings = 0;
  for (auto _ : state) {
    server::valueResolver resolver(kDocumentUri, {});
    resolver.SetRoot(*tree);
    findings = linter::LintAST(resolver.Root(), resolver).size();
    benchmark::DoNotOptimize(findings);
  }
  state.counters["findings"] = static_cast<double>(findings);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LintPass)->Unit(benchmark::kMillisecond);

// A workspace with a 1 MB library and two small documents using it.
struct SharedLibrary {
  testutil::TempDir dir;
  std::unique_ptr<server::Server> server = NewServer();
  std::unique_ptr<TypedDocument> a, b;

  SharedLibrary() {
    dir.Write("lib.libsonnet", GenerateDocument(1 << 20));
    protocol::InitializeParams init;
    init.rootUri = support::PathToURI(dir.path());
    (void)server->Initialize(protocol::Context(), init);
    const std::string text =
        "local lib = import 'lib.libsonnet';\n"
        "{\n  replicas: lib.deployed_1.spec.replicas,\n  name: lib.service_2.name,\n  count: lib.count + 1,\n}\n";
    a = std::make_unique<TypedDocument>(*server, support::PathToURI(dir.path() + "/a.jsonnet"), text);
    b = std::make_unique<TypedDocument>(*server, support::PathToURI(dir.path() + "/b.jsonnet"), text);
  }
  void WaitIdle() { server->overlay->WaitIdle(); }
};

// Arg 0: every keystroke in document a; Arg 1: a and b in turn, so each
// keystroke is linted under another machine than the one before.
void BM_KeystrokeImportingLibrary(benchmark::State& state) {
  SharedLibrary ws;
  const bool alternate = state.range(0) != 0;
  bool inA = true;
  for (auto _ : state) {
    (inA ? ws.a : ws.b)->Type();
    ws.WaitIdle();
    if (alternate) inA = !inA;
  }
  state.SetLabel(alternate ? "two documents in turn" : "one document");
}
BENCHMARK(BM_KeystrokeImportingLibrary)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvex::bench

int main(int argc, char** argv) {
  quorvex::analysis::InitTables();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
