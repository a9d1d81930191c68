// The evaluator on what the reference suite reaches only in passing: late
// binding through chains of `super`, laziness, the depth limit, imports
// through the importer callback, external values, and the exact text of
// manifested values.
#include "evaluator/evaluator.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace quorvex::evaluator {
namespace {

struct Case {
  const char* name;
  const char* code;
  const char* output;  // without the final newline
};

void ExpectOutputs(const std::vector<Case>& cases, const Options& options = {}) {
  for (const Case& c : cases) {
    Result r = Evaluate("case.jsonnet", c.code, options);
    EXPECT_TRUE(r.ok) << c.name << ": " << r.text;
    EXPECT_EQ(r.text, std::string(c.output) + "\n") << c.name;
  }
}

TEST(EvaluateTest, SelfAndSuperBindLateThroughEveryLayer) {
  ExpectOutputs({
      {"self sees the override", "local a = { x: 1, y: self.x }; (a + { x: 2 }).y", "2"},
      {"super chain of three", "local a = { v: 'a' }, b = { v: super.v + 'b' }, c = { v: super.v + 'c' }; (a + b + c).v",
       "\"abc\""},
      {"super reads the override's self",
       "local a = { n: 1, f: self.n * 10 }, b = { n: 2, f: super.f + 1 }; (a + b).f", "21"},
      {"plus field appends to the field below", "({ l: [1] } + { l+: [2] } + { l+: [3] }).l", "[\n   1,\n   2,\n   3\n]"},
      {"plus field without a field below", "({} + { o+: { a: 1 } }).o.a", "1"},
      {"in super", "local b = { x: 'x' in super, y: 'y' in super }; ({ x: 1 } + b).x && !({ x: 1 } + b).y", "true"},
      {"$ is the outermost object", "({ a: 1, b: { c: $.a } } + { a: 5 }).b.c", "5"},
      {"object locals see self", "({ local two = self.one * 2, one: 1, r: two } + { one: 4 }).r", "8"},
      {"hidden stays hidden, ::: shows it", "{ a:: 1 } + { a: 2 } + { b:: 1 } + { b::: 3 }", "{\n   \"b\": 3\n}"},
      {"comprehension fields see the merged self",
       "{ [k]: self.base + k for k in ['a', 'b'] } + { base:: '_' }", "{\n   \"a\": \"_a\",\n   \"b\": \"_b\"\n}"},
  });
}

TEST(EvaluateTest, UnusedValuesAreNeverComputed) {
  ExpectOutputs({
      {"unused field", "local o = { bad: error 'no', good: 1 }; o.good", "1"},
      {"hidden field with an error", "{ bad:: error 'no', good: 1 }", "{\n   \"good\": 1\n}"},
      {"unused local", "local x = error 'no'; 2", "2"},
      {"unused array element", "[error 'no', 3][1]", "3"},
      {"unused argument", "local f(a, b) = b; f(error 'no', 4)", "4"},
      {"default referring to a later parameter", "local f(a = b, b = 5) = a; f()", "5"},
      {"short circuit", "false && error 'no'", "false"},
  });
}

TEST(EvaluateTest, RuntimeErrorsCarryTheLibraryMessageAndFrames) {
  struct ErrorCase {
    const char* code;
    const char* text;
  };
  const ErrorCase cases[] = {
      {"local f(x) = error 'boom ' + x;\nf('a')",
       "RUNTIME ERROR: boom a\n\tcase.jsonnet:1:14-31\tfunction <f>\n\tcase.jsonnet:2:1-7\t\n"},
      {"{ a: 1 }.b", "RUNTIME ERROR: field does not exist: b\n\tcase.jsonnet:1:1-11\t\n"},
      {"[1][1]", "RUNTIME ERROR: array bounds error: 1 not within [0, 1)\n\tcase.jsonnet:1:1-7\t\n"},
      {"1 / 0", "RUNTIME ERROR: division by zero.\n\tcase.jsonnet:1:1-6\t\n"},
      {"{ x: error 'e' }", "RUNTIME ERROR: e\n\tcase.jsonnet:1:6-15\tobject <anonymous>\n\tDuring manifestation\t\n"},
      {"{ f: function() 1 }", "RUNTIME ERROR: couldn't manifest function in JSON output.\n\tcase.jsonnet:1:6-18\tobject <anonymous>\n\tDuring manifestation\t\n"},
      {"'a' + {} - 1", "RUNTIME ERROR: binary operator - requires matching types, got string and number.\n\tcase.jsonnet:1:1-13\t\n"},
      {"[x for x in 'abc']", "RUNTIME ERROR: In comprehension, can only iterate over array.\n\tcase.jsonnet:1:1-19\t\n"},
      // The target's type is checked before the index is evaluated.
      {"1[error 'index']", "RUNTIME ERROR: can only index objects, strings, and arrays, got number.\n\tcase.jsonnet:1:1-17\t\n"},
      // The reference runs == as std.equals written in Jsonnet: its frames
      // show, at std.equals' place (its row in the library's table).
      {"local A = [1, error 'x'];\nA == [1, 2]",
       "RUNTIME ERROR: x\n\tcase.jsonnet:1:15-24\tthunk <array_element>\n\tstd.jsonnet:152:1\tthunk <a>\n"
       "\tstd.jsonnet:152:1\tfunction <anonymous>\n\tstd.jsonnet:152:1\tfunction <aux>\n"
       "\tstd.jsonnet:152:1\tfunction <anonymous>\n\tstd.jsonnet:152:1\t\n"},
      // Forms the front end desugars differently from the library still
      // give the library's errors.
      {"{ [\"a\"]: 1, a: 2 }", "RUNTIME ERROR: duplicate field name: \"a\"\n\tcase.jsonnet:1:1-19\t\n"},
      {"{ a: 1 } in 'x'",
       "RUNTIME ERROR: the left hand side of the 'in' operator should be a string,  got object\n\tcase.jsonnet:1:1-16\t\n"},
      {"{ [y]: x for x in [1] for y in [x] }", "RUNTIME ERROR: field must be string, got: number\n\tcase.jsonnet:1:1-37\t\n"},
      {"{ a: super.x }",
       "RUNTIME ERROR: attempt to use super when there is no super class.\n\tcase.jsonnet:1:6-11\tobject <anonymous>\n"
       "\tDuring manifestation\t\n"},
      {"{ \"f\"(x): x }",
       "RUNTIME ERROR: couldn't manifest function in JSON output.\n\tcase.jsonnet:1:11\tobject <anonymous>\n"
       "\tDuring manifestation\t\n"},
  };
  for (const auto& c : cases) {
    Result r = Evaluate("case.jsonnet", c.code, {});
    EXPECT_FALSE(r.ok) << c.code;
    EXPECT_EQ(r.text, c.text) << c.code;
  }
}

TEST(EvaluateTest, DeepRecursionFailsAtTheFrameLimitWithoutCrashing) {
  const char* programs[] = {
      "local f(n) = if n == 0 then 0 else 1 + f(n - 1); f(100000)",
      "local x = [x]; x",
      "local o = { a: self.b, b: self.a }; o.a",
      "std.foldl(function(acc, x) [acc], std.range(1, 100000), [])",
      "local a = std.makeArray(100000, function(i) if i == 0 then 0 else a[i - 1] + 1); a[99999]",
      // A failed == runs again as std.equals for the library's trace; nested
      // in itself it must not run again at every level (that never ends).
      "{ c: [1 for v0 in self.c] == null }",
  };
  for (const char* p : programs) {
    Result r = Evaluate("deep.jsonnet", p, {});
    EXPECT_FALSE(r.ok) << p;
    EXPECT_TRUE(r.text.starts_with("RUNTIME ERROR: max stack frames exceeded.\n")) << p << "\n" << r.text;
    EXPECT_TRUE(r.frameLimit) << p;
  }
  // Inputs past what the evaluator holds end as errors, not as a crash.
  const std::string deepJson = "std.parseJson('" + std::string(100000, '[') + std::string(100000, ']') + "')";
  const std::pair<std::string, const char*> hostile[] = {
      {"std.range(0, 1e15)", "RUNTIME ERROR: array too long\n"},
      {"std.makeArray(1e300, function(i) i)", "RUNTIME ERROR: makeArray requires size >= 0, got -9223372036854775808\n"},
      {deepJson, "RUNTIME ERROR: max stack frames exceeded.\n"},
  };
  for (const auto& [p, start] : hostile) {
    Result r = Evaluate("hostile.jsonnet", p, {});
    EXPECT_FALSE(r.ok) << p.substr(0, 60);
    EXPECT_TRUE(r.text.starts_with(start)) << p.substr(0, 60) << "\n" << r.text;
  }
  // Tail calls with tailstrict do not grow the stack: the standard library
  // loops this way.
  ExpectOutputs({{"tailstrict loop", "local f(n, acc) = if n == 0 then acc else f(n - 1, acc + 1) tailstrict; f(100000, 0)",
                  "100000"}});
}

TEST(EvaluateTest, ImportsGoThroughTheImporterOnceEach) {
  std::map<std::string, std::string> files = {
      {"/p/lib.libsonnet", "{ n: 1, dir: std.thisFile }"},
      {"/p/text.txt", "héllo"},
      {"/p/sub/other.libsonnet", "(import '../lib.libsonnet').n + 1"},
  };
  int calls = 0;
  Options options;
  options.importer = [&](const std::string& from, const std::string& path) -> std::expected<ImportedFile, std::string> {
    ++calls;
    std::string dir = from.substr(0, from.rfind('/') + 1);
    std::string full = path.starts_with("/") ? path : dir + path;
    // Fold "sub/../" as a file system would.
    if (auto at = full.find("sub/../"); at != std::string::npos) full.erase(at, 7);
    auto it = files.find(full);
    if (it == files.end()) return std::unexpected(std::string("no such file"));
    return ImportedFile{full, it->second};
  };
  Result r = Evaluate("/p/main.jsonnet",
                      "[(import 'lib.libsonnet').dir, import 'sub/other.libsonnet', importstr 'text.txt',"
                      " std.length(importbin 'text.txt'), (import 'lib.libsonnet').n]",
                      options);
  EXPECT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.text, "[\n   \"/p/lib.libsonnet\",\n   2,\n   \"héllo\",\n   6,\n   1\n]\n");
  EXPECT_EQ(calls, 4);  // lib from main (once), other, lib from sub, text.txt (both forms share one answer per path)

