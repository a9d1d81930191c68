/*
 * Checks where an import is looked for, in which order, and whose text is returned. The fixture
 * pairs a scratch workspace on disk with an overlay of open documents; tests write files or open
 * documents, import through an OverlayImporter, and compare the found-at path, the contents, the
 * candidate list in the error or the trace on standard error. A missing file is often imported on
 * purpose, because the error then lists the candidates in search order. The last tests take the
 * path helpers alone, with markers supplied by a lambda instead of the disk.
 */
#include "evaluation/overlay_importer.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <fmt/format.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "evaluation/root_fs.hpp"
#include "support/uri.hpp"

namespace quorvex::evaluation {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A scratch directory holding the workspace "ws" and a sibling "outside".
class Workspace {
 public:
  // The process id keeps test programs running side by side apart, and the counter does the same
  // for workspaces made within one process.
  Workspace() {
    base_ = fs::temp_directory_path() / ("quorvex-importer-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(counter_++));
    fs::create_directories(base_ / "ws");
    fs::create_directories(base_ / "outside");
  }
  ~Workspace() { fs::remove_all(base_); }
  std::string Root() const { return (base_ / "ws").string(); }
  std::string Base() const { return base_.string(); }
  // `rel` starts at the scratch directory, not at the workspace: "ws/x.libsonnet" lands inside the
  // workspace, "x.libsonnet" next to it. The temporary stream is closed at the end of its
  // statement, so the text is on disk when this returns.
  void Write(const std::string& rel, const std::string& text) const {
    fs::path p = base_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
  // Reads under the root by clean relative names, as the server's view does.
  RootReader Reader() const {
    // The reader captures its own copy of the root, so it does not depend on this object staying
    // alive.
    std::string root = Root();
    return [root](std::string_view name) -> support::Result<std::string> {
      // Looking at the start of the name is enough for a clean relative name, since such a name
      // can have ".." only at its front.
      if (name.empty() || name.starts_with("/") || name == ".." || name.starts_with("../")) {
        return support::Fail(fmt::format("open {}: no such file or directory", name));
      }
      std::ifstream in(root + "/" + std::string(name));
      // On Linux an ifstream can open a directory without an error, hence the separate check.
      if (!in || fs::is_directory(root + "/" + std::string(name))) {
        return support::Fail(fmt::format("open {}: no such file or directory", name));
      }
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
  }

 private:
  static inline int counter_ = 0;
  fs::path base_;
};

// Candidates are listed as URIs in errors and traces, while found-at paths are plain paths;
// expected texts therefore wrap the former in this.
std::string U(const std::string& path) { return support::PathToURI(path); }

class OverlayImporterTest : public ::testing::Test {
 protected:
  // The importer sees overlay_ as it is at each import, so documents opened after this call count
  // too. `paths` are the search paths tried after the importing directory and before the library
  // paths of SetJPaths.
  OverlayImporter Make(std::vector<std::string> paths = {}) {
    return OverlayImporter(overlay_, U(ws_.Root()), ws_.Reader(), std::move(paths));
  }
  // Imports and returns the found-at path, or the error message.
  std::string FoundAt(OverlayImporter& imp, const std::string& from, const std::string& path) {
    // A failed import gives a text that cannot equal a path, so a failing comparison prints the
    // reason.
    auto got = imp.Import(from, path);
    return got ? got->FoundAt : "error: " + got.error().message;
  }

  // The test framework builds a new fixture for every test, so files and open documents do not
  // carry over from one to the next.
  Workspace ws_;
  overlay::Overlay overlay_;
};

TEST_F(OverlayImporterTest, RootComesBeforeTheImportingDirectory) {
  ws_.Write("ws/lib.libsonnet", "1");
  ws_.Write("ws/sub/lib.libsonnet", "2");
  ws_.Write("ws/sub/only.libsonnet", "3");
  auto imp = Make();
  const std::string r = ws_.Root();
  // Only one import runs while standard error is captured, so the log holds the lines of that
  // import and no others.
  testing::internal::CaptureStderr();
  auto got = imp.Import(r + "/sub/main.jsonnet", "lib.libsonnet");
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->FoundAt, r + "/lib.libsonnet");
  EXPECT_EQ(*got->Contents, "1");
  const std::string list = "[" + U(r + "/lib.libsonnet") + " " + U(r + "/sub/lib.libsonnet") + "]";
  // Matching starts at the "]" that closes the line's prefix, which leaves the prefix itself open.
  EXPECT_THAT(log, HasSubstr("]read-path: path='lib.libsonnet' from='" + r + "/sub/main.jsonnet' candidates=" +
                             list + "\n"));
  EXPECT_THAT(log, HasSubstr("]searching for path 'lib.libsonnet' in candidates " + list + "\n"));
  EXPECT_THAT(log, HasSubstr("]read file lib.libsonnet in "));
  EXPECT_THAT(log, HasSubstr(" (size=1 err=<nil>)\n"));
  EXPECT_THAT(log, HasSubstr("]read-path-hit: path='lib.libsonnet' foundAt=" + r + "/lib.libsonnet\n"));

  // Missing at the root, so the second candidate, next to the importing file, is taken.
  EXPECT_EQ(FoundAt(imp, r + "/sub/main.jsonnet", "only.libsonnet"), r + "/sub/only.libsonnet");
}

TEST_F(OverlayImporterTest, CandidateOrderWithSearchPathsAndLibraryPaths) {
  const std::string r = ws_.Root();
  const std::string abs = ws_.Base() + "/outside/jlib";
  auto imp = Make({"bazel-bin"});
  // A relative library path is taken from the workspace root, an absolute one is used as it
  // stands.
  imp.SetJPaths({"vendor", abs});
  auto got = imp.Import(r + "/sub/a.jsonnet", "x.libsonnet");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, "path 'x.libsonnet' not found in candidates [" + U(r + "/x.libsonnet") + " " +
                                     U(r + "/sub/x.libsonnet") + " " + U(r + "/bazel-bin/x.libsonnet") + " " +
                                     U(r + "/vendor/x.libsonnet") + " " + U(abs + "/x.libsonnet") + "]");

  // Each place wins once everything before it is missing.
  ws_.Write("outside/jlib/x.libsonnet", "abs");
  // The files are written from the last candidate to the first, so each new one must win over
  // those already there. This also shows that the importer searches again at every import and does
  // not hold on to an earlier answer.
  EXPECT_EQ(FoundAt(imp, r + "/sub/a.jsonnet", "x.libsonnet"), abs + "/x.libsonnet");
  ws_.Write("ws/vendor/x.libsonnet", "vendor");
  EXPECT_EQ(FoundAt(imp, r + "/sub/a.jsonnet", "x.libsonnet"), r + "/vendor/x.libsonnet");
  ws_.Write("ws/bazel-bin/x.libsonnet", "bazel");
  EXPECT_EQ(FoundAt(imp, r + "/sub/a.jsonnet", "x.libsonnet"), r + "/bazel-bin/x.libsonnet");
  ws_.Write("ws/sub/x.libsonnet", "sub");
  EXPECT_EQ(FoundAt(imp, r + "/sub/a.jsonnet", "x.libsonnet"), r + "/sub/x.libsonnet");

  // New library paths are in force for the next import.
  imp.SetJPaths({});
  // Asks for a name that exists nowhere, since x.libsonnet would be found by now and give no
  // candidate list. SetJPaths replaces the earlier list as a whole.
  auto none = imp.Import(r + "/other/a.jsonnet", "y.libsonnet");
  ASSERT_FALSE(none);
  EXPECT_THAT(none.error().message, ::testing::Not(HasSubstr("vendor")));
}

TEST_F(OverlayImporterTest, ParentPathsTryOutsideTheWorkspaceFirst) {
  const std::string r = ws_.Root();
  ws_.Write("ws/x.libsonnet", "inside");
  auto imp = Make();
  testing::internal::CaptureStderr();
  // Joined to the root, "../x.libsonnet" leaves the workspace; joined to "sub" it names the file
  // in the root. The first does not exist yet, so the second answers.
  auto got = imp.Import(r + "/sub/a.jsonnet", "../x.libsonnet");
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->FoundAt, r + "/x.libsonnet");
  EXPECT_THAT(log, HasSubstr("candidates=[" + U(ws_.Base() + "/x.libsonnet") + " " + U(r + "/x.libsonnet") + "]"));
  EXPECT_THAT(log, HasSubstr("]attempting import of file outside of workspace (root=" + r + "): ../x.libsonnet\n"));

