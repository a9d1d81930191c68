// The worker limits from the `diag` settings: what is set, and the default
// for what is not (a pushed configuration without them keeps the limits).
#include "server/worker_limits_options.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace quorvex::server {
namespace {

using std::chrono::milliseconds;

TEST(WorkerLimitsOptionsTest, SettingsOrDefaults) {
  const evaluation::WorkerLimits defaults;
  ASSERT_EQ(defaults.Time, milliseconds(30'000));
  ASSERT_EQ(defaults.MemoryBytes, std::uint64_t{4} << 30);
  struct Case {
    double seconds;
    std::int64_t mib;
    milliseconds time;
    std::uint64_t bytes;
  } cases[] = {
      {1.5, 512, milliseconds(1500), std::uint64_t{512} << 20},
      {0, 0, defaults.Time, defaults.MemoryBytes},
      {-3, -1, defaults.Time, defaults.MemoryBytes},
      {std::numeric_limits<double>::quiet_NaN(), 1, defaults.Time, std::uint64_t{1} << 20},
      {std::numeric_limits<double>::infinity(), 1, defaults.Time, std::uint64_t{1} << 20},
      {0.0001, 1, milliseconds(1), std::uint64_t{1} << 20},
      {1e12, std::numeric_limits<std::int64_t>::max(), milliseconds(86'400'000), std::uint64_t{1} << 60},
  };
  for (const auto& c : cases) {
    DiagConfiguration diag;
    diag.TimeLimitSeconds = c.seconds;
    diag.MemoryLimitMiB = c.mib;
    const auto got = WorkerLimitsOptions(diag);
    EXPECT_EQ(got.Time, c.time) << c.seconds;
    EXPECT_EQ(got.MemoryBytes, c.bytes) << c.mib;
  }
}

}  // namespace
}  // namespace quorvex::server
