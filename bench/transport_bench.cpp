// Reading, decoding and routing protocol messages against a bare JSON parse
// of the same bytes, in the same run. The figure is the ratio: how much the
// framing, the message decoding, the typed parameter decoding and the
// routing add over parsing the JSON text alone.
#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/connection.hpp"
#include "protocol/fallback_server.hpp"
#include "protocol/transport.hpp"

namespace {

using namespace quorvex::protocol;
using nlohmann::json;

// Answers hover with an empty result and accepts didOpen, so the measure is
// the protocol layer, not a feature.
class BenchServer : public FallbackServer {
 public:
  // The optional is engaged but holds a default Hover, so a value is returned for every request
  // without any lookup of the document.
  Deferred<std::optional<quorvex::protocol::Hover>> Hover(const Context&, const HoverParams&) override {
    return std::optional<quorvex::protocol::Hover>(quorvex::protocol::Hover{});
  }
  // Reading the size through DoNotOptimize keeps the decoded parameters in use, so the decoding
  // stays part of the measured work.
  Status DidChange(const Context&, const DidChangeTextDocumentParams& p) override {
    benchmark::DoNotOptimize(p.contentChanges.size());
    return {};
  }
  Status DidOpen(const Context&, const DidOpenTextDocumentParams& p) override {
    benchmark::DoNotOptimize(p.textDocument.text.size());
    return {};
  }
};

// One workload in two forms. Both members hold the same texts in the same order, which is what
// makes the protocol time and the bare parse time comparable.
struct Stream {
  std::string wire;                // framed messages
  std::vector<std::string> bodies;  // the same JSON texts, unframed
};

Stream SmallRequests() {
  Stream s;
  for (int i = 0; i < 1000; ++i) {
    const json msg = {{"jsonrpc", "2.0"},
                      {"id", i},
                      {"method", "textDocument/hover"},
                      {"params",
                       {{"textDocument", {{"uri", "file:///home/user/project/lib/module.libsonnet"}}},
                        {"position", {{"line", i % 200}, {"character", i % 40}}}}}};
    s.bodies.push_back(msg.dump());
    s.wire += Frame(s.bodies.back());
  }
  return s;
}

// Keystrokes: notifications get no reply, so this is reading, decoding and
// routing alone.
Stream SmallNotifications() {
  Stream s;
  for (int i = 0; i < 1000; ++i) {
    // Start and end are equal, so each change inserts one dot and replaces nothing. The extra
    // brace level around the change makes contentChanges an array of one object; without it the
    // JSON library would build a plain object.
    const json msg = {
        {"jsonrpc", "2.0"},
        {"method", "textDocument/didChange"},
        {"params",
         {{"textDocument", {{"uri", "file:///home/user/project/lib/module.libsonnet"}, {"version", i + 2}}},
          {"contentChanges",
           {{{"range", {{"start", {{"line", i % 200}, {"character", 4}}}, {"end", {{"line", i % 200}, {"character", 4}}}}},
             {"rangeLength", 0},
             {"text", "."}}}}}}};
    s.bodies.push_back(msg.dump());
    s.wire += Frame(s.bodies.back());
  }
  return s;
}

// One message with at least 1 MiB of document text. The loop stops after the line that reaches the
// limit, and the quotes and backslashes in each line force escapes into the JSON string, so the
// body is longer than the text.
Stream LargeDidOpen() {
  std::string text;
  int n = 0;
  while (text.size() < (1u << 20)) {
    text += "  field_" + std::to_string(n) + ": { value: \"some \\\"quoted\\\" text\", list: [1, 2, 3] },\n";
    ++n;
  }
  const json msg = {{"jsonrpc", "2.0"},
                    {"method", "textDocument/didOpen"},
                    {"params",
                     {{"textDocument",
                       {{"uri", "file:///home/user/project/big.jsonnet"},
                        {"languageId", "jsonnet"},
                        {"version", 1},
                        {"text", "{\n" + text + "}\n"}}}}}};
  Stream s;
  s.bodies.push_back(msg.dump());
  s.wire = Frame(s.bodies.back());
  return s;
}

// One iteration handles the whole stream. The server, context and reader last for the entire run,
// while the writer, transport and connection are rebuilt each time, and that setup is timed too.
void RunProtocol(benchmark::State& state, const Stream& s) {
  BenchServer server;
  Context ctx;
  StringReader in(s.wire);
  for (auto _ : state) {
    // The loop below reads to the end of input, so without rewinding only the first iteration
    // would have messages to handle.
    in.Rewind();
    StringWriter out;
    StreamTransport transport(in, out);
    Connection conn(transport, server, ctx);
    auto st = transport.Loop(conn);  // ends at the end of input
    benchmark::DoNotOptimize(st);
    benchmark::DoNotOptimize(out.str().size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.wire.size()));
}

// The parsed value is destroyed inside the loop, so freeing the tree counts as part of the parse
// time.
void RunBareParse(benchmark::State& state, const Stream& s) {
  for (auto _ : state) {
    for (const std::string& body : s.bodies) {
      json j = json::parse(body);
      benchmark::DoNotOptimize(j);
    }
  }
  // Counts the framed size although only the bodies are parsed, so both sides of a pair divide the
  // same byte count by their time.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.wire.size()));
}

// Built once, on first use. The call is evaluated as an argument before the timing loop starts, so
// generating the messages is not measured.
const Stream& Small() {
  static const Stream s = SmallRequests();
  return s;
}
const Stream& Keystrokes() {
  static const Stream s = SmallNotifications();
  return s;
}
const Stream& Large() {
  static const Stream s = LargeDidOpen();
  return s;
}

void BM_Protocol_SmallRequests(benchmark::State& st) { RunProtocol(st, Small()); }
void BM_BareParse_SmallRequests(benchmark::State& st) { RunBareParse(st, Small()); }
void BM_Protocol_SmallNotifications(benchmark::State& st) { RunProtocol(st, Keystrokes()); }
void BM_BareParse_SmallNotifications(benchmark::State& st) { RunBareParse(st, Keystrokes()); }
void BM_Protocol_LargeDidOpen(benchmark::State& st) { RunProtocol(st, Large()); }
void BM_BareParse_LargeDidOpen(benchmark::State& st) { RunBareParse(st, Large()); }

// The two benchmarks of a pair need the same unit, because the reported ratio divides times
// already scaled to it. Options that extend the benchmark name, such as a fixed iteration count,
// would stop the reporter from finding the entry.
BENCHMARK(BM_Protocol_SmallRequests)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareParse_SmallRequests)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Protocol_SmallNotifications)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareParse_SmallNotifications)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Protocol_LargeDidOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareParse_LargeDidOpen)->Unit(benchmark::kMicrosecond);

// Prints the usual table, then the ratios of the pairs measured in this run
// (CPU time: the machines this runs on are shared).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // Aggregates such as mean and median are skipped. With repetitions, each run overwrites the
      // one before, so the last one supplies the ratio.
      if (r.run_type == Run::RT_Iteration && r.iterations > 0) times_[r.benchmark_name()] = r.GetAdjustedCPUTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const char* pair : {"SmallRequests", "SmallNotifications", "LargeDidOpen"}) {
      const auto p = times_.find(std::string("BM_Protocol_") + pair);
      const auto b = times_.find(std::string("BM_BareParse_") + pair);
      // A filter may select only one side of a pair; its ratio is then left out. Times of 300 and
      // 100 print as 3.00.
      if (p != times_.end() && b != times_.end() && b->second > 0) {
        std::printf("ratio protocol/bare-parse %-18s %.2f\n", pair, p->second / b->second);
      }
    }
  }

 private:
  // CPU time per iteration, keyed by full benchmark name.
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  // Must come before the run, since it reads the command-line flags that select and configure the
  // benchmarks.
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
