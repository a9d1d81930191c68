/*
 * Checks that FormatterOptions turns the default configuration into the expected options, and an
 * empty configuration into empty options.
 */
#include "server/formatter_options.hpp"

#include <gtest/gtest.h>

namespace quorvex::server {
namespace {

using evaluation::CommentStyle;
using evaluation::FormatOptions;
using evaluation::StringStyle;

TEST(FormatterOptions, FromTheDefaultAndTheAllZeroConfiguration) {
  // Members not assigned below are expected to keep the initial values of FormatOptions.
  FormatOptions defaults;
  defaults.Indent = 2;
  defaults.MaxBlankLines = 2;
  defaults.Strings = StringStyle::kDouble;
  defaults.Comments = CommentStyle::kSlash;
  defaults.PrettyFieldNames = true;
  defaults.PadObjects = true;
  defaults.SortImports = true;
  defaults.ImplicitPlus = true;
  EXPECT_EQ(FormatterOptions(defaultConfiguration().Fmt), defaults);
  EXPECT_EQ(FormatterOptions(FmtConfiguration{}), FormatOptions{});
}

}  // namespace
}  // namespace quorvex::server