  // With a file at the outer place, the same import now resolves there, since the root's candidate
  // comes first.
  ws_.Write("x.libsonnet", "outside");
  got = imp.Import(r + "/sub/a.jsonnet", "../x.libsonnet");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->FoundAt, ws_.Base() + "/x.libsonnet");
  EXPECT_EQ(*got->Contents, "outside");
}

TEST_F(OverlayImporterTest, AbsoluteImportPaths) {
  const std::string r = ws_.Root();
  ws_.Write("ws/lib/a.libsonnet", "a");
  ws_.Write("outside/b.libsonnet", "b");
  auto imp = Make();
  testing::internal::CaptureStderr();
  // An absolute path below the root is turned into a relative one before the search, as the trace
  // shows with 'lib/a.libsonnet'.
  EXPECT_EQ(FoundAt(imp, r + "/main.jsonnet", r + "/lib/a.libsonnet"), r + "/lib/a.libsonnet");
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("read-path: path='lib/a.libsonnet'"));
  testing::internal::CaptureStderr();
  // An absolute path elsewhere becomes a relative one that climbs out, "../outside/b.libsonnet",
  // yet the found-at path is absolute again.
  EXPECT_EQ(FoundAt(imp, r + "/main.jsonnet", ws_.Base() + "/outside/b.libsonnet"), ws_.Base() + "/outside/b.libsonnet");
  log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("attempting import of file outside of workspace (root=" + r + "): ../outside/b.libsonnet"));
}

