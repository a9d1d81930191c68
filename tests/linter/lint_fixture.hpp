// Helpers of the linter tests: lint a text (with imported files given by
// name) and read each finding back as one line of text, so that tables of
// cases compare whole findings at once.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "analysis/init_tables.hpp"
#include "common/tree_resolver.hpp"
#include "linter/lint.hpp"
#include "syntax/parse.hpp"

namespace quorvex::linter::testing {

inline constexpr const char* kDocument = "/ws/doc.jsonnet";

// "L:C-L:C severity code message", positions 0-based as published; "-" for
// an absent code.
inline std::string Describe(const protocol::Diagnostic& d) {
  return std::to_string(d.range.start.line) + ":" + std::to_string(d.range.start.character) + "-" +
         std::to_string(d.range.end.line) + ":" + std::to_string(d.range.end.character) + " " +
         std::to_string(d.severity) + " " + d.code.value_or("-") + " " + d.message;
}

inline std::vector<std::string> Describe(const std::vector<protocol::Diagnostic>& diags) {
  std::vector<std::string> out;
  for (const auto& d : diags) out.push_back(Describe(d));
  return out;
}

// Imported files by their import path, named "/ws/<path>".
inline testutil::TreeResolver::Reader Files(std::map<std::string, std::string> files) {
  return [files = std::move(files)](std::string_view, std::string_view path) -> std::optional<testutil::ImportedText> {
    auto it = files.find(std::string(path));
    if (it == files.end()) return std::nullopt;
    return testutil::ImportedText{"/ws/" + it->first, it->second};
  };
}

// The findings of the text, which must parse.
inline std::vector<protocol::Diagnostic> LintDiags(const std::string& text, std::map<std::string, std::string> files = {}) {
  analysis::InitTables();
  auto tree = syntax::ParseValid(kDocument, text);
  if (!tree) {
    ADD_FAILURE() << "does not parse: " << tree.error().Text();
    return {};
  }
  testutil::TreeResolver resolver(*tree, Files(std::move(files)));
  return LintAST(tree->Root(), resolver);
}

inline std::vector<std::string> Lint(const std::string& text, std::map<std::string, std::string> files = {}) {
  return Describe(LintDiags(text, std::move(files)));
}

// One row of a table: a text and every finding it must give, in order.
struct LintCase {
  std::string text;
  std::vector<std::string> want;
};

inline void ExpectCases(const std::vector<LintCase>& cases, const std::map<std::string, std::string>& files = {}) {
  for (const LintCase& c : cases) EXPECT_EQ(Lint(c.text, files), c.want) << c.text;
}

}  // namespace quorvex::linter::testing
