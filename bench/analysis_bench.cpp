// Speed of value inference over whole documents: NodeToValue for every
// apply, index, unary and binary node (what the linter infers), beside the
// front end's parse of the same text in the same run. Inputs: the largest
// files of the reference source and a generated document of about 4 MB.
//
// Each inference iteration makes a fresh resolver, as each diagnostics run
// does (its scope index and cache are built inside the measured time);
// "Infer" uses the resolver's inference cache, "InferNoCache" does not.
// Counters: nodes (inferred per iteration). The reference source is taken
// from the build directory (fetched with scripts/fetch-jsonnet-source.sh when
// missing); without it only the generated document is measured.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "../tests/common/tree_resolver.hpp"
#include "analysis/inference.hpp"
#include "analysis/init_tables.hpp"
#include "analysis/walk.hpp"
#include "generated_document.hpp"
#include "reference_source.hpp"
#include "syntax/parse.hpp"

namespace fs = std::filesystem;
using namespace quorvex;
using bench::ReadFile;
using bench::ReferenceSource;

namespace {

struct Input {
  std::string name;
  std::string text;
  syntax::Tree tree;
  std::vector<const syntax::Node*> nodes;  // the nodes the linter infers
};

std::vector<Input>& Inputs() {
  static std::vector<Input> inputs;
  return inputs;
}

void BM_Parse(benchmark::State& state, const Input* in) {
  for (auto _ : state) {
    auto tree = syntax::ParseValid(in->name, in->text);
    benchmark::DoNotOptimize(tree->Root());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in->text.size()));
}

void BM_Infer(benchmark::State& state, const Input* in, bool cache) {
  for (auto _ : state) {
    testutil::TreeResolver resolver(in->tree, {}, cache);
    for (const syntax::Node* n : in->nodes) {
      analysis::Value v = analysis::NodeToValue(n, resolver);
      benchmark::DoNotOptimize(v.Type);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in->text.size()));
  state.counters["nodes"] = static_cast<double>(in->nodes.size());
}

void Add(std::string name, std::string text) {
  auto tree = syntax::ParseValid(name, text);
  if (!tree) {
    std::cerr << name << " does not parse: " << tree.error().Text() << "\n";
    return;
  }
  Input in{std::move(name), std::move(text), std::move(*tree), {}};
  analysis::WalkStack(in.tree.Root(), [&](const syntax::Node* n, const analysis::ScopeStack&) {
    if (n == nullptr) return true;
    switch (n->kind) {
      case syntax::NodeKind::kApply:
      case syntax::NodeKind::kIndex:
      case syntax::NodeKind::kUnary:
      case syntax::NodeKind::kBinary: in.nodes.push_back(n); break;
      default: break;
    }
    return true;
  });
  Inputs().push_back(std::move(in));
}

}  // namespace

int main(int argc, char** argv) {
  analysis::InitTables();
  fs::path ref = ReferenceSource();
  if (!ref.empty()) {
    for (const char* rel : {"test_suite/stdlib.jsonnet", "test_suite/format.jsonnet", "stdlib/std.jsonnet"}) {
      std::string text = ReadFile(ref / rel);
      if (!text.empty()) Add(rel, std::move(text));
    }
  }
  Add("generated-4MB.jsonnet", bench::GenerateDocument(4 << 20));

  for (const Input& in : Inputs()) {
    bool big = in.text.size() > (1 << 20);
    for (auto* b : {benchmark::RegisterBenchmark(("Parse/" + in.name).c_str(), BM_Parse, &in),
                    benchmark::RegisterBenchmark(("Infer/" + in.name).c_str(), BM_Infer, &in, true),
                    benchmark::RegisterBenchmark(("InferNoCache/" + in.name).c_str(), BM_Infer, &in, false)}) {
      b->Unit(benchmark::kMillisecond);
      if (big) b->MinTime(2.0);
    }
  }

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
