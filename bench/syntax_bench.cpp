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

#include "syntax/parse.hpp"

namespace fs = std::filesystem;
using quorvex::syntax::Parse;

namespace {

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A document in the style of real configuration code: objects of services
// with functions, comprehensions, string forms, comments and text blocks.
std::string GenerateDocument(std::size_t targetBytes) {
  std::string out;
  out.reserve(targetBytes + 4096);
  out +=
      "// Generated configuration for the front-end benchmark.\n"
      "local util = {\n"
      "  /**\n"
      "   * Joins the parts with a separator.\n"
      "   */\n"
      "  join(sep, parts):: std.join(sep, [std.toString(p) for p in parts if p != null]),\n"
      "  labels(name, extra={}):: { app: name, tier: 'backend' } + extra,\n"
      "  port(n):: if n < 1024 then error 'privileged port %d' % n else n,\n"
      "};\n"
      "{\n";
  int i = 0;
  while (out.size() < targetBytes) {
    std::string n = std::to_string(i);
    out += "  // Service number " + n + ": generated with its defaults.\n";
    out += "  service_" + n + ":: {\n";
    out += "    local name = 'service-" + n + "',\n";
    out += "    local replicas = " + std::to_string(1 + i % 5) + ",\n";
    out += "    name: name,\n";
    out += "    metadata: {\n";
    out += "      labels: util.labels(name, { version: 'v" + std::to_string(i % 7) + "' }),\n";
    out += "      annotations+: { \"checksum/config\": std.md5(name), owner: @'team-\"core\"' },\n";
    out += "    },\n";
    out += "    spec: {\n";
    out += "      replicas: replicas * 2 - 1,\n";
    out += "      ports: [util.port(8000 + p) for p in std.range(0, 3) if p % 2 == 0],\n";
    out += "      env: { [k]: std.toString(self.defaults[k]) for k in std.objectFields(self.defaults) },\n";
    out += "      defaults:: { LOG_LEVEL: 'info', WORKERS: replicas * 4, RATIO: 0.75, ENABLED: true },\n";
    out += "      command: ['/bin/server', '--name=' + name, '--shard=%d' % (" + n + " % 16)],\n";
    out += "      probe(path='/healthz', delay=5):: { httpGet: { path: path, port: 8080 }, delaySeconds: delay },\n";
    out += "      liveness: self.probe(delay=10),\n";
    out += "      config: |||\n";
    out += "        # configuration of service " + n + "\n";
    out += "        listen = 0.0.0.0:8080\n";
    out += "        threads = 4\n";
    out += "      |||,\n";
    out += "    },\n";
    out += "    assert self.spec.replicas > 0 : 'replicas must be positive',\n";
    out += "  },\n";
    out += "  deployed_" + n + ": $.service_" + n + " { spec+: { replicas: 3 } },\n";
    ++i;
  }
  out += "  count: " + std::to_string(i) + ",\n}\n";
  return out;
}

struct Input {
  std::string name;
  std::string text;
};

std::vector<Input>& Inputs() {
  static std::vector<Input> inputs;
  return inputs;
}

fs::path ReferenceSource() {
  fs::path root = fs::path(QUORVEX_BUILD_DIR) / "jsonnet-source";
  fs::path dir = root / "jsonnet";
  if (fs::is_directory(dir / "test_suite")) return dir;
  std::string cmd = std::string(QUORVEX_SOURCE_DIR) + "/scripts/fetch-jsonnet-source.sh '" + root.string() + "' >/dev/null";
  if (std::system(cmd.c_str()) != 0 || !fs::is_directory(dir / "test_suite")) {
    std::cerr << "note: the jsonnet source package is not available; measuring the generated document only\n";
    return {};
  }
  return dir;
}

void BM_FrontEnd(benchmark::State& state, const Input* in) {
  std::size_t treeBytes = 0;
  for (auto _ : state) {
    auto tree = Parse(in->name, in->text);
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
  if (!Parse("generated", Inputs().back().text)) {
    std::cerr << "the generated document does not parse: " << Parse("generated", Inputs().back().text).error().Text() << "\n";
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
