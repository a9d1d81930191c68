// The standard library, function by function, against the `jsonnet` command
// (the reference, version 0.18) wherever that has the function: each line
// of the case files in tests/evaluator/stdlib/ is a program whose output,
// or error with its whole trace, must be the library's (positions inside
// std.jsonnet aside: the reference's are in its own file, ours name our
// table's row). A line may instead give what the program must give:
//
//   EXPR                     the library's answer
//   ~EXPR                    the library's message: where the reference's
//                            trace shows the insides of its Jsonnet code
//   EXPR  ==>  VALUE         the value (Jsonnet, evaluated by itself)
//   EXPR  ==>  error: TEXT   a runtime error with this message
//
// The second and third forms are for functions the reference gained after
// 0.18 and for answers the current reference changed.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "common/command_run.hpp"
#include "evaluator/evaluator.hpp"
#include "evaluator/stdlib/library.hpp"

namespace quorvex::evaluator {
namespace {

// The program's name in traces, the command's own for -e.
const std::string kFile = "<cmdline>";

// The `jsonnet` command's answer: its output, or its error without the
// lines std.trace wrote before it.
std::string Library(const std::string& code, bool* ok) {
  testutil::CommandResult r = testutil::RunCommand({"jsonnet", "--max-trace", "0", "-e", code});
  *ok = r.status == 0;
  if (*ok) return r.out;
  std::string err;
  std::size_t at = 0;
  while (at < r.err.size()) {
    std::size_t end = r.err.find('\n', at);
    std::string line = r.err.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
    if (!line.starts_with("TRACE: ")) err += line;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return err;
}

Result Ours(const std::string& code) {
  Options o;
  o.maxTrace = 0;
  // Huge counts end at the limit instead of taking the machine's memory.
  o.memoryLimit = std::size_t{512} << 20;
  return Evaluate(kFile, code, o);
}

std::string Redacted(std::string s) {
  const std::string place = "\tstd.jsonnet:";
  for (std::size_t at = s.find(place); at != std::string::npos; at = s.find(place, at + 1)) {
    std::size_t end = s.find('\t', at + place.size());
    if (end == std::string::npos) break;
    s.erase(at + place.size() - 1, end - (at + place.size() - 1));
  }
  return s;
}

std::string FirstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

struct Case {
  std::string file;
  int line;
  std::string code;
  enum { kLibrary, kMessage, kValue, kError } kind;
  std::string expected;
};

std::vector<Case> ReadCases(const std::string& topic) {
  std::vector<Case> cases;
  std::ifstream in(std::string(QUORVEX_SOURCE_DIR) + "/tests/evaluator/stdlib/" + topic + ".txt");
  EXPECT_TRUE(in) << topic;
  std::string text;
  int line = 0;
  while (std::getline(in, text)) {
    ++line;
    if (text.empty() || text[0] == '#') continue;
    Case c{topic, line, text, Case::kLibrary, {}};
    if (std::size_t arrow = text.find("  ==>  "); arrow != std::string::npos) {
      c.code = text.substr(0, arrow);
      c.expected = text.substr(arrow + 7);
      c.kind = c.expected.starts_with("error: ") ? Case::kError : Case::kValue;
      if (c.kind == Case::kError) c.expected = "RUNTIME ERROR: " + c.expected.substr(7);
    } else if (text[0] == '~') {
      c.code = text.substr(1);
      c.kind = Case::kMessage;
    }
    cases.push_back(c);
  }
  return cases;
}

void RunTopic(const std::string& topic) {
  for (const Case& c : ReadCases(topic)) {
    SCOPED_TRACE(c.file + ".txt:" + std::to_string(c.line) + ": " + c.code);
    Result ours = Ours(c.code);
    switch (c.kind) {
      case Case::kLibrary:
      case Case::kMessage: {
        bool ok = false;
        std::string theirs = Library(c.code, &ok);
        EXPECT_EQ(ours.ok, ok) << ours.text;
        if (c.kind == Case::kLibrary) EXPECT_EQ(Redacted(ours.text), Redacted(theirs));
        else EXPECT_EQ(FirstLine(ours.text), FirstLine(theirs)) << ours.text;
        break;
      }
      case Case::kValue: {
        Result expected = Ours(c.expected);
        ASSERT_TRUE(expected.ok) << expected.text;
        EXPECT_TRUE(ours.ok) << ours.text;
        EXPECT_EQ(ours.text, expected.text);
        break;
      }
      case Case::kError:
        EXPECT_FALSE(ours.ok) << ours.text;
        EXPECT_EQ(FirstLine(ours.text), c.expected) << ours.text;
        break;
    }
  }
}

TEST(StdlibTest, Reflection) { RunTopic("reflection"); }
TEST(StdlibTest, Maths) { RunTopic("maths"); }
TEST(StdlibTest, Strings) { RunTopic("strings"); }
TEST(StdlibTest, Format) { RunTopic("format"); }
TEST(StdlibTest, Parsing) { RunTopic("parsing"); }
TEST(StdlibTest, Manifest) { RunTopic("manifest"); }
TEST(StdlibTest, Arrays) { RunTopic("arrays"); }
TEST(StdlibTest, Sets) { RunTopic("sets"); }
TEST(StdlibTest, Objects) { RunTopic("objects"); }
TEST(StdlibTest, Compare) { RunTopic("compare"); }
TEST(StdlibTest, Hashes) { RunTopic("hashes"); }
TEST(StdlibTest, Documentation) { RunTopic("documentation"); }

// Whatever it is given, a library function answers or fails with a runtime
// error: never a crash (the sanitizers watch), a hang or memory without
// bound (the limits end those with their own errors). Each parameter takes
// each kind of value, the others other kinds.
TEST(StdlibTest, EveryFunctionTakesEveryKindOfValue) {
  const std::vector<std::string> values = {
      "null", "true", "0", "-1", "2.5", "1e300", "-1e300", "''", "'h\u00e9llo'", "std.char(55296)", "'%s %(a)d %'",
      "[]", "[1, 'a', null, [2]]", "{}", "{a: 1, b:: [2], c: {d: null}}", "function(x) x", "function() 1",
      "error 'never forced'", "std.range(1, 20)", "[3, 1, 2]", "'a: [1, b]\n- c'", "'{\"a\": [1, 2'"};
  Options options;
  options.timeLimit = std::chrono::seconds(10);
  options.memoryLimit = std::size_t{256} << 20;
  for (const stdlib::Entry& e : stdlib::Library()) {
    if (e.style == stdlib::Style::kField || e.internal) continue;
    std::size_t n = e.params.size();
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t k = 0; k < values.size(); ++k) {
        std::string call = "std." + std::string(e.name) + "(";
        for (std::size_t j = 0; j < n; ++j) call += (j ? ", " : "") + values[(k + j * 7 + (j == i ? 0 : 3)) % values.size()];
        call += ")";
        Result r = Evaluate("every.jsonnet", call, options);
        EXPECT_TRUE(r.ok || r.text.starts_with("RUNTIME ERROR: ")) << call << "\n" << r.text;
      }
    }
  }
}

// Every function of the table is a hidden field of `std` with the table's
// parameters, and the library's every function is in the table.
TEST(StdlibTest, TheTableIsStd) {
  for (const stdlib::Entry& e : stdlib::Library()) {
    if (e.internal) continue;
    SCOPED_TRACE(std::string(e.name));
    std::string code = "[std.objectHasAll(std, '" + std::string(e.name) + "'), std.objectHas(std, '" +
                       std::string(e.name) + "')]";
    EXPECT_EQ(Ours(code).text, "[\n   true,\n   false\n]\n");
    if (e.style == stdlib::Style::kField) continue;
    EXPECT_EQ(Ours("std.length(std." + std::string(e.name) + ")").text, std::to_string(e.params.size()) + "\n");
    // Each parameter takes its name as a named argument.
    for (const stdlib::Param& p : e.params) {
      Result r = Ours("std." + std::string(e.name) + "(" + std::string(p.name) + "=null)");
      EXPECT_EQ(r.text.find("has no parameter"), std::string::npos) << p.name << ": " << r.text;
    }
  }
  bool ok = false;
  std::string names = Library("std.objectFieldsAll(std)", &ok);
  ASSERT_TRUE(ok);
  for (std::size_t at = names.find('"'); at != std::string::npos; at = names.find('"', names.find('"', at + 1) + 1)) {
    std::string name = names.substr(at + 1, names.find('"', at + 1) - at - 1);
    EXPECT_NE(stdlib::Find(name), nullptr) << name;
  }
}

}  // namespace
}  // namespace quorvex::evaluator
