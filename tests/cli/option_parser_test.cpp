// The option grammar the tools share: every spelling of a value, flags,
// the end of options, and the refusals.
#include "cli/option_parser.hpp"

#include <gtest/gtest.h>

namespace quorvex::cli {
namespace {

// Runs argument lists through ParseOptions with two sample options, one taking a value and one a
// plain flag, whose handlers record what they receive in a Got. Each case starts with a fresh Got,
// so nothing carries over between rows.
struct Got {
  std::vector<std::string> jpaths;
  bool flag = false;
};

// The handlers keep a reference to g, so g must outlive the returned specs. A handler accepts by
// returning nullopt; a returned string is the refusal, reported after the option's name, as in
// "-J: bad value".
std::vector<OptionSpec> Specs(Got& g) {
  return {
      {{"-J", "--jpath"}, true,
       [&g](const std::string& v) -> std::optional<std::string> {
         if (v == "bad") return "bad value";
         g.jpaths.push_back(v);
         return std::nullopt;
       }},
      {{"--flag"}, false,
       [&g](const std::string&) -> std::optional<std::string> {
         g.flag = true;
         return std::nullopt;
       }},
  };
}

TEST(OptionParserTest, SpellingsOperandsAndErrors) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> jpaths;
    std::vector<std::string> operands;
    bool flag;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {{"-J", "a", "-Jb", "--jpath", "c", "--jpath=d", "x"}, {"a", "b", "c", "d"}, {"x"}, false, std::nullopt},
      {{"x", "--flag", "-", "y"}, {}, {"x", "-", "y"}, true, std::nullopt},
      {{"--", "--flag", "-J"}, {}, {"--flag", "-J"}, false, std::nullopt},
      {{"--jpath="}, {""}, {}, false, std::nullopt},
      {{"-J"}, {}, {}, false, "option -J needs a value"},
      {{"--flag=1"}, {}, {}, false, "option --flag takes no value"},
      {{"--nope"}, {}, {}, false, "unknown option --nope"},
      {{"-x", "a"}, {}, {}, false, "unknown option -x"},
      {{"-J", "bad", "--nope"}, {}, {}, false, "-J: bad value"},
  };
  for (const Case& c : cases) {
    Got g;
    const ParsedArgs p = ParseOptions(c.args, Specs(g));
    EXPECT_EQ(p.Error, c.error) << c.args[0];
    // Values recorded before an error are left unchecked, since handlers may already have run by
    // then.
    if (c.error) continue;
    EXPECT_EQ(g.jpaths, c.jpaths);
    EXPECT_EQ(p.Operands, c.operands);
    EXPECT_EQ(g.flag, c.flag);
  }
}

TEST(OptionParserTest, Integers) {
  EXPECT_EQ(ParseInteger("8", 1, 10), 8);
  // Both bounds are inclusive, so 0 and 11 just miss 1 to 10. The whole text must be the number,
  // and one too large for the integer type is refused rather than wrapped.
  for (const char* bad : {"0", "11", "", "1x", "-1", " 2", "99999999999999999999"}) {
    EXPECT_EQ(ParseInteger(bad, 1, 10), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace quorvex::cli
