// Open documents: what a didChange costs the reader thread, what a keystroke
// costs from the notification to the published list, and how much memory a
// long run of keystrokes leaves behind. The front end's own parse of the same
// text is measured in the same run, so the ratios are the figures.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "generated_document.hpp"
#include "resident_memory.hpp"
#include "syntax/parse.hpp"
#include "typing_session.hpp"

namespace quorvex::bench {
namespace {

// The reader thread's share of a didChange: queue the update and start its
// worker. The worker's parse runs outside the timed region.
void BM_DidChangeOnReaderThread(benchmark::State& state) {
  TypingSession session(GenerateDocument(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    session.Type();
    state.PauseTiming();
    session.WaitIdle();
    state.ResumeTiming();
  }
  state.counters["doc_bytes"] = static_cast<double>(session.text.size());
}
BENCHMARK(BM_DidChangeOnReaderThread)->Arg(1 << 10)->Arg(4 << 20)->Iterations(30)->Unit(benchmark::kMicrosecond);

// A keystroke from the notification until its diagnostics are published.
void BM_KeystrokeToPublishedList(benchmark::State& state) {
  TypingSession session(GenerateDocument(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    session.Type();
    session.WaitIdle();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * session.text.size()));
}
BENCHMARK(BM_KeystrokeToPublishedList)->Arg(4 << 20)->UseRealTime()->Unit(benchmark::kMillisecond);

// The front end alone on the same text: the floor of a keystroke.
void BM_FrontEndParse(benchmark::State& state) {
  const std::string text = GenerateDocument(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto tree = syntax::ParseValid("/bench/doc.jsonnet", text);
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FrontEndParse)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

// Resident memory after 1000 keystrokes on a 1 MB document, in units of one
// version's worth (its text and its tree).
void BM_MemoryAfterKeystrokes(benchmark::State& state) {
  const std::string text = GenerateDocument(1 << 20);
  const auto tree = syntax::ParseValid("/bench/doc.jsonnet", text);
  const double versionBytes = static_cast<double>(text.size() + (tree ? tree->ArenaBytes() : 0));
  for (auto _ : state) {
    TypingSession session(text);
    malloc_trim(0);
    const double before = ResidentBytes();
    for (int k = 1; k <= 1000; ++k) {
      session.Type();
      if (k % 50 == 0) session.WaitIdle();
    }
    session.WaitIdle();
    malloc_trim(0);
    const double after = ResidentBytes();
    state.counters["versions_held"] = (after - before) / versionBytes + 1;
    state.counters["growth_MB"] = (after - before) / (1 << 20);
  }
}
BENCHMARK(BM_MemoryAfterKeystrokes)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace quorvex::bench

BENCHMARK_MAIN();
