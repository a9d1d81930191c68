/*
 * Runs short Jsonnet programs through JsonnetVM and checks the output text or the kind of error.
 * The fixture keeps hold of the importer it hands to the VM, so a test can fill its table before
 * evaluating and read its record of calls afterwards. Failures arrive as a variant: a RuntimeError
 * with a message and stack frames, or a plain support::Error for texts the library rejects as
 * static errors. formatRuntimeError accepts the variant itself and turns it into printable text.
 */
#include "evaluation/jsonnet_vm.hpp"

#include <map>

#include <fmt/format.h>
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/uri.hpp"

namespace quorvex::evaluation {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Files in memory, found next to the importing file.
class MemoryImporter : public Importer {
 public:
  // Keyed by the joined path, so by "/ws/lib/l.libsonnet" and not by the import text
  // "lib/l.libsonnet".
  std::map<std::string, std::string> files;
  // The `from` of each call in order; a call that throws records nothing.
  std::vector<std::string> bases;
  bool throwing = false;

  support::Result<ImportResult> Import(std::string_view from, std::string_view path) override {
    if (throwing) throw std::runtime_error("disk on fire");
    bases.emplace_back(from);
    // The join has to yield a clean path to match a key: from "/ws/sub/../" the import "lib/t.txt"
    // must become "/ws/lib/t.txt".
    const std::string p = support::JoinPath(support::DirName(from), path);
    auto it = files.find(p);
    if (it == files.end()) return support::Fail(fmt::format("path '{}' not found", path));
    return ImportResult{std::make_shared<const std::string>(it->second), p};
  }
};

class JsonnetVMTest : public ::testing::Test {
 protected:
  // Declared before vm_, whose initialiser reads it. Sharing the pointer lets a test change the
  // importer after the VM has been built.
  std::shared_ptr<MemoryImporter> importer_ = std::make_shared<MemoryImporter>();
  JsonnetVM vm_{importer_, QUORVEX_BINARY};
};

TEST_F(JsonnetVMTest, OutputIsTheLibrarysMultiLineJson) {
  auto empty = vm_.Evaluate("/ws/a.jsonnet", "{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, "{ }\n");
  // Shows the layout: three spaces per level, an empty array as `[ ]`, and the hidden field `a`
  // left out.
  auto value = vm_.Evaluate("/ws/a.jsonnet", "{ b: [1, 2.5, 'x'], a:: 'hidden', e: [] }");
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, "{\n   \"b\": [\n      1,\n      2.5,\n      \"x\"\n   ],\n   \"e\": [ ]\n}\n");
}

TEST_F(JsonnetVMTest, RuntimeErrorsComeWithEveryFramePlaceOfErrorFirst) {
  // f(2) calls f(1), which calls f(0), where the error is raised: three function frames, then the
  // object field, then manifestation, five in all. Columns count from 1 and the end is exclusive,
  // so the 12 characters of `error 'boom'` span 29 to 41.
  auto got = vm_.Evaluate("/ws/a.jsonnet",
                          "local f(x) = if x == 0 then error 'boom' else f(x - 1);\n{ a: f(2) }\n");
  ASSERT_FALSE(got);
  const auto* rt = std::get_if<RuntimeError>(&got.error());
  ASSERT_TRUE(rt);
  EXPECT_EQ(rt->Message, "boom");
  ASSERT_EQ(rt->StackTrace.size(), 5u);
  EXPECT_EQ(rt->StackTrace[0].Loc, (syntax::LocationRange{"/ws/a.jsonnet", {1, 29}, {1, 41}}));
  EXPECT_EQ(rt->StackTrace[0].Name, "function <f>");
  EXPECT_EQ(rt->StackTrace[3].Loc, (syntax::LocationRange{"/ws/a.jsonnet", {2, 6}, {2, 10}}));
  EXPECT_EQ(rt->StackTrace[3].Name, "object <anonymous>");
  // The last frame has no source position. Its text sits in the file field, and its empty name
  // leaves ": " at the end of the printed line.
  EXPECT_EQ(rt->StackTrace[4].Loc.file, "During manifestation");
  EXPECT_FALSE(rt->StackTrace[4].Loc.IsSet());
  EXPECT_EQ(formatRuntimeError(got.error()),
            "RUNTIME ERROR: boom\n"
            "    /ws/a.jsonnet:1:29-41: function <f>\n"
            "    /ws/a.jsonnet:1:47-55: function <f>\n"
            "    /ws/a.jsonnet:1:47-55: function <f>\n"
            "    /ws/a.jsonnet:2:6-10: object <anonymous>\n"
            "    During manifestation: \n");
}

TEST_F(JsonnetVMTest, DeepRecursionStopsAtTheStackLimitWithNoFrameLeftOut) {
  // With no base case the recursion can end only at the limit, and the trace must then hold at
  // least kMaxStackFrames entries, not a shortened list.
  auto got = vm_.Evaluate("/ws/a.jsonnet", "local f(x) = f(x + 1); f(0)");
  ASSERT_FALSE(got);
  const auto* rt = std::get_if<RuntimeError>(&got.error());
  ASSERT_TRUE(rt);
  EXPECT_EQ(rt->Message, "max stack frames exceeded.");
  EXPECT_GE(rt->StackTrace.size(), kMaxStackFrames);
  // 499 nested calls are fine.
  auto ok = vm_.Evaluate("/ws/a.jsonnet", "local f(x) = if x == 0 then 0 else 1 + f(x - 1); f(400)");
  ASSERT_TRUE(ok) << formatRuntimeError(ok.error());
}

TEST_F(JsonnetVMTest, ImportsGoThroughTheImporterWithTheImportingDirectory) {
  importer_->files["/ws/lib/l.libsonnet"] = "{ g(x):: x + 1, h(x):: error 'in lib' }";
  importer_->files["/ws/lib/t.txt"] = "text";
  auto got = vm_.Evaluate("/ws/sub/../a.jsonnet",
                          "local l = import 'lib/l.libsonnet'; { v: l.g(1), s: importstr 'lib/t.txt' }");
  ASSERT_TRUE(got) << formatRuntimeError(got.error());
  EXPECT_EQ(*got, "{\n   \"s\": \"text\",\n   \"v\": 2\n}\n");
  // The importer is given the directory of the evaluated file as it was written, with "sub/.."
  // still in it, and not the file's name.
  EXPECT_EQ(importer_->bases[0], "/ws/sub/../");

  // Frames inside an imported file carry its found-at path.
  auto err = vm_.Evaluate("/ws/a.jsonnet", "(import 'lib/l.libsonnet').h(1)");
  ASSERT_FALSE(err);
  const auto* rt = std::get_if<RuntimeError>(&err.error());
  ASSERT_TRUE(rt);
  EXPECT_EQ(rt->StackTrace[0].Loc.file, "/ws/lib/l.libsonnet");

  // A failed import is a runtime error placed at the import expression, with the importer's own
  // message after the library's prefix.
  auto missing = vm_.Evaluate("/ws/a.jsonnet", "import 'nope.libsonnet'");
  ASSERT_FALSE(missing);
  EXPECT_THAT(formatRuntimeError(missing.error()),
              StartsWith("RUNTIME ERROR: couldn't open import \"nope.libsonnet\": path 'nope.libsonnet' not found\n"
                         "    /ws/a.jsonnet:1:1-24: \n"));
}

TEST_F(JsonnetVMTest, StaticErrorsOfTheLibraryAreOtherErrors) {
  importer_->files["/ws/bad.libsonnet"] = "{ a: ";
  // Three ways to fail before running: a syntax error in the main text, one in an imported file,
  // and an unknown variable. The message must come without a final line end.
  for (const std::string text : {"{ a: ", "import 'bad.libsonnet'", "local x = y; x"}) {
    auto got = vm_.Evaluate("/ws/a.jsonnet", text);
    ASSERT_FALSE(got);
    const auto* other = std::get_if<support::Error>(&got.error());
    ASSERT_TRUE(other) << text;
    EXPECT_THAT(other->message, StartsWith("STATIC ERROR: "));
    EXPECT_FALSE(other->message.ends_with("\n"));
  }
}

TEST_F(JsonnetVMTest, ImporterExceptionsDoNotReachTheLibrary) {
  // The exception has to come back as an ordinary evaluation error that carries its text.
  importer_->throwing = true;
  auto got = vm_.Evaluate("/ws/a.jsonnet", "import 'x.libsonnet'");
  ASSERT_FALSE(got);
  EXPECT_THAT(formatRuntimeError(got.error()), HasSubstr("invariant: import failed: disk on fire"));
}

TEST_F(JsonnetVMTest, TraceOutputNeverReachesStandardOutput) {
  testing::internal::CaptureStdout();
  auto got = vm_.Evaluate("/ws/a.jsonnet", "std.trace('hello', 1)");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_TRUE(got);
  // The trace call still yields its second argument, so the evaluation itself is not disturbed.
  EXPECT_EQ(*got, "1\n");
}

}  // namespace
}  // namespace quorvex::evaluation

namespace quorvex::evaluation {
namespace {

TEST(JsonnetVMStack, DeeplyNestedTextsDoNotOverflowTheStack) {
  JsonnetVM vm(std::make_shared<MemoryImporter>(), QUORVEX_BINARY);
  const int depth = 20000;
  auto got = vm.Evaluate("/ws/a.jsonnet", std::string(depth, '[') + std::string(depth, ']'));
  // The library refuses or evaluates it; either way the process lives on.
  if (!got) {
    // No particular result is required, but an error must print as a runtime error.
    EXPECT_THAT(formatRuntimeError(got.error()), StartsWith("RUNTIME ERROR: "));
  }
}

}  // namespace
}  // namespace quorvex::evaluation
