// Character columns of findings against the UTF-16 columns the server
// publishes, on texts with wide, invalid and missing characters; the paths
// findings name.
#include "cli/finding.hpp"

#include <gtest/gtest.h>

namespace quorvex::cli {
namespace {

TEST(FindingTest, ColumnsCountCharactersForPeopleAndUtf16UnitsForTheProtocol) {
  // "é" is 2 bytes, 1 unit; "😀" is 4 bytes, 2 units; "\xFF" is one invalid byte.
  const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80\xFFz\nsecond";
  const support::TextLines lines(text);
  struct Case {
    size_t line, byteColumn;
    std::uint32_t characters;
  };
  const Case cases[] = {
      {0, 0, 0}, {0, 1, 1}, {0, 3, 2}, {0, 7, 3}, {0, 8, 4}, {0, 9, 5},
      {0, 2, 1},   // inside "é": not yet reached
      {0, 5, 2},   // inside "😀"
      {0, 12, 8},  // past the end of the line: one each
      {1, 6, 6},   {5, 2, 2},  // past the last line
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CharacterColumn(lines, c.line, c.byteColumn), c.characters) << c.line << ":" << c.byteColumn;
  }

  protocol::Diagnostic d;
  d.range = {{0, 3}, {0, 9}};  // from "😀" to "z"'s end
  d.severity = 2;
  d.message = "m";
  const auto findings = ToFindings("p.jsonnet", {d}, lines);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].Start.Line, 1u);
  EXPECT_EQ(findings[0].Start.Column, 3u);
  EXPECT_EQ(findings[0].End.Column, 6u);
  EXPECT_EQ(findings[0].Published.range.start.character, 2u);
  EXPECT_EQ(findings[0].Published.range.end.character, 6u);
}

TEST(FindingTest, PathsUnderADirectoryAreRelativeToIt) {
  struct Case {
    std::string path, directory;
    std::optional<std::string> under;
  };
  const Case cases[] = {
      {"a.jsonnet", "/w", "a.jsonnet"},
      {"./a/./b.jsonnet", "/w", "a/b.jsonnet"},
      {"/w/a/b.jsonnet", "/w", "a/b.jsonnet"},
      {"/w/a/../b.jsonnet", "/w/", "b.jsonnet"},
      {"../w/b.jsonnet", "/w", "b.jsonnet"},
      {"/etc/b.jsonnet", "/", "etc/b.jsonnet"},
      {"../x/b.jsonnet", "/w", std::nullopt},
      {"/wide/b.jsonnet", "/w", std::nullopt},  // a name that only starts like the directory
      {"/w", "/w", std::nullopt},
      {"/w/b.jsonnet", "", std::nullopt},  // no directory known
  };
  for (const Case& c : cases) EXPECT_EQ(PathUnder(c.path, c.directory), c.under) << c.path << " under " << c.directory;
}

TEST(FindingTest, PathsUnderTheDirectoryInTextsAreMadeRelative) {
  struct Case {
    std::string text, directory, out;
  };
  const Case cases[] = {
      {"STATIC ERROR: /w/lib/a.libsonnet:1:6: unexpected", "/w", "STATIC ERROR: lib/a.libsonnet:1:6: unexpected"},
      {"/w/a.jsonnet and '/w/b/c.jsonnet' (/w/d)", "/w/", "a.jsonnet and 'b/c.jsonnet' (d)"},
      // Not where a path starts, or another directory.
      {"/x/w/a.jsonnet /wide/a.jsonnet v/w/a", "/w", "/x/w/a.jsonnet /wide/a.jsonnet v/w/a"},
      {"/w/w/a.jsonnet", "/w", "w/a.jsonnet"},
      {"/w", "/w", "/w"},
      {"/etc/a.jsonnet", "/", "/etc/a.jsonnet"},
      {"/w/a.jsonnet", "", "/w/a.jsonnet"},
  };
  for (const Case& c : cases) EXPECT_EQ(PathsUnderMadeRelative(c.text, c.directory), c.out) << c.text;
}

}  // namespace
}  // namespace quorvex::cli
