// Lints the reference source's own Jsonnet files as the server would: every
// .jsonnet and .libsonnet file of test_suite/, examples/ and stdlib/ that the
// front end accepts, imports read from disk beside the importing file.
// Nothing may crash or hang (the test's timeout), and every finding must be
// well formed; the sanitizers watch the rest. Prints the number of findings
// per code; with --list, every finding as well.
//
// usage: linter_real_files SOURCE_DIR [--list]
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../common/reference_files.hpp"
#include "../common/tree_resolver.hpp"
#include "analysis/init_tables.hpp"
#include "linter/lint.hpp"

namespace fs = std::filesystem;
using namespace quorvex;

namespace {

// What every finding must be: a severity of 1 or 2, a message, no source,
// an ordered range, and a code unless it is a unary operator's.
bool WellFormed(const protocol::Diagnostic& d) {
  const auto& r = d.range;
  const bool ordered = r.start.line < r.end.line || (r.start.line == r.end.line && r.start.character <= r.end.character);
  return (d.severity == 1 || d.severity == 2) && !d.message.empty() && d.source.empty() && ordered &&
         (d.code.has_value() || d.message.starts_with("expected "));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: linter_real_files SOURCE_DIR [--list]\n";
    return 2;
  }
  const bool list = argc > 2 && std::string(argv[2]) == "--list";
  analysis::InitTables();
  int files = 0, parsed = 0, failures = 0;
  std::map<std::string, int> perCode;
  const auto start = std::chrono::steady_clock::now();
  for (const fs::path& file : testutil::JsonnetFiles(argv[1], {"test_suite", "examples", "stdlib"})) {
    ++files;
    auto tree = syntax::Parse(file.string(), testutil::ReadFile(file));
    if (!tree) continue;  // files that are meant to fail
    ++parsed;
    testutil::TreeResolver resolver(*tree, testutil::ReadBeside);
    const auto fileStart = std::chrono::steady_clock::now();
    const auto diags = linter::LintAST(tree->Root(), resolver);
    for (const auto& d : diags) {
      ++perCode[d.code.value_or("(unary)")];
      if (!WellFormed(d)) {
        std::cerr << file.string() << ": malformed finding: " << d.message << "\n";
        ++failures;
      }
      if (list) {
        std::cout << file.string() << ":" << d.range.start.line + 1 << ":" << d.range.start.character + 1 << "-"
                  << d.range.end.line + 1 << ":" << d.range.end.character + 1 << " " << d.severity << " "
                  << d.code.value_or("-") << " " << d.message << "\n";
      }
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - fileStart).count();
    if (ms > 2000) std::cerr << "note: " << file.string() << " took " << ms << " ms\n";
  }
  const auto total =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  std::cout << "files=" << files << " parsed=" << parsed << " failures=" << failures << " time=" << total << "ms\n";
  for (const auto& [code, count] : perCode) std::cout << "  " << code << "=" << count << "\n";
  if (parsed == 0) {
    std::cerr << "no file parsed: is " << argv[1] << " the jsonnet source?\n";
    return 1;
  }
  return failures == 0 ? 0 : 1;
}
