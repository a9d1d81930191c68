/*
 * Pins the exact text that the support helpers produce: log timestamps, Go-style quoting,
 * durations and lists, file URIs, cleaned paths and wrapped errors. The tests call the helpers
 * directly and share no state, so they can run in any order. Where a URI cannot be turned into a
 * path, URIToPath returns an empty optional, while DocumentName falls back to the URI itself.
 */
#include <chrono>
#include <ctime>

#include <gtest/gtest.h>

#include "support/error.hpp"
#include "support/go_text.hpp"
#include "support/log.hpp"
#include "support/uri.hpp"

namespace quorvex::support {
namespace {

using namespace std::chrono_literals;

TEST(LogTest, TimestampIsDayMonthTimeWithFiveTruncatedFractionDigits) {
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 1;
  tm.tm_mday = 3;
  tm.tm_hour = 9;
  tm.tm_min = 5;
  tm.tm_sec = 7;
  tm.tm_isdst = -1;
  // mktime reads the fields as local time, so the expected text holds in any time zone. The extra
  // 9999 ns fall just short of the fifth digit's 10 µs and are cut off; rounding would give
  // .50001.
  auto t = std::chrono::system_clock::from_time_t(std::mktime(&tm)) + 500ms + 9999ns;
  EXPECT_EQ(LogTimestamp(t), "0302 09:05:07.50000");
  EXPECT_EQ(LogLine(t, "hello x=1"), "I0302 09:05:07.50000]hello x=1\n");
  EXPECT_EQ(LogTimestamp(t + 123456ns), "0302 09:05:07.50013");
}

TEST(GoTextTest, Quote) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", "\"\""},
      {"abc", "\"abc\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\n\t\r", "\"\\n\\t\\r\""},
      {std::string("\x01", 1), "\"\\x01\""},
      {"h\xc3\xa9llo", "\"h\xc3\xa9llo\""},
      {"\xff", "\"\\xff\""},
      {"\xc2\x80", "\"\\u0080\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.in;
}

// Below the largest unit, zero units are still written, as in 1h0m0s.
TEST(GoTextTest, Duration) {
  struct Case {
    std::chrono::nanoseconds d;
    std::string want;
  } cases[] = {
      {0ns, "0s"},          {750ns, "750ns"},          {1500ns, "1.5µs"},
      {1500us, "1.5ms"},    {2250ms, "2.25s"},          {62500ms, "1m2.5s"},
      {3600s, "1h0m0s"},    {1ms, "1ms"},               {-1500ms, "-1.5s"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDuration(c.d), c.want);
}

// Elements are not quoted, so "b c" looks like two of them.
TEST(GoTextTest, List) {
  EXPECT_EQ(FormatList({}), "[]");
  EXPECT_EQ(FormatList({"a", "b c"}), "[a b c]");
}

TEST(UriTest, FileURIsConvertBothWays) {
  EXPECT_EQ(URIToPath("file:///a/b%20c.jsonnet"), "/a/b c.jsonnet");
  EXPECT_EQ(URIToPath("file://localhost/x"), "/x");
  EXPECT_EQ(URIToPath("untitled:Untitled-1"), std::nullopt);
  EXPECT_EQ(URIToPath("file:///bad%2"), std::nullopt);
  EXPECT_EQ(PathToURI("/a/b c/../d.jsonnet"), "file:///a/d.jsonnet");
  EXPECT_EQ(PathToURI("/a b/é"), "file:///a%20b/%C3%A9");
  // An unescaped # would start a fragment and cut the path short.
  EXPECT_EQ(URIToPath(PathToURI("/x y/#z")), "/x y/#z");
  EXPECT_EQ(DocumentName("file:///a/b%20c.jsonnet"), "/a/b c.jsonnet");
  EXPECT_EQ(DocumentName("untitled:Untitled-1"), "untitled:Untitled-1");
}

TEST(UriTest, CleanPath) {
  EXPECT_EQ(CleanPath("a/./b/../c"), "a/c");
  EXPECT_EQ(CleanPath("/../a"), "/a");
  EXPECT_EQ(CleanPath("../a"), "../a");
  EXPECT_EQ(CleanPath(""), ".");
  EXPECT_EQ(JoinPath("/r", "x/y.libsonnet"), "/r/x/y.libsonnet");
  EXPECT_EQ(DirName("/a/b.jsonnet"), "/a");
  EXPECT_EQ(DirName("b.jsonnet"), ".");
}

// Wrap changes only the message in front of the cause. ReplyMessage drops the prefix for a
// JSON-RPC error but keeps it for a plain one.
TEST(ErrorTest, WrapKeepsCodeAndCause) {
  Error e = Error::EndOfInput().Wrap("failed reading header line: ");
  EXPECT_EQ(e.message, "failed reading header line: EOF");
  EXPECT_EQ(e.cause, ErrorCause::kEndOfInput);
  EXPECT_EQ(e.causeDepth, 1);
  Error rpc = Error::JsonRpc(-32601, "JSON-RPC method not found").Wrap("x: ");
  EXPECT_EQ(rpc.code, -32601);
  EXPECT_EQ(rpc.message, "x: JSON-RPC method not found");
  EXPECT_EQ(rpc.ReplyMessage(), "JSON-RPC method not found");
  EXPECT_EQ(Error("plain").Wrap("x: ").ReplyMessage(), "x: plain");
}

}  // namespace
}  // namespace quorvex::support
