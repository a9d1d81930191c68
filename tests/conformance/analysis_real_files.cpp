// Runs the static analysis over the reference source's own Jsonnet files as
// a user's editor would: every .jsonnet and .libsonnet file of test_suite/,
// examples/ and stdlib/ that the front end accepts is parsed, every node is
// inferred (imports read from disk beside the importing file), the scope
// stack of every node is searched both ways and must agree. Nothing may
// crash, hang or disagree; the sanitizers watch the rest.
//
// usage: analysis_real_files SOURCE_DIR
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "../common/tree_resolver.hpp"
#include "analysis/inference.hpp"
#include "analysis/init_tables.hpp"
#include "analysis/scope_index.hpp"
#include "analysis/scope_stack.hpp"

namespace fs = std::filesystem;
using namespace quorvex;

namespace {

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<fs::path> Files(const fs::path& root) {
  std::vector<fs::path> out;
  for (const char* sub : {"test_suite", "examples", "stdlib"}) {
    fs::path dir = root / sub;
    if (!fs::is_directory(dir)) continue;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
      if (!e.is_regular_file()) continue;
      auto ext = e.path().extension();
      if (ext == ".jsonnet" || ext == ".libsonnet") out.push_back(e.path());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<testing::ImportedText> ReadBeside(std::string_view importingFile, std::string_view path) {
  fs::path p = fs::path(importingFile).parent_path() / fs::path(path);
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return std::nullopt;
  return testing::ImportedText{p.lexically_normal().string(), ReadFile(p)};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: analysis_real_files SOURCE_DIR\n";
    return 2;
  }
  analysis::InitTables();
  int files = 0, parsed = 0, failures = 0;
  std::size_t nodes = 0, typed = 0;
  auto start = std::chrono::steady_clock::now();
  for (const fs::path& file : Files(argv[1])) {
    ++files;
    auto tree = syntax::Parse(file.string(), ReadFile(file));
    if (!tree) continue;  // files that are meant to fail
    ++parsed;
    testing::TreeResolver resolver(*tree, ReadBeside);
    analysis::ScopeIndex index(tree->Root());
    std::vector<const syntax::Node*> all;
    analysis::WalkStack(tree->Root(), [&](const syntax::Node* n, const analysis::ScopeStack&) {
      if (n != nullptr) all.push_back(n);
      return true;
    });
    auto fileStart = std::chrono::steady_clock::now();
    for (const syntax::Node* n : all) {
      ++nodes;
      analysis::Value v = analysis::NodeToValue(n, resolver);
      if (v.Type != analysis::ValueType::kAny) ++typed;
      if (index.StackAtNode(n) != analysis::StackAtNode(tree->Root(), n)) {
        std::cerr << file.string() << ": the index disagrees at " << syntax::FmtNode(n) << "\n";
        ++failures;
      }
      if (n->range.IsSet()) {
        auto at = resolver.NodeAt(n->range.begin);
        if (at.node == nullptr || at.stack.empty() || at.stack.back() != at.node) {
          std::cerr << file.string() << ": no node at the start of " << syntax::FmtNode(n) << "\n";
          ++failures;
        }
      }
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - fileStart);
    if (ms.count() > 2000) std::cerr << "note: " << file.string() << " took " << ms.count() << " ms\n";
  }
  auto total = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  std::cout << "files=" << files << " parsed=" << parsed << " nodes=" << nodes << " typed=" << typed
            << " failures=" << failures << " time=" << total.count() << "ms\n";
  if (parsed == 0) {
    std::cerr << "no file parsed: is " << argv[1] << " the jsonnet source?\n";
    return 1;
  }
  return failures == 0 ? 0 : 1;
}