TEST_F(OverlayImporterTest, OpenDocumentsAreReadFromTheirLastParsedText) {
  const std::string r = ws_.Root();
  ws_.Write("ws/open.libsonnet", "disk");
  ws_.Write("ws/broken.libsonnet", "disk broken");
  auto imp = Make();
  overlay_.Replace(U(r + "/open.libsonnet"), 1, "parsed", overlay::EmptyParseFunc(), nullptr);
  // Waits so that version 1 has been parsed before version 2 arrives; the test needs an accepted
  // text to fall back on.
  overlay_.WaitIdle();
  // The false in the pair reports that the text did not parse.
  auto rejectAll = [](const std::shared_ptr<const std::string>&, const overlay::TextEdit*) { return std::pair<std::any, bool>({}, false); };
  overlay::TextEdit whole;
  whole.wholeText = true;
  whole.newText = "newest, does not parse";
  overlay_.Update(U(r + "/open.libsonnet"), 2, {whole}, rejectAll, nullptr);
  // This document has no parsed text at all, so the import has to fall back to the file on disk.
  overlay_.Replace(U(r + "/broken.libsonnet"), 1, "never parsed", rejectAll, nullptr);
  // Has no file on disk: an open document alone is enough for a candidate to be found.
  overlay_.Replace(U(r + "/memory-only.libsonnet"), 1, "memory", overlay::EmptyParseFunc(), nullptr);
  overlay_.WaitIdle();

  auto open = imp.Import(r + "/main.jsonnet", "open.libsonnet");
  ASSERT_TRUE(open);
  // Version 2 was refused, so the import gets version 1, neither the newest text nor the file on
  // disk.
  EXPECT_EQ(*open->Contents, "parsed");
  auto broken = imp.Import(r + "/main.jsonnet", "broken.libsonnet");
  ASSERT_TRUE(broken);
  EXPECT_EQ(*broken->Contents, "disk broken");
  auto memory = imp.Import(r + "/main.jsonnet", "memory-only.libsonnet");
  ASSERT_TRUE(memory);
  EXPECT_EQ(*memory->Contents, "memory");
  EXPECT_EQ(memory->FoundAt, r + "/memory-only.libsonnet");
}

TEST_F(OverlayImporterTest, ImportingFileThatCannotBeRelativized) {
  auto imp = Make();
  // The directory of this name is ".", which cannot be expressed relative to an absolute root, so
  // the import fails before there is a candidate list.
  auto got = imp.Import("untitled:Untitled-1", "x.libsonnet");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, "failed to open 'x.libsonnet' -- could not relativize 'untitled:Untitled-1' to root '" +
                                     U(ws_.Root()) + "' Rel: can't make . relative to " + ws_.Root());
}

TEST_F(OverlayImporterTest, SpecialFilesOutsideTheWorkspaceAreRefusedWithoutHanging) {
  const std::string fifo = ws_.Base() + "/outside/fifo";
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here, so
  // a plain open would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto imp = Make();
  // Calls readURI directly, so the error of the single read is seen and not the "not found in
  // candidates" message of a search.
  auto got = imp.readURI(U(fifo));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, "read " + fifo + ": not a regular file");
  auto dir = imp.readURI(U(ws_.Base() + "/outside"));
  ASSERT_FALSE(dir);
  EXPECT_THAT(dir.error().message, HasSubstr("is a directory"));
  auto missing = imp.readURI(U(ws_.Base() + "/outside/none"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "open " + ws_.Base() + "/outside/none: no such file or directory");
}

