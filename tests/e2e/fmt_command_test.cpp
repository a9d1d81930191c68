// `quorvex fmt`: one file printed as `jsonnetfmt` prints it (the texts
// below are its output; the conformance run compares many more); `--test` lists
// the files that would change; `-i` rewrites only those, through a renamed
// copy, keeping the others byte for byte and leaving files the library
// cannot format untouched; usage errors.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/temp_dir.hpp"
#include "lsp_process.hpp"

namespace quorvex::e2e {
namespace {

using nlohmann::json;

// Runs `quorvex fmt` as a child process in a fresh temporary directory and checks its exit status,
// both output streams and the files it leaves. `kUgly` is the shared input: imports out of order,
// mixed quotes, a quoted key, a `#` comment, three blank lines and no trailing comma, so that many
// rules have something to change. `Fmt` runs the command, while `Read` and `StampOf` look at the
// files before and after. Across the tests, status 0 means nothing is left to do, 1 that files
// would change or could not be formatted, and 2 a usage or path error.
const char* const kUgly = "local b = import \"b.libsonnet\";\nlocal a = import 'a.libsonnet';\n{x:1,  \"y\": [1,2], # c\n\n\n\n z: a+b}\n";

// Runs with `dir` as the working directory, so tests give relative paths and messages show them
// that way. `args` is a copy, so putting "fmt" in front does not alter the caller's list.
RunResult Fmt(const testutil::TempDir& dir, std::vector<std::string> args, std::string_view input = "") {
  args.insert(args.begin(), "fmt");
  return RunWithInput(args, input, 60s, dir.path());
}

// Reads in binary so that NUL bytes and line ends compare exactly. A file that cannot be opened
// reads as an empty string.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Tells two kinds of write apart: replacing a file by a rename changes the inode, and rewriting it
// in place changes the modification time. Only when both are equal was the file left alone.
struct Stamp {
  ino_t ino;
  timespec mtime;
};
Stamp StampOf(const std::string& path) {
  // Zeroed first, so a failed `stat` is reported and yields a zero stamp instead of stray values.
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return {st.st_ino, st.st_mtim};
}

TEST(FmtCommandTest, PrintsOneFileWithJsonnetfmtsDefaults) {
  testutil::TempDir dir;
  dir.Write("ugly.jsonnet", kUgly);
  const RunResult r = Fmt(dir, {"ugly.jsonnet"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "local a = import 'a.libsonnet';\nlocal b = import 'b.libsonnet';\n"
            "{\n  x: 1,\n  y: [1, 2],  // c\n\n\n  z: a + b,\n}\n");
  // Standard input, with options.
  const RunResult in = Fmt(dir, {"-n", "4", "--string-style", "d", "--comment-style=h", "--no-sort-imports",
                                 "--pad-arrays", "--no-pad-objects", "--max-blank-lines", "1", "-"},
                           kUgly);
  EXPECT_EQ(in.status, 0) << in.err;
  EXPECT_EQ(in.out,
            "local b = import \"b.libsonnet\";\nlocal a = import \"a.libsonnet\";\n"
            "{\n    x: 1,\n    y: [ 1, 2 ],  # c\n\n    z: a + b,\n}\n");
}

TEST(FmtCommandTest, TestListsTheFilesThatWouldChange) {
  testutil::TempDir dir;
  dir.Write("ugly.jsonnet", kUgly);
  dir.Write("lib/ugly.libsonnet", "{a:1}\n");
  dir.Write("lib/fine.libsonnet", "{ a: 1 }\n");
  dir.Write("vendor/ugly.jsonnet", "{a:1}\n");
  const RunResult r = Fmt(dir, {"--test", "."});
  EXPECT_EQ(r.status, 1) << r.err;
  // The file under `vendor` would change too but is not listed: walking a directory skips it. The
  // paths come out sorted and without a leading `./`.
  EXPECT_EQ(r.out, "lib/ugly.libsonnet\nugly.jsonnet\n");
  const RunResult fine = Fmt(dir, {"--test", "lib/fine.libsonnet"});
  EXPECT_EQ(fine.status, 0) << fine.err;
  EXPECT_EQ(fine.out, "");
  // `--test` only reports; the file keeps its old text.
  EXPECT_EQ(Read(dir.path() + "/ugly.jsonnet"), kUgly);
}

TEST(FmtCommandTest, InPlaceRewritesChangedFilesOnlyAndLeavesFailuresUntouched) {
  testutil::TempDir dir;
  const std::string ugly = dir.Write("ugly.jsonnet", kUgly);
  const std::string fine = dir.Write("fine.jsonnet", "{ a: 1 }\n");
  const std::string broken = dir.Write("broken.jsonnet", "{ a: }\n");
  // The length is given because construction from a literal alone would stop at the NUL: 5 + 1 + 5
  // + 1 = 12 bytes.
  const std::string nul = dir.Write("nul.jsonnet", std::string("{a:1}\0{b:2}\n", 12));
  const std::string target = dir.Write("real/target.libsonnet", "{a:1}\n");
  std::filesystem::create_symlink("real/target.libsonnet", dir.path() + "/link.libsonnet");
  // A mode that a newly created file would not normally get, so the check after the run shows that
  // it was copied.
  ASSERT_EQ(::chmod(ugly.c_str(), 0640), 0);
  const Stamp fineBefore = StampOf(fine);
  const Stamp brokenBefore = StampOf(broken);
  const Stamp uglyBefore = StampOf(ugly);

  const RunResult r = Fmt(dir, {"-i", "broken.jsonnet", "fine.jsonnet", "nul.jsonnet", "ugly.jsonnet", "link.libsonnet"});
  // The file that fails comes first, yet the later ones are still rewritten; the failure shows
  // only in the status and on standard error.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("quorvex fmt: broken.jsonnet: STATIC ERROR"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("quorvex fmt: nul.jsonnet: cannot format nul.jsonnet: it holds a NUL byte"), std::string::npos)
      << r.err;

  EXPECT_EQ(Read(ugly), Fmt(dir, {"ugly.jsonnet"}).out);
  // The line above compares with a second run over the result, which shows that formatting is
  // stable but not that anything changed. These 31 characters, the sorted first import, show that
  // it did.
  EXPECT_EQ(Read(ugly).substr(0, 31), "local a = import 'a.libsonnet';");
  // A new file took its place, with the old one's permissions.
  const Stamp uglyAfter = StampOf(ugly);
  EXPECT_NE(uglyAfter.ino, uglyBefore.ino);
  struct stat st {};
  ASSERT_EQ(::stat(ugly.c_str(), &st), 0);
  // The mask drops the file type bits and keeps only the permissions.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Untouched: the same file, the same bytes, the same time.
  for (const auto& [path, before, text] : {std::tuple{fine, fineBefore, std::string("{ a: 1 }\n")},
                                           std::tuple{broken, brokenBefore, std::string("{ a: }\n")}}) {
    const Stamp after = StampOf(path);
    EXPECT_EQ(after.ino, before.ino) << path;
    EXPECT_EQ(after.mtime.tv_sec, before.mtime.tv_sec) << path;
    EXPECT_EQ(after.mtime.tv_nsec, before.mtime.tv_nsec) << path;
    EXPECT_EQ(Read(path), text) << path;
  }
  EXPECT_EQ(Read(nul), std::string("{a:1}\0{b:2}\n", 12));
  // The link stays a link; its target was rewritten.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() + "/link.libsonnet"));
  EXPECT_EQ(Read(target), "{ a: 1 }\n");
  // No temporary file is left behind.
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
    EXPECT_EQ(e.path().filename().string().find(".quorvex-"), std::string::npos) << e.path();
  }
}

TEST(FmtCommandTest, UsageErrorsAndBadPaths) {
  testutil::TempDir dir;
  dir.Write("a.jsonnet", "{}\n");
  dir.Write("b.jsonnet", "{}\n");
  dir.Mkdir("empty");
  // Opening a pipe that has no writer blocks, so the command has to turn it down by its type
  // before reading.
  ASSERT_EQ(::mkfifo((dir.path() + "/pipe.jsonnet").c_str(), 0644), 0);
  // `errHas` needs only to occur somewhere in standard error.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string errHas;
  };
  const Case cases[] = {
      {{"a.jsonnet", "b.jsonnet"}, 2, "quorvex fmt: give one file, or -i or --test for several\n\nusage: quorvex fmt"},
      {{"."}, 2, "quorvex fmt: . is a directory; give -i or --test for a directory"},
      {{"-i", "--test", "a.jsonnet"}, 2, "-i and --test exclude each other"},
      {{"--indent", "x", "a.jsonnet"}, 2, "--indent: x is not a number of spaces"},
      {{"--string-style", "q", "a.jsonnet"}, 2, "--string-style: q is not d, s or l"},
      {{"--pad-arrays=1", "a.jsonnet"}, 2, "option --pad-arrays takes no value"},
      {{"--frobnicate", "a.jsonnet"}, 2, "unknown option --frobnicate"},
      {{}, 2, "no PATH given"},
      {{"missing.jsonnet"}, 2, "quorvex fmt: missing.jsonnet: No such file or directory"},
      {{"pipe.jsonnet"}, 2, "quorvex fmt: pipe.jsonnet: not a regular file or directory"},
      {{"--test", "pipe.jsonnet", "a.jsonnet"}, 2, "quorvex fmt: pipe.jsonnet: not a regular file or directory"},
      {{"--test", "empty"}, 0, "quorvex fmt: empty: no Jsonnet files"},
  };
  // With `--test`, one bad path makes the whole run fail with 2 even beside a good file, while a
  // directory without Jsonnet files is only mentioned and leaves the status 0.
  for (const Case& c : cases) {
    const RunResult r = Fmt(dir, c.args);
    const std::string label = json(c.args).dump();
    EXPECT_EQ(r.status, c.status) << label << r.err;
    EXPECT_NE(r.err.find(c.errHas), std::string::npos) << label << r.err;
  }
  const RunResult help = Fmt(dir, {"-h"});
  // Help that was asked for is a success and goes to standard output, unlike the usage text after
  // an error.
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("usage: quorvex fmt [options] PATH...\n"));
}

}  // namespace
}  // namespace quorvex::e2e
