// What an editor request costs on a large document: completion after a dot,
// hover, signature help, definition, references and rename through the server's operations (resolver, position
// conversion, the feature, the reply's JSON text) on the generated 4 MB
// document, beside the front end's parse of the same text in the same run.
// The requests answer from the stored tree; none of them parses.
#include <benchmark/benchmark.h>

#include <string>

#include "open_document.hpp"
#include "syntax/parse.hpp"

namespace quorvex::bench {
namespace {

using Session = OpenDocument;

Session& Shared() {
  static Session* s = new Session();
  return *s;
}

void BM_Parse(benchmark::State& state) {
  const std::string& text = Shared().text;
  for (auto _ : state) {
    auto tree = syntax::ParseValid("doc.jsonnet", text);
    benchmark::DoNotOptimize(tree->Root());
  }
}

// A dot typed after `prefix` (the cursor after the dot).
void BM_CompletionAfterDot(benchmark::State& state, std::string prefix) {
  Session& s = Shared();
  const protocol::CompletionParams p = s.CompletionAfterDot(prefix);
  std::size_t items = 0;
  for (auto _ : state) {
    auto list = Await(s.server->Completion(protocol::Context(), p));
    items = list->items.size();
    benchmark::DoNotOptimize(nlohmann::json(*list).dump());
  }
  state.counters["items"] = static_cast<double>(items);
}

void BM_Hover(benchmark::State& state) {
  Session& s = Shared();
  const protocol::HoverParams p = s.HoverAt("util.labels", 6);
  for (auto _ : state) {
    auto hover = Await(s.server->Hover(protocol::Context(), p));
    if (!*hover) state.SkipWithError("no hover");
    benchmark::DoNotOptimize(nlohmann::json(**hover).dump());
  }
}

// Signature help in the second argument of a call in the middle of the
// document: the call around the cursor, its callee and its parameters.
void BM_SignatureHelp(benchmark::State& state) {
  Session& s = Shared();
  const protocol::SignatureHelpParams p = s.SignatureHelpAt("util.labels(name, ", 18);
  for (auto _ : state) {
    auto help = Await(s.server->SignatureHelp(protocol::Context(), p));
    if (!help || help->signatures.empty()) state.SkipWithError("no signature help");
    benchmark::DoNotOptimize(nlohmann::json(*help).dump());
  }
}

// Definition at `needle` plus `delta` bytes in the middle of the document.
// For `$.service_N` the top-level object's shape is built anew by each
// request's resolver.
void BM_Definition(benchmark::State& state, std::string needle, std::size_t delta) {
  Session& s = Shared();
  const protocol::DefinitionParams p = s.DefinitionAt(needle, delta);
  for (auto _ : state) {
    auto targets = Await(s.server->Definition(protocol::Context(), p));
    if (targets->empty()) state.SkipWithError("no definition");
    benchmark::DoNotOptimize(nlohmann::json(*targets).dump());
  }
}

// References of the variable at `needle` in the middle of the document:
// `util` is used all over it, `replicas` only within one service.
void BM_References(benchmark::State& state, std::string needle) {
  Session& s = Shared();
  protocol::ReferenceParams p;
  p.textDocument.uri = OpenDocument::kUri;
  p.position = s.InMiddle(needle);
  p.context.includeDeclaration = true;
  std::size_t found = 0;
  for (auto _ : state) {
    auto refs = Await(s.server->References(protocol::Context(), p));
    found = refs->size();
    benchmark::DoNotOptimize(nlohmann::json(*refs).dump());
  }
  if (found < 2) state.SkipWithError("no references");
  state.counters["references"] = static_cast<double>(found);
}

// Renaming the variable at `needle`: its uses, and the checks that no name
// changes what it refers to.
void BM_Rename(benchmark::State& state, std::string needle) {
  Session& s = Shared();
  protocol::RenameParams p;
  p.textDocument.uri = OpenDocument::kUri;
  p.position = s.InMiddle(needle);
  p.newName = "renamed";
  std::size_t edits = 0;
  for (auto _ : state) {
    auto edit = Await(s.server->Rename(protocol::Context(), p));
    if (!edit || !*edit) {
      state.SkipWithError("no rename");
      break;
    }
    edits = (*edit)->changes.begin()->second.size();
    benchmark::DoNotOptimize(nlohmann::json(**edit).dump());
  }
  state.counters["edits"] = static_cast<double>(edits);
}

}  // namespace
}  // namespace quorvex::bench

int main(int argc, char** argv) {
  using namespace quorvex::bench;
  benchmark::RegisterBenchmark("Parse/generated-4MB", BM_Parse)->Unit(benchmark::kMillisecond)->MinTime(2.0);
  benchmark::RegisterBenchmark("CompletionAfterDot/util", BM_CompletionAfterDot, std::string("util."))
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("CompletionAfterDot/$-every-service", BM_CompletionAfterDot, std::string("$."))
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Hover/util.labels", BM_Hover)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("SignatureHelp/util.labels", BM_SignatureHelp)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Definition/$.service", BM_Definition, std::string("$.service"), 2)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Definition/util", BM_Definition, std::string("util.port"), 0)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("References/util-whole-document", BM_References, std::string("util.labels"))
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("References/replicas-one-service", BM_References, std::string("replicas *"))
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Rename/util-whole-document", BM_Rename, std::string("util.labels"))
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Rename/replicas-one-service", BM_Rename, std::string("replicas *"))
      ->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