TEST_F(OverlayImporterTest, ReadErrorsInsideTheRootAreTraced) {
  auto imp = Make();
  testing::internal::CaptureStderr();
  // Inside the root a failed read is both returned and traced, with size 0 and the name relative
  // to the root.
  auto got = imp.readURI(U(ws_.Root() + "/none.jsonnet"));
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(got);
  EXPECT_THAT(log, HasSubstr("]read file none.jsonnet in "));
  EXPECT_THAT(log, HasSubstr(" (size=0 err=open none.jsonnet: no such file or directory)\n"));
  // A URI that names no file fails with an error quoting the URI.
  auto bad = imp.readURI("untitled:x");
  ASSERT_FALSE(bad);
  EXPECT_THAT(bad.error().message, HasSubstr("failed to open URI 'untitled:x'"));
}

TEST_F(OverlayImporterTest, ProjectDirectoriesComeAfterTheLibraryPathsLibBeforeVendor) {
  const std::string r = ws_.Root();
  // The manifest makes "app" a project. The importing file lies one directory deeper, in
  // "app/env", so the project has to be found by walking up.
  ws_.Write("ws/app/jsonnetfile.json", "{}");
  auto imp = Make();
  imp.SetJPaths({"jp"});
  auto got = imp.Import(r + "/app/env/main.jsonnet", "x.libsonnet");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, "path 'x.libsonnet' not found in candidates [" + U(r + "/x.libsonnet") + " " +
                                     U(r + "/app/env/x.libsonnet") + " " + U(r + "/jp/x.libsonnet") + " " +
                                     U(r + "/app/lib/x.libsonnet") + " " + U(r + "/app/vendor/x.libsonnet") + "]");
  // Written before the file in lib/, so that each of the two project directories is seen to answer
  // in turn.
  ws_.Write("ws/app/vendor/x.libsonnet", "vendor");
  EXPECT_EQ(FoundAt(imp, r + "/app/env/main.jsonnet", "x.libsonnet"), r + "/app/vendor/x.libsonnet");
  // The project's own lib/ shadows the vendored file.
  ws_.Write("ws/app/lib/x.libsonnet", "lib");
  EXPECT_EQ(FoundAt(imp, r + "/app/env/main.jsonnet", "x.libsonnet"), r + "/app/lib/x.libsonnet");
  // A library path that names the project's vendor stays where it was.
  imp.SetJPaths({"app/vendor"});
  got = imp.Import(r + "/app/b.jsonnet", "y.libsonnet");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, "path 'y.libsonnet' not found in candidates [" + U(r + "/y.libsonnet") + " " +
                                     U(r + "/app/y.libsonnet") + " " + U(r + "/app/vendor/y.libsonnet") + " " +
                                     U(r + "/app/lib/y.libsonnet") + "]");
  // Outside the project nothing is added.
  got = imp.Import(r + "/other/c.jsonnet", "y.libsonnet");
  ASSERT_FALSE(got);
  EXPECT_THAT(got.error().message, ::testing::Not(HasSubstr("/lib/")));
}

TEST_F(OverlayImporterTest, MarkersThatAreNotReadableFilesCountForNothing) {
  const std::string r = ws_.Root();
  // One marker name is a directory and the other a FIFO; neither may turn its directory into a
  // project.
  std::filesystem::create_directories(r + "/dir/jsonnetfile.json");
  std::filesystem::create_directories(r + "/fifo");
  ASSERT_EQ(::mkfifo((r + "/fifo/tkrc.yaml").c_str(), 0600), 0);
  // The server's workspace view: it reads regular files only, never a FIFO.
  const auto view = std::make_shared<RootFS>(r);
  // Uses RootFS instead of the fixture's reader, whose ifstream would block on the FIFO. The
  // lambda holds a shared pointer, which keeps the view alive as long as the importer needs it.
  OverlayImporter imp(overlay_, U(r), [view](std::string_view name) { return view->ReadFile(name); }, {});
  for (const std::string& from : {r + "/dir/a.jsonnet", r + "/fifo/a.jsonnet"}) {
    auto got = imp.Import(from, "x.libsonnet");
    ASSERT_FALSE(got);
    // No "vendor" among the candidates means that no project was recognised.
    EXPECT_THAT(got.error().message, ::testing::Not(HasSubstr("vendor"))) << from;
  }
}

