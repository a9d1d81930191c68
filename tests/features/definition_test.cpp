// Go to definition over parsed texts: where the value of the node under the
// cursor is written, in this file or an imported one.
#include "features/definition.hpp"

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "support/uri.hpp"

namespace quorvex::features {
namespace {

using testing::Mark;
using testing::ResolverOf;
using testing::Span;

// The one importable text. `y` refers to the local `h`, so an answer for `y` has to follow a
// variable inside the imported file. A path that is not a key here, such as 'missing.libsonnet',
// makes the fixture's reader return nullopt.
const std::map<std::string, std::string> kFiles = {
    {"lib.libsonnet", "local h = 1;\n{ x: 2, y: h }"},
};

// Takes valid texts only. For one that does not parse, ResolverOf records a test failure before
// the empty vector is returned, so a test that expects an empty answer still fails.
std::vector<protocol::Location> Define(std::string_view marked) {
  const auto doc = Mark(marked);
  auto resolver = ResolverOf(doc.text, kFiles);
  if (!resolver) return {};
  return Definition(*resolver, doc.cursor);
}

TEST(DefinitionTest, TargetsInThisFile) {
  struct Case {
    const char* name;
    const char* text;
    const char* target;  // the text the answer covers
    // Counted from 0 in the text without the cursor mark.
    int nth = 0;         // which occurrence of it
  } cases[] = {
      {"variable through variables", "local a = 1; local b = a; <|>b", "1"},
      {"parameter without default: its declaration", "local f(p) = <|>p; f(1)", "p", 0},
      {"reached through a variable", "function(p) local q = p; <|>q", "p", 0},
      {"parameter with default: the default", "local f(p=5) = <|>p; f()", "5"},
      {"field of an object", "local o = { x: 'v' }; o.<|>x", "'v'"},
      {"method field: its body", "local o = { m(a):: a + 1 }; o.<|>m", "a + 1"},
      {"function local", "local f(x) = x * 2; <|>f", "x * 2"},
      {"literal: itself", "[1, <|>22]", "22"},
      {"import that cannot be supplied: itself", "<|>import 'missing.libsonnet'", "import 'missing.libsonnet'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Span must search the text without "<|>", or targets behind the mark would be three columns
    // off: in "[1, <|>22]" the 22 starts at character 4, not 7.
    const auto doc = Mark(c.text);
    const auto got = Define(c.text);
    // ASSERT, since got[0] is read next; it also ends the test, so later cases do not run.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].uri, support::PathToURI("main.jsonnet"));
    EXPECT_EQ(got[0].range, Span(doc.text, c.target, c.nth));
  }
}

TEST(DefinitionTest, IntoAnImportedFile) {
  const std::string lib = kFiles.at("lib.libsonnet");
  struct Case {
    const char* name;
    const char* text;
    const char* target;
  } cases[] = {
      {"the file's final expression", "local v = import 'lib.libsonnet'; <|>v", "{ x: 2, y: h }"},
      {"a field of it", "(import 'lib.libsonnet').<|>x", "2"},
      {"a variable of it", "(import 'lib.libsonnet').<|>y", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = Define(c.text);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].uri, support::PathToURI("lib.libsonnet"));
    EXPECT_EQ(got[0].range, Span(lib, c.target));
  }
}

// Texts that do not parse: where the values of their tree's expressions are
// written, inside calls left open and what did not parse too.
TEST(DefinitionTest, InTextsThatDoNotParse) {
  const std::string lib = "local lib = { greet(name):: 'hi ' + name, size: 3 };\nlocal f(a, b) = a + b;\n";
  struct Case {
    const char* name;
    // An owning string, because `lib + "..."` builds a temporary that a const char* would outlive.
    std::string text;
    const char* target;
    int nth = 0;
  } cases[] = {
      {"a field three lines below a broken one", lib + "{\n  b: lib.size +,\n  c: 2,\n  d: 3,\n  a: lib.gr<|>eet('x'),\n}",
       "'hi ' + name"},
      {"the callee of a call left open", lib + "<|>f(1, ", "a + b"},
      {"an argument of a call left open", lib + "f(lib.si<|>ze, ", "3"},
      {"inside what did not parse", lib + "[1 lib.si<|>ze]", "3"},
      {"a parameter in its function's broken body", "local g(p) = <|>p +;\ng(1)", "p", 0},
      {"a value extended by an unfinished operator", "local o = { a: 1 } +;\no.<|>a", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto doc = Mark(c.text);
    // Fails the case if its text turns out to parse, so a text that became valid by accident
    // cannot pass here.
    auto resolver = testing::BrokenResolverOf(doc.text, kFiles);
    ASSERT_NE(resolver, nullptr);
    const auto got = Definition(*resolver, doc.cursor);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].uri, support::PathToURI("main.jsonnet"));
    EXPECT_EQ(got[0].range, Span(doc.text, c.target, c.nth));
  }
  // Nowhere to go from what is missing.
  for (const char* text : {"local o = {};\n[o.<|>]", "local o = {};\n{ a: o + <|>, b: 1 }"}) {
    SCOPED_TRACE(text);
    const auto doc = Mark(text);
    auto resolver = testing::BrokenResolverOf(doc.text);
    ASSERT_NE(resolver, nullptr);
    // In the first text the cursor stands right behind `o.`; the answer must not fall back to the
    // value of `o`.
    EXPECT_TRUE(Definition(*resolver, doc.cursor).empty());
  }
}

TEST(DefinitionTest, NowhereToGo) {
  // The cursor is on `std` itself, on its member, and two lines below the only object.
  for (const char* text : {"<|>std.length([])", "std.le<|>ngth([])", "{}\n\n<|>"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(Define(text).empty());
  }
}

}  // namespace
}  // namespace quorvex::features
