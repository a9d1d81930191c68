// The Tree handle, FmtNode, bounded nesting depth and robustness on prefixes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "syntax/fmt_node.hpp"
#include "syntax/parse.hpp"
#include "syntax/parser.hpp"
#include "tree_dump.hpp"

namespace quorvex::syntax {
namespace {

// Feeds ParseValid short, truncated and extremely deep sources and checks what comes back: a Tree
// that stays readable through copies and from several threads, or an error with a message and a
// location. The deep sources are put together by Repeat, and they and the fixture prefixes are
// parsed on a separate thread through OnWorkerThread. Trees are compared as text made by Dump, and
// the FmtNode cases pick their node from the pre-order list of Nodes.
std::string Repeat(std::string_view s, int n) {
  std::string out;
  out.reserve(s.size() * n);
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Runs `f` on a thread with an ordinary stack, as the server's workers have.
template <typename F>
void OnWorkerThread(F f) {
  // Joined before returning, so f may capture the caller's locals by reference, and its checks are
  // complete when the test body goes on.
  std::thread t(f);
  t.join();
}

struct DeepCase {
  const char* name;
  std::string text;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DeepCase. It prints the short name, as the text can run to over a million characters.
void PrintTo(const DeepCase& c, std::ostream* os) { *os << testing::CaseName(c.name); }


class DeepNestingTest : public ::testing::TestWithParam<DeepCase> {};

TEST_P(DeepNestingTest, IsALocatedErrorNotACrash) {
  OnWorkerThread([&] {
    auto r = ParseValid("deep.jsonnet", GetParam().text);
    // A failed ASSERT leaves only this lambda, which is enough to keep the r.error() calls below
    // from running on a success.
    ASSERT_FALSE(r.has_value()) << GetParam().name;
    EXPECT_EQ(r.error().Error(), "expression nested too deeply") << GetParam().name;
    EXPECT_TRUE(r.error().Loc().IsSet()) << GetParam().name;
    EXPECT_EQ(r.error().Loc().file, "deep.jsonnet");
  });
}

// "closed brackets" is well formed, so there only the depth can be the reason for the error. The
// binary chain, calls and fields have no nested brackets in their text, yet their left-nested
// trees grow one level with each repeat, so the limit has to cover them as well.
INSTANTIATE_TEST_SUITE_P(
    Depth, DeepNestingTest,
    ::testing::Values(DeepCase{"brackets", Repeat("[", 100000)},
                      DeepCase{"closed brackets", Repeat("[", 5000) + Repeat("]", 5000)},
                      DeepCase{"parentheses", Repeat("(", 100000) + "1" + Repeat(")", 100000)},
                      DeepCase{"objects", Repeat("{a:", 100000) + "1" + Repeat("}", 100000)},
                      DeepCase{"unary", Repeat("-", 100000) + "1"},
                      DeepCase{"locals", Repeat("local x = 1; ", 100000) + "x"},
                      DeepCase{"functions", Repeat("function(x) ", 100000) + "x"},
                      DeepCase{"binary chain", "1" + Repeat(" + 1", 100000)},
                      DeepCase{"right chain", Repeat("1 + (", 50000) + "1" + Repeat(")", 50000)},
                      DeepCase{"calls", "std.f" + Repeat("(1)", 100000)},
                      DeepCase{"fields", "{}" + Repeat(".a", 100000)},
                      DeepCase{"comprehensions", Repeat("[x for x in ", 20000) + "[]" + Repeat("]", 20000)},
                      DeepCase{"conditionals", Repeat("if true then ", 100000) + "1"}),
    [](const auto& info) {
      // GoogleTest does not accept spaces in parameter names, so "closed brackets" becomes
      // closed_brackets. The results must also be unique within the suite.
      std::string n = info.param.name;
      for (char& c : n) c = c == ' ' ? '_' : c;
      return n;
    });

// Holds the limit from below, as the cases above do from above: 300 nested brackets must parse
// while 5000 must not. A change to the limit has to satisfy both tests.
TEST(DeepNesting, ModerateDepthIsAccepted) {
  OnWorkerThread([] {
    EXPECT_TRUE(ParseValid("d", Repeat("[", 300) + Repeat("]", 300)).has_value());
    EXPECT_TRUE(ParseValid("d", "1" + Repeat(" + 1", 900)).has_value());
    EXPECT_TRUE(ParseValid("d", Repeat("{a:", 200) + "1" + Repeat("}", 200)).has_value());
    EXPECT_TRUE(ParseValid("d", Repeat("(", 450) + "1" + Repeat(")", 450)).has_value());
  });
}

TEST(TreeHandle, CopiesShareTheNodesAndOutliveTheOriginal) {
  // Declared outside the block so that it is the only handle left once r is destroyed; the checks
  // after the block then read nodes that the copy alone keeps alive.
  Tree copy;
  {
    auto r = ParseValid("/ws/a.jsonnet", "{ a: 'x' }");
    ASSERT_TRUE(r.has_value());
    copy = *r;
    EXPECT_TRUE(copy == *r);
  }
  ASSERT_NE(copy.Root(), nullptr);
  EXPECT_EQ(copy.FileName(), "/ws/a.jsonnet");
  EXPECT_EQ(copy.Source(), "{ a: 'x' }");
  EXPECT_EQ(copy.Root()->Loc().file, "/ws/a.jsonnet");
  EXPECT_EQ(copy.Root()->File(), copy.File());
  EXPECT_GT(copy.ArenaBytes(), 0u);
  // The source has no local: the outermost object is given a bind of $ to self, which Dump lists
  // before the fields.
  EXPECT_EQ(testing::Dump(copy.Root()), "{local $=self, \"a\": \"x\"}");
}

TEST(TreeHandle, EmptyTree) {
  Tree t;
  EXPECT_EQ(t.Root(), nullptr);
  EXPECT_FALSE(static_cast<bool>(t));
  EXPECT_EQ(t.Source(), "");
  EXPECT_EQ(t.FileName(), "");
}

TEST(TreeHandle, ReadFromManyThreads) {
  auto r = ParseValid("t", "local f(x) = { a: x, b: [x for x in [1, 2, 3]] }; f(1)");
  ASSERT_TRUE(r.has_value());
  Tree tree = *r;
  std::string expected = testing::Dump(tree.Root(), true);
  std::vector<std::thread> threads;
  std::vector<std::string> seen(4);
  for (int i = 0; i < 4; ++i) {
    // Each thread captures its own copy of the handle and writes only its own element of seen,
    // whose size is fixed before the first thread starts. No lock is needed, and the joins below
    // come before the results are read.
    threads.emplace_back([tree, i, &seen] { seen[i] = testing::Dump(tree.Root(), true); });
  }
  for (auto& t : threads) t.join();
  for (const auto& s : seen) EXPECT_EQ(s, expected);
}

TEST(StaticErrorValue, MessageAndLocationApart) {
  auto r = ParseValid("/ws/b.jsonnet", "local a = 1;\nb");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Error(), "unknown variable b");
  EXPECT_EQ(r.error().Loc(), (LocationRange{"/ws/b.jsonnet", {2, 1}, {2, 2}}));
  EXPECT_EQ(r.error().Text(), "/ws/b.jsonnet:2:1-2 unknown variable b");
  // A file but no range: the text is the message alone.
  const StaticError unset{LocationRange{"x", {}, {}}, "m"};
  // The space between location and message stays even though no location is printed.
  EXPECT_EQ(unset.Text(), " m");
}

struct FmtCase {
  const char* text;
  NodeKind kind;
  const char* fmt;
};
void PrintTo(const FmtCase& c, std::ostream* os) { *os << testing::CaseName(c.text); }


class FmtNodeTest : public ::testing::TestWithParam<FmtCase> {};

TEST_P(FmtNodeTest, DebugText) {
  auto r = ParseValid("f.jsonnet", GetParam().text);
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  const Node* found = nullptr;
  // Takes the first node of the kind in pre-order, so a case whose text holds several must expect
  // the outermost or leftmost one.
  for (const Node* n : testing::Nodes(r->Root())) {
    if (n->kind == GetParam().kind) {
      found = n;
      break;
    }
  }
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(FmtNode(found), GetParam().fmt);
}

// In the first case x stands in column 14, hence 1:14-15; a range over two lines prints both ends
// in full. The slice a[1:] is parsed into an Apply node. The Self in "{}" comes from the added $
// bind and has no range, so only the file name is printed.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FmtNodeTest,
    ::testing::Values(FmtCase{"local x = 1; x", NodeKind::kVar, "(var=x)[f.jsonnet:1:14-15]"},
                      FmtCase{"'a\"\\n'", NodeKind::kLiteralString, "string:\"a\\\"\\n\""},
                      FmtCase{"1.50", NodeKind::kLiteralNumber, "number:1.50"},
                      FmtCase{"false", NodeKind::kLiteralBoolean, "boolean:false"},
                      FmtCase{"null", NodeKind::kLiteralNull, "null"},
                      FmtCase{"{\n}", NodeKind::kObject, "(Object)[f.jsonnet:(1:1)-(2:2)]"},
                      FmtCase{"{}", NodeKind::kSelf, "(Self)[f.jsonnet]"},
                      FmtCase{"local a = []; a[1:]", NodeKind::kApply, "(Apply)[f.jsonnet:1:15-20]"}));

TEST(FmtNodeNull, Marker) { EXPECT_EQ(FmtNode(nullptr), "<nil node>"); }

// Binary mode keeps line endings, and so locations, the same on every platform. A file that cannot
// be opened gives an empty string, which ParseWhole checks for.
std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::filesystem::path(QUORVEX_SOURCE_DIR) / "tests/syntax/fixtures" / name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(Fixtures, ParseWhole) {
  for (const char* name : {"service.jsonnet", "objects.libsonnet"}) {
    std::string text = ReadFixture(name);
    ASSERT_FALSE(text.empty()) << name;
    auto r = ParseValid(name, text);
    // The error is read only on failure, since a successful result holds none.
    EXPECT_TRUE(r.has_value()) << name << ": " << (r ? "" : r.error().Text());
  }
}

TEST(Fixtures, EveryPrefixParsesOrFailsCleanly) {
  OnWorkerThread([] {
    for (const char* name : {"service.jsonnet", "objects.libsonnet"}) {
      std::string text = ReadFixture(name);
      // The bound is inclusive, so the empty text and the whole file are tried too. Cuts fall
      // inside tokens, strings and comments alike; a prefix may parse, but if it fails the error
      // must have a message and name the file.
      for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        auto r = ParseValid(name, text.substr(0, cut));
        if (!r) {
          EXPECT_FALSE(r.error().Error().empty());
          EXPECT_EQ(r.error().Loc().file, name);
        }
      }
    }
  });
}

// A string literal's value is read from its text when it is exactly that,
// else kept decoded; either way it is the decoded value.
TEST(StringValue, FromTheTextOrDecoded) {
  struct Case {
    std::string source;
    std::string value;
    bool inText;
  };
  const Case cases[] = {
      {"'plain'", "plain", true},
      {"\"double\"", "double", true},
      {"''", "", true},
      {"@\"verbatim\"", "verbatim", true},
      {"@'it''s'", "it's", false},
      {"'tab\\there'", "tab\there", false},
      {"\"a\\\"b\"", "a\"b", false},
      {"'\\u00e9'", "\xc3\xa9", false},
      {"|||\n  block\n|||", "block\n", false},
      {"{ 'a b': 1 }", "a b", true},
      {"{ \"a\\nb\": 1 }", "a\nb", false},
  };
  for (const Case& c : cases) {
    auto tree = ParseValid("/t.jsonnet", c.source);
    ASSERT_TRUE(tree) << c.source;
    const Node* n = tree->Root();
    // For the object rows the literal under test is the key. The added $ bind is among the locals,
    // so fields[0] is the field written in the source.
    if (const auto* o = n->As<Object>()) n = o->fields[0].name;
    const auto* s = n->As<LiteralString>();
    ASSERT_NE(s, nullptr) << c.source;
    EXPECT_EQ(s->value(), c.value) << c.source;
    EXPECT_EQ(s->valueInText(), c.inText) << c.source;
  }
}

}  // namespace
}  // namespace quorvex::syntax