// Without a tkrc.yaml above, the nearest manifest supplies both lib and vendor. Under a tkrc.yaml,
// lib comes from that directory, and a manifest nearer to the importing file adds its own vendor
// in front of the project's.
TEST(ProjectPaths, TankaAndBundlerRanks) {
  const std::set<std::string> markers = {
      // A bundler project at the root with a vendored package that has a
      // manifest of its own.
      "jsonnetfile.json", "vendor/github.com/g/pkg/jsonnetfile.json",
      // A Tanka project whose environment has its own vendor tree.
      "tk/tkrc.yaml", "tk/jsonnetfile.json", "tk/environments/prod/jsonnetfile.json",
      // No tkrc.yaml: the nearest manifest is the root.
      "b/jsonnetfile.json", "b/c/jsonnetfile.json",
      "d/jsonnetfile.lock.json"};
  const MarkerCheck isMarker = [&](std::string_view name) { return markers.contains(std::string(name)); };
  struct Case {
    std::string dir;
    std::vector<std::string> want;
  };
  // For "tk/environments/prod/sub" the walk up meets the manifest in prod and then tkrc.yaml in
  // tk, giving tk/lib, prod's vendor and tk/vendor. "b/c/d" stops at b/c and ignores b.
  // Directories outside the root, written with ".." or as absolute paths, get nothing, although
  // the root has a manifest.
  const Case cases[] = {
      {".", {"lib", "vendor"}},
      {"d/e", {"lib", "vendor"}},
      {"a/b/", {"lib", "vendor"}},
      // A vendored file resolves through the project that vendored it.
      {"vendor/github.com/g/pkg", {"lib", "vendor"}},
      {"vendor/github.com/g/pkg/sub", {"lib", "vendor"}},
      {"tk", {"tk/lib", "tk/vendor"}},
      {"tk/environments/prod", {"tk/lib", "tk/environments/prod/vendor", "tk/vendor"}},
      {"tk/environments/prod/sub", {"tk/lib", "tk/environments/prod/vendor", "tk/vendor"}},
      {"tk/environments/dev", {"tk/lib", "tk/vendor"}},
      {"tk/vendor/x/jsonnetfile.json", {"tk/lib", "tk/vendor"}},
      {"b/c/d", {"b/c/lib", "b/c/vendor"}},
      {"..", {}},
      {"../ws/a", {}},
      {"/abs/a", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ProjectPaths(c.dir, isMarker), c.want) << c.dir;
  // With no marker anywhere there is no project, so not even the root's lib and vendor are added.
  EXPECT_TRUE(ProjectPaths("a/b", [](std::string_view) { return false; }).empty());
}

TEST(ProjectPathCache, LooksEachDirectoryUpOnce) {
  int lookups = 0;
  // Counts the marker checks through a reference; just the root has a manifest, so "a/b" has to be
  // traced up to it.
  ProjectPathCache cache([&](std::string_view name) {
    ++lookups;
    return name == "jsonnetfile.json";
  });
  EXPECT_EQ(cache.PathsOf("a/b"), (std::vector<std::string>{"lib", "vendor"}));
  // How many checks the first lookup takes is left open; what matters is that the second one adds
  // none.
  const int first = lookups;
  EXPECT_EQ(cache.PathsOf("a/b"), (std::vector<std::string>{"lib", "vendor"}));
  EXPECT_EQ(lookups, first);
}

// Paths are compared name by name and not as text: "/a/bc" starts with the characters of "/a/b"
// but is its sibling, so the answer is "../bc". Extra slashes and "." parts make no difference.
TEST(RelativePath, BehavesLikeGo) {
  struct Case {
    std::string base, target, want;
  } cases[] = {
      {"/a/b", "/a/b", "."},          {"/a/b", "/a/b/c/d", "c/d"},   {"/a/b", "/a/x", "../x"},
      {"/a/b", "/", "../.."},         {"/a/b/", "/a/b/./c", "c"},   {"/", "/x/y", "x/y"},
      {"a", "a/b", "b"},              {".", "x", "x"},              {"/a/b", "/a/bc", "../bc"},
  };
  for (const auto& c : cases) {
    auto got = RelativePath(c.base, c.target);
    ASSERT_TRUE(got) << c.base << " " << c.target;
    EXPECT_EQ(*got, c.want) << c.base << " " << c.target;
  }
  // No answer exists when one path is absolute and the other relative, nor when the base starts
  // with "..": getting back from "../a" to "b" would need the name of a directory that the paths
  // do not give.
  EXPECT_EQ(RelativePath("/a", "b").error().message, "Rel: can't make b relative to /a");
  EXPECT_EQ(RelativePath("../a", "b").error().message, "Rel: can't make b relative to ../a");
}

}  // namespace
}  // namespace quorvex::evaluation
