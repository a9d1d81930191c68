// Signature help over parsed texts: the label, the parameters, the active
// parameter, and the cases without help.
#include "features/signature_help.hpp"

#include <gtest/gtest.h>

#include "fixture.hpp"

namespace quorvex::features {
namespace {

using nlohmann::json;
using testing::Mark;
using testing::ResolverOf;

json Help(std::string_view marked) {
  const auto doc = Mark(marked);
  auto resolver = ResolverOf(doc.text);
  if (!resolver) return json();
  return json(SignatureHelp(*resolver, doc.cursor));
}

TEST(SignatureHelpTest, ActiveParameterIsTheFirstNotSupplied) {
  struct Case {
    const char* name;
    const char* text;
    const char* label;
    int active;
  } cases[] = {
      {"named argument skips its parameter", "local f(a, b, c) = a; f(1, c=3, <|>)", "f(a, b, c)", 1},
      {"every parameter supplied", "local f(a, b, c) = a; f(1, 2, 3, <|>)", "f(a, b, c)", 0},
      {"more arguments than parameters", "local f(a) = a; f(1, 2 <|>)", "f(a)", 0},
      {"no arguments", "local f(a, b) = a; f(<|>)", "f(a, b)", 0},
      {"all named", "local f(a, b) = a; f(b=1, a=2 <|>)", "f(a, b)", 0},
      {"field of an object", "local o = { g(x, y):: x }; o.g(1 <|>)", "g(x, y)", 1},
      {"function written in place", "(function(x) x)(1 <|>)", "function(x)", 0},
      {"catalogue function", "std.substr('abc', <|>)", "substr(str: string, from: number, len: number) -> string", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json help = Help(c.text);
    ASSERT_EQ(help["signatures"].size(), 1u) << help.dump();
    const json& sig = help["signatures"][0];
    EXPECT_EQ(sig["label"], c.label);
    // An index of 0 is left out.
    EXPECT_EQ(help.value("activeParameter", 0), c.active);
    EXPECT_EQ(sig.value("activeParameter", 0), c.active);
    EXPECT_FALSE(help.contains("activeSignature"));
    // Each parameter label is found in the signature label.
    for (const json& p : sig["parameters"]) {
      EXPECT_NE(sig["label"].get<std::string>().find(p["label"].get<std::string>()), std::string::npos);
    }
  }
}

TEST(SignatureHelpTest, ParameterLabelsAndDocumentation) {
  const json help = Help(
      "// Builds a thing.\nlocal f(\n  // The first.\n  a,\n  b=1,\n  c /*: string */ = 'x'\n) = a;\nf(1, <|>)");
  const json expected = json::parse(R"J({
    "signatures": [{
      "label": "f(a, b=null, c: string=null)",
      "documentation": "// Builds a thing.",
      "parameters": [{"label": "a", "documentation": "// The first."}, {"label": "b=null"},
                     {"label": "c: string=null", "documentation": "/*: string */"}],
      "activeParameter": 1
    }],
    "activeParameter": 1
  })J");
  EXPECT_EQ(help, expected);
}

TEST(SignatureHelpTest, NoHelp) {
  const json none = json::parse(R"({"signatures": []})");
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {
      {"inside an argument", "local f(a) = a; f(<|>f)"},
      {"not a call", "local f(a) = a; <|>f"},
      {"callee of unknown value", "function(g) g(1 <|>)"},
      {"callee not a function", "local n = 1; n(<|>)"},
      {"outside every node", "{}\n\n<|>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Help(c.text), none);
  }
}

}  // namespace
}  // namespace quorvex::features
