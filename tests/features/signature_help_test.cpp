// Signature help from the tree of the text as typed: the call around the
// cursor, the label, the parameters, the active parameter, and the cases
// without help; in valid texts and in texts that do not parse (calls left
// open, arguments unfinished, member chains ending in a dot).
#include "features/signature_help.hpp"

#include <gtest/gtest.h>

#include "fixture.hpp"

namespace quorvex::features {
namespace {

using nlohmann::json;
using testing::BrokenResolverOf;
using testing::Mark;
using testing::ResolverOf;

// The help at the cursor of `marked`, which parses unless `broken`.
json Help(std::string_view marked, bool broken = false) {
  // `Mark` yields the text to parse and the cursor that the `<|>` in the case stands for, so a row
  // shows its cursor in place instead of by line and column.
  const auto doc = Mark(marked);
  auto resolver = broken ? BrokenResolverOf(doc.text) : ResolverOf(doc.text);
  // A null json equals neither an expected help nor `{"signatures": []}`, so a text for which no
  // resolver could be made cannot pass as a case without help.
  if (!resolver) return json();
  // The result is compared in its JSON form, which lets the tests also check which keys are left
  // out.
  return json(SignatureHelp(*resolver, resolver->Document().Root(), doc.cursor));
}

// `text` is a `std::string` because most rows join it from a shared prefix and a call. `name` and
// `label` only point at their characters, so what they point to must outlive the table.
struct HelpCase {
  const char* name;
  std::string text;
  const char* label;
  // Counted from 0. It may equal the number of parameters when the argument fits none of them:
  // `f(z=1)` with `f(a, b, c)` gives 3.
  int active;
};

// The one signature `label` with parameter `active`.
void ExpectHelp(const HelpCase& c, bool broken) {
  // Rows run in one loop and fail at the same source lines; the trace tells which row it was.
  SCOPED_TRACE(c.name);
  const json help = Help(c.text, broken);
  // Stops this row before index 0 is read from an empty list. `ASSERT_EQ` returns from this
  // function only, so the caller's loop goes on with the next row.
  ASSERT_EQ(help["signatures"].size(), 1u) << help.dump();
  const json& sig = help["signatures"][0];
  EXPECT_EQ(sig["label"], c.label);
  // An index of 0 is left out.
  EXPECT_EQ(help.value("activeParameter", 0), c.active);
  // The index is given twice, on the help and on its signature, and both must agree.
  EXPECT_EQ(sig.value("activeParameter", 0), c.active);
  // With a single signature the index would be 0, which the protocol assumes when the key is
  // absent.
  EXPECT_FALSE(help.contains("activeSignature"));
  // Each parameter label is found in the signature label.
  for (const json& p : sig["parameters"]) {
    // The protocol wants a parameter label given as a string to be part of its signature's label,
    // so that an editor can highlight it; `c: string=null` must occur in `f(a, b=null, c:
    // string=null)`.
    EXPECT_NE(sig["label"].get<std::string>().find(p["label"].get<std::string>()), std::string::npos);
  }
}

// A named argument selects its parameter by name: `f(1, c=3)` gives 2. Otherwise the expected
// index is the number of positional arguments before the cursor, named ones not counted: `f(c=3,
// <|>)` gives 0 and `f(1, a=2, <|>)` gives 1.
TEST(SignatureHelpTest, FollowsTheCallAroundTheCursor) {
  // Three parameters keep the indices 0 to 2 apart from 3, which is past the end; `g` has a
  // different label, so a row shows which of two nested calls was chosen.
  const std::string f = "local f(a, b, c) = a; local g(x) = x;\n";
  const HelpCase cases[] = {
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
      {"right after a string", f + "f('a'<|>)", "f(a, b, c)", 0},
      {"after a block comment", f + "f(1, /* x */<|>)", "f(a, b, c)", 1},
      {"inner call", f + "f(g(1<|>), 2)", "g(x)", 0},
      {"outer call after the inner one", f + "f(g(1), <|>)", "f(a, b, c)", 1},
      {"on the inner call's callee", f + "f(1, g<|>(2))", "f(a, b, c)", 1},
      {"inside brackets of an argument", f + "f(1, [2, 3, <|>])", "f(a, b, c)", 1},
      {"inside an object argument", f + "f(1, { k: 2, j: <|>3 })", "f(a, b, c)", 1},
      {"inside grouping parentheses", f + "f(1, (2 + <|>3))", "f(a, b, c)", 1},
      {"named argument", f + "f(1, c=<|>3)", "f(a, b, c)", 2},
      {"named argument being written", f + "f(b=1<|>)", "f(a, b, c)", 1},
      {"unknown name", f + "f(z=<|>1)", "f(a, b, c)", 3},
      {"after named arguments", f + "f(c=3, <|>)", "f(a, b, c)", 0},
      {"after positional and named", f + "f(1, a=2, <|>)", "f(a, b, c)", 1},
      {"equality is not a name", f + "f(1 == <|>2)", "f(a, b, c)", 0},
      {"more arguments than parameters", f + "g(1, <|>)", "g(x)", 1},
      {"across lines", f + "f(\n  1,\n  2,\n  <|>\n)", "f(a, b, c)", 2},
      {"before a trailing comma's parenthesis", f + "f(1, 2,<|>)", "f(a, b, c)", 2},
      {"tail strict", f + "f(1, <|>) tailstrict", "f(a, b, c)", 1},
      {"field of an object", "local o = { g(x, y):: x }; o.g(1, <|>)", "g(x, y)", 1},
      {"through self", "{ g(x, y):: x, h: self.g(<|>) }", "g(x, y)", 0},
      {"function written in place", "(function(x) x)(1<|>)", "function(x)", 0},
      {"callee in parentheses", f + "(g)(<|>1)", "g(x)", 0},
      {"call of a call's result", "local k() = function(p, q) p; k()(1, <|>)", "function(p, q)", 1},
      {"catalogue function", "std.substr('abc', <|>)", "substr(str: string, from: number, len: number) -> string", 1},
      {"in a parameter's default", "local h(a=std.substr('abc', <|>)) = a; h()",
       "substr(str: string, from: number, len: number) -> string", 1},
      {"a function's body in a call", f + "g(function(a, b) <|>a)", "g(x)", 0},
  };
  for (const HelpCase& c : cases) ExpectHelp(c, false);
}

// Texts that do not parse: the call in their tree, a call left open
// reaching on over the blanks after it.
TEST(SignatureHelpTest, InTextsThatDoNotParse) {
  // The same functions as in the valid texts, so the expected labels and indices can be compared
  // with those rows.
  const std::string f = "local f(a, b, c) = a; local g(x) = x;\n";
  // Must be declared before the table and stay unchanged, since rows keep its `c_str()`. The label
  // carries no `std.` although the call is written with it.
  const std::string join = "join(sep: string, arr: array) -> string";
  // The innermost call still open wins: `f(g(<|>` gives `g`, while in `f(1, g(2), <|>` the inner
  // call is closed and `f` is at index 2. An argument missing between commas still takes its
  // place, so `f(1, , <|>)` gives 2 as well.
  const HelpCase cases[] = {
      {"open at the end of the text", f + "f(1, <|>", "f(a, b, c)", 1},
      {"open right after its parenthesis", f + "f(<|>", "f(a, b, c)", 0},
      {"open, on a line of its own after it", f + "f(1,\n  <|>", "f(a, b, c)", 1},
      {"open, the cursor in an argument", f + "f(1, 2<|>", "f(a, b, c)", 1},
      {"open and nested", f + "f(g(<|>", "g(x)", 0},
      {"open and nested, on the next line", f + "f(1, g(\n<|>", "g(x)", 0},
      {"the outer one after a closed inner call", f + "f(1, g(2), <|>", "f(a, b, c)", 2},
      {"open after a field", "local o = { g(x, y):: x };\no.g(<|>", "g(x, y)", 0},
      {"an unfinished operator in an argument", "local f(a, b) = a; f(1, 'x' + <|>", "f(a, b)", 1},
      {"an unfinished operator, the call closed", "local f(a, b) = a; f(1, 'x' + <|>)", "f(a, b)", 1},
      {"a member chain ending in a dot", "local o = { p: {} };\n" + f + "f(1, o.p.<|>", "f(a, b, c)", 1},
      {"a member chain ending in a dot, the call closed", "local o = { p: {} };\n" + f + "f(o.p.<|>, 2)",
       "f(a, b, c)", 0},
      {"a named argument without its value", f + "f(1, c=<|>", "f(a, b, c)", 2},
      {"a positional argument after a named one", f + "f(c=1, 2<|>", "f(a, b, c)", 0},
      {"a stray closing bracket", f + "f(1, ]} <|>", "f(a, b, c)", 1},
      {"an argument missing between commas", f + "f(1, , <|>)", "f(a, b, c)", 2},
      {"left open before the next field, after the comma", "{\n  a: std.join(',', <|>\n  b: 1,\n}", join.c_str(), 1},
      {"left open before the next field, right after the comma", "{\n  a: std.join(',',<|>\n  b: 1,\n}",
       join.c_str(), 1},
      {"left open before the next field, on a blank line after it", "{\n  a: std.join(',',\n  <|>\n  b: 1,\n}",
       join.c_str(), 1},
      {"in a closed call of a broken field", f + "{\n  a: f(1, <|>2),\n  b: 1 +,\n}", "f(a, b, c)", 1},
  };
  for (const HelpCase& c : cases) ExpectHelp(c, true);
}

TEST(SignatureHelpTest, ParameterLabelsAndDocumentation) {
  // Covers both sources of documentation, a line comment above and a type comment after the name.
  // The defaults `1` and `'x'` both appear as `=null` in the label.
  const json help = Help(
      "// Builds a thing.\nlocal f(\n  // The first.\n  a,\n  b=1,\n  c /*: string */ = 'x'\n) = a;\nf(1, <|>)");
  // The delimiter `J` is needed because the label ends in `)"`, which would close a plain raw
  // string.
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
  // Compares the whole object, so an extra key fails too, such as a `documentation` on `b`.
  EXPECT_EQ(help, expected);
}

// Several rows are near neighbours of rows with help: inside `'a<|>b'` there is none, but right
// after the closing quote there is; in the parameter list of a function passed to a call there is
// none, not even for the outer call, but in its body there is.
TEST(SignatureHelpTest, NoHelp) {
  // No help is an object with an empty list, without any active index.
  const json none = json::parse(R"({"signatures": []})");
  // `f` is bound here, so rows calling it give no help because of the cursor's place and not for
  // want of a known callee.
  const std::string f = "local f(a) = a;\n";
  struct Case {
    const char* name;
    std::string text;
    // The default lets rows that parse leave the flag out.
    bool broken = false;
  } cases[] = {
      {"before the parenthesis", f + "f<|>(1)"},
      {"after the call", f + "f(1)<|>"},
      {"after a tail strict call", f + "f(1) tail<|>strict"},
      {"not a call", f + "<|>f"},
      {"inside a string argument", f + "f('a<|>b')"},
      {"inside a block string", f + "f(|||\n  a<|>\n|||)"},
      {"inside a comment", f + "f(1, // x<|>\n)"},
      {"inside a block comment", f + "f(1 /* x<|> */)"},
      {"in a parameter list", "local h(a, <|>b) = a; h(1)"},
      {"in a method's parameter list", "{ m(a, <|>b):: a }"},
      {"in a function's parameter list", "function(a, <|>b) a"},
      {"in a parameter list inside a call", f + "f(function(a, <|>b) a)"},
      {"in a local's parameter list inside a call", f + "f(local h(a, <|>b) = a; h)"},
      {"in a method's parameter list inside a call", f + "f({ m(a, <|>b):: a })"},
      {"grouping parentheses", f + "(1 + <|>2)"},
      {"callee of unknown value", "function(g) g(1 <|>)"},
      {"callee not a function", "local n = 1; n(<|>)"},
      {"a slice's brackets", "local a = [1]; a[1:<|>]"},
      {"outside every node", "{}\n\n<|>"},
      {"a closing parenthesis without an opening one", f + ") + (<|>", true},
      {"an unterminated string", f + "f('abc, <|>", true},
      {"an unterminated block comment", f + "f(1, /* x <|>", true},
      {"a parameter list left open", "local h(a, b<|>", true},
      {"a call closed before the cursor's line", f + "[f(1,\n]\n<|>", true},
      {"a callee not bound", f + "fx(1, <|>", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Help(c.text, c.broken), none);
  }
}

// A place the text has not (a line or column past it, none at all) gives
// no help.
TEST(SignatureHelpTest, PlacesOutsideTheText) {
  // `Mark` takes its cursor from a marker within a text, so places outside it are passed to
  // `SignatureHelp` directly.
  auto resolver = ResolverOf("local f(a) = a;\nf(1)");
  ASSERT_NE(resolver, nullptr);
  for (const syntax::Location at : {syntax::Location{3, 1}, syntax::Location{2, 9}, syntax::Location{0, 0},
                                    syntax::Location{1, 0}}) {
    EXPECT_EQ(json(SignatureHelp(*resolver, resolver->Document().Root(), at)), json::parse(R"({"signatures": []})"));
  }
}

}  // namespace
}  // namespace quorvex::features