  Result missing = Evaluate("/p/main.jsonnet", "local unused = import 'gone.libsonnet'; import 'nope.libsonnet'", options);
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.text, "RUNTIME ERROR: couldn't open import \"nope.libsonnet\": no such file\n\t/p/main.jsonnet:1:41-64\t\n");

  Options brokenImport;
  brokenImport.importer = [](const std::string&, const std::string&) -> std::expected<ImportedFile, std::string> {
    return ImportedFile{"/p/x.libsonnet", "{ a: }"};
  };
  Result broken = Evaluate("/p/main.jsonnet", "import 'x.libsonnet'", brokenImport);
  EXPECT_FALSE(broken.ok);
  EXPECT_TRUE(broken.text.starts_with("STATIC ERROR: /p/x.libsonnet:1:")) << broken.text;
}

TEST(EvaluateTest, ExternalVariablesAndTopLevelArguments) {
  Options options;
  options.extVars["s"] = {"text", false};
  options.extVars["c"] = {"{ n: 1 + 1 }", true};
  options.topLevelArgs["a"] = {"x", false};
  options.topLevelArgs["b"] = {"[1, 2]", true};
  ExpectOutputs({{"externals", "function(a, b, d = 3) [std.extVar('s'), std.extVar('c').n, a, b, d]",
                  "[\n   \"text\",\n   2,\n   \"x\",\n   [\n      1,\n      2\n   ],\n   3\n]"}},
                options);
  Result missing = Evaluate("t.jsonnet", "function(z) z", options);
  EXPECT_EQ(missing.text, "RUNTIME ERROR: function has no parameter a\n\tTop-level function\t\n");
  // Code given from outside is evaluated only where it is used.
  Options unused;
  unused.topLevelArgs["a"] = {"error 'never'", true};
  unused.extVars["e"] = {"error 'never'", true};
  ExpectOutputs({{"unused externals", "function(a) 1", "1"}}, unused);
  Result undefined = Evaluate("t.jsonnet", "std.extVar('nope')", {});
  EXPECT_EQ(undefined.text, "RUNTIME ERROR: undefined external variable: nope\n\tt.jsonnet:1:1-19\t\n");
}

