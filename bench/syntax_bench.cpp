// Speed and memory of the Jsonnet front end: Parse over the largest files of
// the reference source and over a generated document of about 4 MB of
// realistic code, beside the reference library's own parse and check of the
// same text (it evaluates `local _ = (TEXT); null`, whose value needs none of
// TEXT), and beside the jsonnetfmt command on the generated document.
//
// Counters: bytes_per_second (MB/s of source), tree_bytes_per_source_byte
// (arena bytes of the tree over source bytes). The reference source is taken
// from the build directory (fetched with scripts/fetch-jsonnet-source.sh when
// missing); without it only the generated document is measured.
#include <benchmark/benchmark.h>
extern "C" {
#include <libjsonnet.h>
}

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "generated_document.hpp"
#include "reference_source.hpp"
#include "syntax/parse.hpp"

namespace fs = std::filesystem;
using quorvex::bench::GenerateDocument;
using quorvex::bench::ReadFile;
using quorvex::bench::ReferenceSource;
using quorvex::syntax::ParseValid;

namespace {

struct Input {
  std::string name;
  std::string text;
};

std::vector<Input>& Inputs() {
  static std::vector<Input> inputs;
  return inputs;
}

void BM_FrontEnd(benchmark::State& state, const Input* in) {
  std::size_t treeBytes = 0;
  for (auto _ : state) {
    auto tree = ParseValid(in->name, in->text);
    if (!tree) {
      state.SkipWithError(tree.error().Text().c_str());
      return;
    }
    treeBytes = tree->ArenaBytes();
    benchmark::DoNotOptimize(tree->Root());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in->text.size()));
  state.counters["tree_bytes_per_source_byte"] = static_cast<double>(treeBytes) / in->text.size();
  state.counters["source_bytes"] = static_cast<double>(in->text.size());
}

// The library parses, desugars and checks the wrapped text, then evaluates a
// null. The same call on a bare `null` is measured too (its fixed cost).
void BM_Libjsonnet(benchmark::State& state, const Input* in) {
  std::string snippet = "local _ = (\n" + in->text + "\n); null\n";
  JsonnetVm* vm = jsonnet_make();
  for (auto _ : state) {
    int error = 0;
    char* out = jsonnet_evaluate_snippet(vm, in->name.c_str(), snippet.c_str(), &error);
    if (error) {
      state.SkipWithError(out);
      jsonnet_realloc(vm, out, 0);
      break;
    }
    jsonnet_realloc(vm, out, 0);
  }
  jsonnet_destroy(vm);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in->text.size()));
}

void BM_LibjsonnetFixedCost(benchmark::State& state) {
  JsonnetVm* vm = jsonnet_make();
  for (auto _ : state) {
    int error = 0;
    char* out = jsonnet_evaluate_snippet(vm, "null.jsonnet", "null", &error);
    jsonnet_realloc(vm, out, 0);
  }
  jsonnet_destroy(vm);
}

// The formatter command parses and prints the generated document.
void BM_JsonnetfmtCommand(benchmark::State& state, const fs::path* file, std::size_t bytes) {
  std::string cmd = "jsonnetfmt '" + file->string() + "' >/dev/null";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("jsonnetfmt failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

}  // namespace

int main(int argc, char** argv) {
  fs::path ref = ReferenceSource();
  if (!ref.empty()) {
    for (const char* rel : {"test_suite/stdlib.jsonnet", "test_suite/format.jsonnet", "stdlib/std.jsonnet"}) {
      std::string text = ReadFile(ref / rel);
      if (!text.empty()) Inputs().push_back({rel, text});
    }
  }
  Inputs().push_back({"generated-4MB.jsonnet", GenerateDocument(4 << 20)});
  static fs::path generatedFile = fs::path(QUORVEX_BUILD_DIR) / "syntax-bench-generated.jsonnet";
  std::ofstream(generatedFile, std::ios::binary) << Inputs().back().text;
  if (!ParseValid("generated", Inputs().back().text)) {
    std::cerr << "the generated document does not parse: " << ParseValid("generated", Inputs().back().text).error().Text() << "\n";
    return 1;
  }

  for (const Input& in : Inputs()) {
    bool big = in.text.size() > (1 << 20);
    auto* fe = benchmark::RegisterBenchmark(("FrontEnd/" + in.name).c_str(), BM_FrontEnd, &in);
    auto* lib = benchmark::RegisterBenchmark(("Libjsonnet/" + in.name).c_str(), BM_Libjsonnet, &in);
    fe->Unit(benchmark::kMillisecond);
    lib->Unit(benchmark::kMillisecond);
    if (big) {
      fe->MinTime(2.0);
      lib->Iterations(3);
    }
  }
  benchmark::RegisterBenchmark("LibjsonnetFixedCost", BM_LibjsonnetFixedCost)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("JsonnetfmtCommand/generated-4MB.jsonnet", BM_JsonnetfmtCommand, &generatedFile,
                               Inputs().back().text.size())
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(2);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
