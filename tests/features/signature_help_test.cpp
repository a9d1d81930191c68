// Signature help over texts as typed and their newest trees: the call
// around the cursor, the label, the parameters, the active parameter, and
// the cases without help.
#include "features/signature_help.hpp"

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "support/utf16.hpp"

namespace quorvex::features {
namespace {

using nlohmann::json;
using testing::Mark;
using testing::ResolverOf;

// The help at the cursor of `marked`, the document as typed, whose newest
// parsed tree is that of `parsed` (the typed text itself when empty).
json Help(std::string_view marked, const std::string& parsed = "") {
  // The cursor refers to the text as typed, even when the tree comes from `parsed`.
  const auto doc = Mark(marked);
  // Both operands are const strings that outlive the calls below, so this binds to one of them
  // without a copy.
  const std::string& treeText = parsed.empty() ? doc.text : parsed;
  auto resolver = ResolverOf(treeText);
  if (!resolver) return json();
  const support::TextLines typed(doc.text);
  const support::TextLines tree(resolver->Document().Source());
  // Mark counts lines and columns from 1, Offset from 0.
  const std::size_t offset = typed.Offset(static_cast<std::size_t>(doc.cursor.line - 1),
                                          static_cast<std::size_t>(doc.cursor.column - 1));
  return json(SignatureHelp(*resolver, typed, offset, tree));
}

// The cases fall into groups: counting commas while skipping those in strings, comments, text
// blocks and nested brackets; choosing the innermost call; named arguments; ways to reach the
// callee; and unfinished calls, whose callee is looked up in an earlier tree.
TEST(SignatureHelpTest, FollowsTheCallAroundTheCursor) {
  const std::string f = "local f(a, b, c) = a; local g(x) = x;\n";
  struct Case {
    const char* name;
    std::string text;
    const char* label;
    // Named arguments do not count as positions: after `f(1, a=2, ` one positional argument is
    // written, so the index is 1, and after `f(c=3, ` it is 0. On a named argument the index is
    // that of its parameter, so `c=` gives 2. An unknown name gives the number of parameters, here
    // 3, which marks none of them.
    int active;
    std::string parsed = "";  // an earlier text whose tree is the newest parsed one
  } cases[] = {
      {"right after the parenthesis", f + "f(<|>)", "f(a, b, c)", 0},
      {"on the first argument", f + "f(1<|>)", "f(a, b, c)", 0},
      {"before the first argument", f + "f(<|>1, 2)", "f(a, b, c)", 0},
      {"after a comma", f + "f(1, <|>)", "f(a, b, c)", 1},
      {"on the second argument", f + "f(1, 2<|>, 3)", "f(a, b, c)", 1},
      {"between arguments", f + "f(1, 2, <|> 3)", "f(a, b, c)", 2},
      {"in an expression", f + "f(1, 'x' + <|>'y')", "f(a, b, c)", 1},
      {"strings holding , and (", f + "f('a,(', \"b,)\", @'c,(''', <|>)", "f(a, b, c)", 3},
      {"comments holding , and (", f + "f(1 /* , ( */, // ,(\n <|>)", "f(a, b, c)", 1},
      {"a text block holding , and (", f + "f(|||\n  a, (\n|||, <|>)", "f(a, b, c)", 1},
      {"inner call", f + "f(g(1<|>), 2)", "g(x)", 0},
      {"outer call after the inner one", f + "f(g(1), <|>)", "f(a, b, c)", 1},
      {"inside brackets of an argument", f + "f(1, [2, 3, <|>])", "f(a, b, c)", 1},
      {"inside an object argument", f + "f(1, { k: 2, j: <|>3 })", "f(a, b, c)", 1},
      {"named argument", f + "f(1, c=<|>3)", "f(a, b, c)", 2},
      {"named argument being written", f + "f(b=1<|>)", "f(a, b, c)", 1},
      {"unknown name", f + "f(z=<|>1)", "f(a, b, c)", 3},
      {"after named arguments", f + "f(c=3, <|>)", "f(a, b, c)", 0},
      {"after positional and named", f + "f(1, a=2, <|>)", "f(a, b, c)", 1},
      {"equality is not a name", f + "f(1 == <|>2)", "f(a, b, c)", 0},
      {"more arguments than parameters", f + "g(1, <|>)", "g(x)", 1},
      {"across lines", f + "f(\n  1,\n  2,\n  <|>\n)", "f(a, b, c)", 2},
      {"field of an object", "local o = { g(x, y):: x }; o.g(1, <|>)", "g(x, y)", 1},
      {"through self", "{ g(x, y):: x, h: self.g(<|>) }", "g(x, y)", 0},
      {"function written in place", "(function(x) x)(1<|>)", "function(x)", 0},
      {"call of a call's result", "local k() = function(p, q) p; k()(1, <|>)", "function(p, q)", 1},
      {"catalogue function", "std.substr('abc', <|>)", "substr(str: string, from: number, len: number) -> string", 1},
      // The text as typed does not parse; the earlier tree has the callee.
      {"open at the end of the text", f + "f(1, <|>", "f(a, b, c)", 1, f + "f"},
      {"open and nested", f + "f(g(<|>", "g(x)", 0, f + "f(g)"},
      {"open after a field", "local o = { g(x, y):: x };\no.g(<|>", "g(x, y)", 0, "local o = { g(x, y):: x };\no.g"},
      {"a stray closing bracket", f + "f(1, ]} <|>", "f(a, b, c)", 1, f + "f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json help = Help(c.text, c.parsed);
    // Stops the case before `[0]` is read from an empty list.
    ASSERT_EQ(help["signatures"].size(), 1u) << help.dump();
    const json& sig = help["signatures"][0];
    EXPECT_EQ(sig["label"], c.label);
    // An index of 0 is left out.
    EXPECT_EQ(help.value("activeParameter", 0), c.active);
    // The index is given twice, on the signature and on the whole answer, and the two must agree.
    EXPECT_EQ(sig.value("activeParameter", 0), c.active);
    // There is just one signature, so its index would be 0, and like other zero indexes it is left
    // out.
    EXPECT_FALSE(help.contains("activeSignature"));
    // Each parameter label is found in the signature label.
    for (const json& p : sig["parameters"]) {
      // LSP expects a string label of a parameter to be a part of the signature's label, so that a
      // client can find the text to highlight.
      EXPECT_NE(sig["label"].get<std::string>().find(p["label"].get<std::string>()), std::string::npos);
    }
  }
}

// The label shows `b=1` as `b=null`, and the annotation on `c` serves twice: as its type in the
// label and, unchanged, as its documentation. `b` has no comment and so no `documentation` key.
// The cursor follows the first comma, hence index 1.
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

// Every case must give an answer with an empty list. A text that fails to parse makes Help return
// null, which is not equal to it, so it cannot slip through as "no help".
TEST(SignatureHelpTest, NoHelp) {
  const json none = json::parse(R"({"signatures": []})");
  const std::string f = "local f(a) = a;\n";
  struct Case {
    const char* name;
    std::string text;
    // Set where the typed text does not parse. In the last case the tree has `f` where `fx` is now
    // typed; the names differ, so there is no help rather than the signature of `f`.
    std::string parsed = "";
  } cases[] = {
      {"before the parenthesis", f + "f<|>(1)"},
      {"after the call", f + "f(1)<|>"},
      {"not a call", f + "<|>f"},
      {"inside a string argument", f + "f('a<|>b')"},
      {"inside a block string", f + "f(|||\n  a<|>\n|||)"},
      {"inside a comment", f + "f(1, // x<|>\n)"},
      {"inside a block comment", f + "f(1 /* x<|> */)"},
      {"in a parameter list", "local h(a, <|>b) = a; h(1)"},
      {"in a method's parameter list", "{ m(a, <|>b):: a }"},
      {"in a function's parameter list", "function(a, <|>b) a"},
      {"grouping parentheses", f + "(1 + <|>2)"},
      {"callee of unknown value", "function(g) g(1 <|>)"},
      {"callee not a function", "local n = 1; n(<|>)"},
      {"outside every node", "{}\n\n<|>"},
      {"a closing parenthesis without an opening one", f + ") + (<|>", f + "1"},
      {"an unterminated string", f + "f('abc, <|>", f + "f"},
      // The earlier tree has another callee where this one is written.
      {"callee not in the tree", f + "fx(1, <|>", f + "f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Help(c.text, c.parsed), none);
  }
}

}  // namespace
}  // namespace quorvex::features