TEST(EvaluateTest, ManifestsNumbersStringsAndLayoutAsTheCommand) {
  ExpectOutputs({
      {"integers", "[0, -0, 1e15, 12345678901234567890, -3]",
       "[\n   0,\n   -0,\n   1000000000000000,\n   12345678901234567168,\n   -3\n]"},
      {"fractions", "[0.1, 1/3, 1.5e-10, -2.5e-7]",
       "[\n   0.10000000000000001,\n   0.33333333333333331,\n   1.5e-10,\n   -2.4999999999999999e-07\n]"},
      {"large integers print every digit", "1e300 * 2.5",
       "2500000000000000131261900638011050621761171452770397887289635288779506144972270489465928437701119660"
       "1092611095822096954423563080884010764391119804619667674571209680023164395093445755844869702251484223"
       "8308742699986270279759741910220018663185695035623644814697205014210709528917368049096716364850135040"
       "0"},
      {"escapes", "'\"\\\\\\b\\f\\n\\r\\t\\u0001\\u007f\\u0080\\u00a0é😀/'",
       "\"\\\"\\\\\\b\\f\\n\\r\\t\\u0001\\u007f\\u0080\u00a0é😀/\""},
      {"keys sorted by codepoint, empty containers", "{ b: [], a: {}, 'é': 1, Z: null }",
       "{\n   \"Z\": null,\n   \"a\": { },\n   \"b\": [ ],\n   \"é\": 1\n}"},
      {"codepoint length and indexing", "[std.length('h€llo😀'), 'h€llo😀'[5], std.codepoint('€')]",
       "[\n   6,\n   \"😀\",\n   8364\n]"},
      {"compact form inside strings", "'' + { a: [1, { b: 'x' }], c: [] }", "\"{\\\"a\\\": [1, {\\\"b\\\": \\\"x\\\"}], \\\"c\\\": [ ]}\""},
  });
  // YAML reads as the library reads it back from its own JSON rendering.
  ExpectOutputs({
      {"yaml scalars", "std.parseYaml('a: 1\\nb: \"2\"\\nc: x y\\nd: ~\\ne: [true, two]')",
       "{\n   \"a\": 1,\n   \"b\": 2,\n   \"c\": \"x y\",\n   \"d\": \"\",\n   \"e\": [\n      true,\n      \"two\"\n   ]\n}"},
      {"yaml streams", "[std.parseYaml('---\\na: 1\\n'), std.parseYaml('plain'), std.parseYaml('- 1\\n')]",
       "[\n   [\n      {\n         \"a\": 1\n      }\n   ],\n   [\n      \"plain\"\n   ],\n   [\n      1\n   ]\n]"},
  });
  Options string;
  string.stringOutput = true;
  ExpectOutputs({{"string output", "'a\\nb'", "a\nb"}}, string);
  Result notString = Evaluate("s.jsonnet", "1", string);
  EXPECT_EQ(notString.text, "RUNTIME ERROR: expected string result, got: number\n\tDuring manifestation\t\n");
}

