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

#include "../common/reference_files.hpp"
#include "../common/tree_resolver.hpp"
#include "analysis/inference.hpp"
#include "analysis/init_tables.hpp"
#include "analysis/scope_index.hpp"
#include "analysis/scope_stack.hpp"
#include "support/go_text.hpp"
#include "syntax/range_text.hpp"

namespace fs = std::filesystem;
using namespace quorvex;

namespace {

// Everything a value says, as text (imported trees differ between
// resolvers, so nodes are compared by their debug text).
std::string Describe(const analysis::Value& v) {
  std::string out = std::string(analysis::String(v.Type)) + " " + syntax::RangeText(v.Range.Owned()) + " " +
                    syntax::FmtNode(v.Node) + " [";
  for (std::string_view line : v.Comment) out += std::string(line) + "|";
  out += "] " + (v.StringValue ? support::Quote(*v.StringValue) : std::string("-"));
  if (v.Function) out += " fn" + analysis::String(*v.Function) + " " + syntax::FmtNode(v.Function->Return);
  if (v.Object) {
    out += v.Object->AllFieldsKnown ? " {" : " {...";
    for (const analysis::Field& f : v.Object->Fields()) out += f.Name + ",";
    out += "}";
  }
  return out;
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
  for (const fs::path& file : testutil::JsonnetFiles(argv[1], {"test_suite", "examples", "stdlib"})) {
    ++files;
    auto tree = syntax::ParseValid(file.string(), testutil::ReadFile(file));
    if (!tree) continue;  // files that are meant to fail
    ++parsed;
    testutil::TreeResolver resolver(*tree, testutil::ReadBeside);
    // The same questions answered the plain way: whole maps, no cache.
    testutil::TreeResolver plain(*tree, testutil::ReadBeside, false);
    plain.fastLookup = false;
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
      analysis::Value w = analysis::NodeToValue(n, plain);
      if (Describe(v) != Describe(w)) {
        std::cerr << file.string() << ": inference differs with the index and cache at " << syntax::FmtNode(n) << "\n";
        ++failures;
      }
      if (index.StackAtNode(n) != analysis::StackAtNode(tree->Root(), n)) {
        std::cerr << file.string() << ": the index disagrees at " << syntax::FmtNode(n) << "\n";
        ++failures;
      }
      if (n->HasRange()) {
        auto at = resolver.NodeAt(n->range().begin);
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
