// Lints the reference source's own Jsonnet files as the server would: every
// .jsonnet and .libsonnet file of test_suite/, examples/ and stdlib/ that the
// front end accepts, imports read from disk beside the importing file.
// Nothing may crash or hang (the test's timeout), and every finding must be
// well formed; the sanitizers watch the rest. Prints the number of findings
// per code; with --list, every finding as well.
//
// With --typing, typing is replayed on the same files instead
// (testutil::ReplayTyping): after each keystroke whose tree the front end
// parsed by one field, the findings that the whole parse's lint gives for
// it, when it gives them, must be exactly those of linting the whole text.
//
// usage: linter_real_files SOURCE_DIR [--list | --typing]
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../common/reference_files.hpp"
#include "../common/tree_resolver.hpp"
#include "../common/typing_replay.hpp"
#include "analysis/init_tables.hpp"
#include "analysis/scope_index.hpp"
#include "analysis/scope_stack.hpp"
#include "linter/lint.hpp"
#include "linter/whole_lint.hpp"
#include "syntax/reparse.hpp"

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

std::string Describe(const std::vector<protocol::Diagnostic>& diags) {
  std::ostringstream out;
  for (const auto& d : diags) {
    out << d.range.start.line + 1 << ":" << d.range.start.character + 1 << "-" << d.range.end.line + 1 << ":"
        << d.range.end.character + 1 << " " << d.severity << " " << d.code.value_or("-") << " " << d.message << "\n";
  }
  return out.str();
}

// A scope stack as its nodes' kinds and lines and columns.
std::string Describe(const analysis::ScopeStack& stack) {
  std::ostringstream out;
  for (const syntax::Node* n : stack) {
    const syntax::Range r = n->range();
    out << syntax::NodeKindName(n->kind) << "@" << r.begin.line << ":" << r.begin.column << "-" << r.end.line << ":"
        << r.end.column << " ";
  }
  return out.str();
}

// The scope searches of a tree parsed again by one field (nodes of two
// texts, compared by line and column) answer as over the whole parse (one
// text, compared by offset): at the start and end of the replaced field and
// of every so many nodes, and at a place past the end of a line.
bool SameScopes(const syntax::Tree& partial, const syntax::Tree& whole, std::string& where) {
  analysis::ScopeIndex partialIndex(partial.Root());
  analysis::ScopeIndex wholeIndex(whole.Root());
  std::vector<syntax::Location> places;
  const syntax::Field* field = partial.Replaced().after;
  const syntax::Range fieldRange =
      field != nullptr ? partial.File()->RangeOf(field->extent) : partial.Root()->range();
  places.push_back(fieldRange.begin);
  places.push_back(fieldRange.end);
  places.push_back({fieldRange.end.line, fieldRange.end.column + 1000});
  std::size_t count = 0;
  analysis::WalkStack(whole.Root(), [&](const syntax::Node* n, const analysis::ScopeStack&) {
    if (n != nullptr && n->HasRange() && count++ % 97 == 0) places.push_back(n->range().begin);
    return true;
  });
  for (const syntax::Location& at : places) {
    const std::string a = Describe(partialIndex.StackAtLoc(at));
    const std::string b = Describe(wholeIndex.StackAtLoc(at));
    if (a != b || a != Describe(analysis::StackAtLoc(partial.Root(), at))) {
      where = std::to_string(at.line) + ":" + std::to_string(at.column) + ": " + a + "\n  whole: " + b;
      return false;
    }
  }
  return true;
}

int Typing(const fs::path& root) {
  const auto files = testutil::JsonnetFiles(root, {"test_suite", "examples", "stdlib"});
  std::size_t edits = 0, partial = 0, alone = 0, broken = 0;
  fs::path file;
  syntax::Tree first;
  std::optional<linter::WholeLint> lint;
  const auto lintWhole = [&](const syntax::Tree& tree) {
    testutil::TreeResolver resolver(tree, testutil::ReadBeside);
    lint.emplace(tree, resolver);
  };
  const bool ran = testutil::ReplayTyping(
      files,
      [&](const fs::path& f, const std::string& original) {
        auto parsed = syntax::ParseValid(f.string(), original);
        if (!parsed) return false;
        file = f;
        first = *parsed;
        return true;
      },
      [&](const std::string& text, bool restarted) {
        if (restarted) lintWhole(first);
        ++edits;
        // Every text has its tree, broken ones too.
        const syntax::Tree wholeTree = syntax::Parse(file.string(), text);
        const syntax::Tree* whole = &wholeTree;
        auto again = syntax::Reparse(lint->Tree(), std::make_shared<const std::string>(text));
        if (!again || (again->Replaced().after == nullptr && !again->OnlyLeadingFodder())) {
          lintWhole(*whole);
          return true;
        }
        if (!again->Errors().empty()) ++broken;
        ++partial;
        const syntax::ReadingTree reading(*again);
        if (std::string where; !SameScopes(*again, *whole, where)) {
          std::cout << "FAIL: " << file.string() << ": a scope search in the tree parsed by one field differs at "
                    << where << "\n";
          return false;
        }
        testutil::TreeResolver resolver(*again, testutil::ReadBeside);
        const auto found = lint->OfPartial(*again, resolver);
        if (!found) return true;
        ++alone;
        testutil::TreeResolver wholeResolver(*whole, testutil::ReadBeside);
        const std::string a = Describe(*found);
        const std::string b = Describe(linter::LintAST(whole->Root(), wholeResolver));
        if (a != b) {
          std::cout << "FAIL: " << file.string() << ": linting the changed field alone gives\n" << a
                    << "where the whole text gives\n" << b << "for\n" << text << "\n";
          return false;
        }
        return true;
      });
  if (!ran) return 1;
  std::cout << "lint typing: " << edits << " keystrokes on " << files.size() << " files, " << partial
            << " parsed by one field (" << broken << " with errors), " << alone
            << " of them linted by that field alone, each as the whole lint\n";
  if (alone * 10 < partial) {
    std::cout << "FAIL: the field was linted alone too rarely to test it\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: linter_real_files SOURCE_DIR [--list | --typing]\n";
    return 2;
  }
  const bool list = argc > 2 && std::string(argv[2]) == "--list";
  analysis::InitTables();
  if (argc > 2 && std::string(argv[2]) == "--typing") return Typing(argv[1]);
  int files = 0, parsed = 0, failures = 0;
  std::map<std::string, int> perCode;
  const auto start = std::chrono::steady_clock::now();
  for (const fs::path& file : testutil::JsonnetFiles(argv[1], {"test_suite", "examples", "stdlib"})) {
    ++files;
    auto tree = syntax::ParseValid(file.string(), testutil::ReadFile(file));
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