TEST(EvaluateTest, ArraysAndStringsBuiltPieceByPieceKeepEveryVersion) {
  // Arrays grow in place and strings concatenate lazily: every earlier
  // value must still read as it was.
  ExpectOutputs({
      {"arrays appended twice from one base",
       "local a = std.range(1, 20), b = a + [21], c = a + [99], d = b + [22]; "
       "[b[20], c[20], d[21], std.length(a), std.length(b), std.length(c), std.length(d)]",
       "[\n   21,\n   99,\n   22,\n   20,\n   21,\n   21,\n   22\n]"},
      {"accumulated array", "std.foldl(function(acc, x) acc + [x], std.range(1, 5000), [])[4321]", "4322"},
      {"accumulated string kept at each step",
       "local s = std.foldl(function(acc, x) acc + [acc[std.length(acc) - 1] + std.toString(x % 10)], std.range(1, 200), ['']); "
       "[std.length(s[100]), s[12], std.length(s[200])]",
       "[\n   100,\n   \"123456789012\",\n   200\n]"},
  });
}

TEST(EvaluateTest, EvaluationsOnSeveralThreadsAreIndependent) {
  // Each evaluation has its own heap; the standard library's tree is shared.
  const std::string program = "local f(n) = if n == 0 then [] else [std.md5(std.toString(n))] + f(n - 1); "
                              "{ n: std.length(f(200)), s: std.join(',', f(3)), o: { [x]: x for x in ['b', 'a'] } }";
  const Result expected = Evaluate("t.jsonnet", program, {});
  ASSERT_TRUE(expected.ok) << expected.text;
  std::vector<std::thread> threads;
  std::vector<Result> results(4);
  for (std::size_t i = 0; i < results.size(); ++i)
    threads.emplace_back([&, i] { results[i] = Evaluate("t.jsonnet", program, {}); });
  for (auto& t : threads) t.join();
  for (const Result& r : results) EXPECT_EQ(r.text, expected.text);
}

