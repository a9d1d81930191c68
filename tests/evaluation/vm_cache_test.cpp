#include "evaluation/vm_cache.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "evaluation/overlay_importer.hpp"
#include "support/uri.hpp"

namespace quorvex::evaluation {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class VmCacheTest : public ::testing::Test {
 protected:
  VmCacheTest() {
    root_ = fs::temp_directory_path() / ("quorvex-vmcache-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(counter_++));
    fs::create_directories(root_);
    const std::string root = root_.string();
    importer_ = std::make_shared<OverlayImporter>(
        overlay_, support::PathToURI(root),
        [root](std::string_view name) -> support::Result<std::string> {
          std::ifstream in(root + "/" + std::string(name));
          if (!in) return support::Fail("open " + std::string(name) + ": no such file or directory");
          return std::string(std::istreambuf_iterator<char>(in), {});
        },
        std::vector<std::string>{});
  }
  ~VmCacheTest() override { fs::remove_all(root_); }

  void Write(const std::string& rel, const std::string& text) { std::ofstream(root_ / rel) << text; }
  std::string Path(const std::string& rel) const { return (root_ / rel).string(); }
  std::string URI(const std::string& rel) const { return support::PathToURI(Path(rel)); }
  syntax::Tree Tree(const std::string& rel, const std::string& text) {
    auto t = syntax::Parse(Path(rel), text);
    EXPECT_TRUE(t) << t.error().Text();
    return t ? *t : syntax::Tree();
  }

  static inline int counter_ = 0;
  fs::path root_;
  overlay::Overlay overlay_;
  std::shared_ptr<OverlayImporter> importer_;
  VmHolder holder_{QUORVEX_BINARY};
};

TEST_F(VmCacheTest, SameDocumentKeepsTheMachineAnotherOneReplacesIt) {
  testing::internal::CaptureStderr();
  auto a1 = holder_.Get(URI("a.jsonnet"), importer_);
  const std::string first = testing::internal::GetCapturedStderr();
  EXPECT_THAT(first, HasSubstr("]flusing jsonnet vm cache (changed file to " + URI("a.jsonnet") + ")\n"));

  testing::internal::CaptureStderr();
  auto a2 = holder_.Get(URI("a.jsonnet"), importer_);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(a1, a2);
  EXPECT_EQ(a1->From(), URI("a.jsonnet"));

  testing::internal::CaptureStderr();
  auto b = holder_.Get(URI("b.jsonnet"), importer_);
  const std::string switched = testing::internal::GetCapturedStderr();
  EXPECT_NE(b, a1);
  EXPECT_THAT(switched, HasSubstr("flusing jsonnet vm cache (changed file to " + URI("b.jsonnet") + ")"));
  // The replaced machine still works for whoever holds it.
  auto out = a1->Evaluate(Tree("a.jsonnet", "{}"));
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "{ }\n");
}

TEST_F(VmCacheTest, ImportedFilesAreFrozenUntilTheMachineIsReplaced) {
  Write("lib.libsonnet", "{ v: 1 }");
  const auto doc = Tree("a.jsonnet", "(import 'lib.libsonnet').v");
  auto vm = holder_.Get(URI("a.jsonnet"), importer_);
  auto first = vm->Evaluate(doc);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, "1\n");

  Write("lib.libsonnet", "{ v: 2 }");
  auto again = holder_.Get(URI("a.jsonnet"), importer_)->Evaluate(doc);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, "1\n");

  holder_.Get(URI("b.jsonnet"), importer_);
  auto fresh = holder_.Get(URI("a.jsonnet"), importer_)->Evaluate(doc);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(*fresh, "2\n");
}

TEST_F(VmCacheTest, EvaluationUsesTheTreesTextAndName) {
  auto vm = holder_.Get(URI("a.jsonnet"), importer_);
  auto got = vm->Evaluate(Tree("a.jsonnet", "{ a: error 'x' }"));
  ASSERT_FALSE(got);
  EXPECT_EQ(formatRuntimeError(got.error()),
            "RUNTIME ERROR: x\n    " + Path("a.jsonnet") + ":1:6-15: object <anonymous>\n    During manifestation: \n");
  // Use hands the machine to any action and returns what it returns.
  EXPECT_EQ(vm->Use([](JsonnetVM& m) { return m.Evaluate("/x/y.jsonnet", "1 + 1").value_or("failed"); }), "2\n");
}

TEST_F(VmCacheTest, ImportASTParsesEachFoundAtFileOnce) {
  Write("lib.libsonnet", "{ v: 1 }");
  fs::create_directories(root_ / "sub");
  auto vm = holder_.Get(URI("a.jsonnet"), importer_);
  auto first = vm->ImportAST(Path("a.jsonnet"), "lib.libsonnet");
  ASSERT_TRUE(first.Tree);
  EXPECT_EQ(first.URI, URI("lib.libsonnet"));
  EXPECT_EQ(first.Tree->FileName(), Path("lib.libsonnet"));
  // Another import path from another directory lands on the same file: the same tree.
  auto second = vm->ImportAST(Path("sub/b.jsonnet"), "../lib.libsonnet");
  ASSERT_TRUE(second.Tree);
  EXPECT_EQ(*second.Tree, *first.Tree);

  auto missing = vm->ImportAST(Path("a.jsonnet"), "nope.libsonnet");
  EXPECT_FALSE(missing.Tree);
  EXPECT_EQ(missing.URI, "");
}

TEST_F(VmCacheTest, ImportASTOfAnUnparseableFile) {
  Write("bad.libsonnet", "{ v: ");
  auto vm = holder_.Get(URI("a.jsonnet"), importer_);
  auto first = vm->ImportAST(Path("a.jsonnet"), "bad.libsonnet");
  EXPECT_FALSE(first.Tree);
  EXPECT_EQ(first.URI, "");
  // Later calls find the kept failure: no tree, but the found-at URI.
  auto later = vm->ImportAST(Path("a.jsonnet"), "./bad.libsonnet");
  EXPECT_FALSE(later.Tree);
  EXPECT_EQ(later.URI, URI("bad.libsonnet"));
}

}  // namespace
}  // namespace quorvex::evaluation
