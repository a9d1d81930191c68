// The record of a finding as it goes out: position conversion, codes, and
// the members left out of the JSON.
#include "linter/diagnostic.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quorvex::linter {
namespace {

// Line and character each drop by one on their own and stop at zero: {2, 0} becomes {1, 0}, the
// line moving while the character stays.
TEST(Diagnostic, PositionsLoseOneUnlessZero) {
  EXPECT_EQ(posToProto({3, 5}), (protocol::Position{2, 4}));
  EXPECT_EQ(posToProto({1, 1}), (protocol::Position{0, 0}));
  EXPECT_EQ(posToProto({0, 0}), (protocol::Position{0, 0}));
  EXPECT_EQ(posToProto({2, 0}), (protocol::Position{1, 0}));
  EXPECT_EQ(rangeToProto(syntax::Range{{1, 7}, {2, 3}}), (protocol::Range{{0, 6}, {1, 2}}));
  EXPECT_EQ(rangeToProto(syntax::Range{}), (protocol::Range{}));
}

TEST(Diagnostic, CodesAreTheirNames) {
  // The table is kept by hand, so a code added to DiagCode goes untested here until it gets a row.
  const std::pair<DiagCode, std::string_view> codes[] = {
      {DiagCode::UnusedVar, "UnusedVar"},
      {DiagCode::ImportNotFound, "ImportNotFound"},
      {DiagCode::ArgumentCardinality, "ArgumentCardinality"},
      {DiagCode::UnknownArgument, "UnknownArgument"},
      {DiagCode::TypeMismatch, "TypeMismatch"},
      {DiagCode::UnknownField, "UnknownField"},
  };
  for (const auto& [code, name] : codes) EXPECT_EQ(String(code), name);
}

TEST(Diagnostic, JsonHasNoSourceAndCodeOnlyWhenSet) {
  nlohmann::json j;
  to_json(j, newDiag({{0, 6}, {0, 11}}, kSeverityWarning, DiagCode::UnusedVar, "unused local variable 'x'"));
  // Equality covers the whole object, so an extra member such as source would fail; member order
  // does not matter.
  EXPECT_EQ(j, nlohmann::json::parse(R"({"range":{"start":{"line":0,"character":6},"end":{"line":0,"character":11}},
    "severity":2,"code":"UnusedVar","message":"unused local variable 'x'"})"));
  // j still holds the first finding, code included, so the check below passes only if to_json
  // replaces the object instead of adding to it.
  to_json(j, newDiag({}, kSeverityWarning, std::nullopt, "m"));
  EXPECT_FALSE(j.contains("code"));
  EXPECT_FALSE(j.contains("source"));
}

}  // namespace
}  // namespace quorvex::linter