TEST(EvaluateTest, MemoryLimitEndsAGrowingProgramWithItsOwnError) {
  // Each step keeps one more string: the live values grow without bound.
  const std::string growing =
      "local f(acc, n) = if n == 0 then std.length(acc) else f(acc + [std.md5(std.toString(n))], n - 1) tailstrict; "
      "f([], 1e7)";
  struct LimitCase {
    std::size_t limit;
    const char* text;
  };
  for (const LimitCase& c : {LimitCase{std::size_t{4} << 20, "RUNTIME ERROR: the evaluation used more than the memory limit of 4 MiB\n"},
                             LimitCase{5000000, "RUNTIME ERROR: the evaluation used more than the memory limit of 5000000 bytes\n"}}) {
    Options options;
    options.memoryLimit = c.limit;
    Result r = Evaluate("grow.jsonnet", growing, options);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, c.text);
    EXPECT_FALSE(r.timedOut);
    // The limit is checked often enough that the heap passes it by little.
    EXPECT_LT(r.heapBytes, c.limit + (std::size_t{2} << 20));
  }
  // Only live values count: a loop that makes far more garbage than the
  // limit (every step a new string, scope and thunks) while keeping one
  // string ends well.
  Options tight;
  tight.memoryLimit = std::size_t{4} << 20;
  ExpectOutputs({{"garbage past the limit",
                  "local f(s, n) = if n == 0 then s else f(std.md5(s + n), n - 1) tailstrict; std.length(f('', 100000))",
                  "32"}},
                tight);
  // A limit far above what a program needs changes nothing.
  Options roomy;
  roomy.memoryLimit = std::size_t{256} << 20;
  ExpectOutputs({{"small program under the limit", "std.length(std.join(',', std.map(std.toString, std.range(1, 1000))))", "3892"}},
                roomy);
}

// Values still in use survive the collections made while the evaluation runs,
// on the evaluator's own thread and on the caller's: the collector finds them
// through either thread's stack.
TEST(EvaluateTest, CollectionsDuringTheEvaluationKeepEveryLiveValue) {
  // Garbage on every step (the md5 strings and scopes), while the earlier
  // parts of the result, lazily kept fields and ropes stay reachable only
  // from the values being built.
  const std::string program =
      "local step(acc, i) = acc + [{ k: std.md5(std.toString(i)), n: i, s: 'x' + std.toString(i) }]; "
      "local arr = std.foldl(step, std.range(1, 20000), []); "
      "local o = { [std.toString(i)]: arr[i].k for i in std.range(0, 19999) }; "
      "local rope = std.foldl(function(s, i) s + arr[i].s, std.range(0, 1999), ''); "
      "{ n: std.length(arr), last: arr[19999], sum: std.foldl(function(a, e) a + e.n, arr, 0), "
      "  field: o['12345'], len: std.length(rope), head: std.substr(rope, 0, 12) }";
  const std::string expected =
      "{\n   \"field\": \"a3590023df66ac92ae35e3316026d17d\",\n   \"head\": \"x1x2x3x4x5x6\",\n   \"last\": {\n"
      "      \"k\": \"d9798cdf31c02d86b8b81cc119d94836\",\n      \"n\": 20000,\n      \"s\": \"x20000\"\n   },\n"
      "   \"len\": 8893,\n   \"n\": 20000,\n   \"sum\": 200010000\n}\n";
  EXPECT_EQ(Evaluate("live.jsonnet", program, {}).text, expected);
  // The caller's own thread (here the test's main thread), and another
  // thread the collector has not seen before.
  EXPECT_EQ(EvaluateOnThisThread("live.jsonnet", program, {}, std::size_t{4} << 20).text, expected);
  Result other;
  std::thread t([&] { other = EvaluateOnThisThread("live.jsonnet", program, {}, std::size_t{4} << 20); });
  t.join();
  EXPECT_EQ(other.text, expected);
}

TEST(EvaluateTest, TimeLimitEndsAnEndlessLoop) {
  // A tail call in a loop that never ends: neither the stack nor the heap
  // stops it, only the clock.
  const std::string endless = "local f(x) = f(x + 1) tailstrict; f(0)";
  struct TimeCase {
    std::chrono::milliseconds limit;
    const char* text;
  };
  for (const TimeCase& c : {TimeCase{std::chrono::milliseconds(50), "RUNTIME ERROR: the evaluation took longer than the time limit of 50 ms\n"},
                            TimeCase{std::chrono::milliseconds(1000), "RUNTIME ERROR: the evaluation took longer than the time limit of 1 s\n"}}) {
    Options options;
    options.timeLimit = c.limit;
    Result r = Evaluate("loop.jsonnet", endless, options);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.text, c.text);
  }
  // A native function that only allocates, never reaching the evaluation
  // loop, is stopped as its heap grows.
  Options quick;
  quick.timeLimit = std::chrono::milliseconds(20);
  Result r = Evaluate("range.jsonnet", "std.length(std.range(1, 1e9))", quick);
  EXPECT_EQ(r.text, "RUNTIME ERROR: the evaluation took longer than the time limit of 20 ms\n");
  EXPECT_TRUE(r.timedOut);
  Options roomy;
  roomy.timeLimit = std::chrono::minutes(10);
  ExpectOutputs({{"short program within the limit", "std.foldl(function(a, b) a + b, std.range(1, 100), 0)", "5050"}}, roomy);
}

}  // namespace
}  // namespace quorvex::evaluator
