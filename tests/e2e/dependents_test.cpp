// Open documents that import a changed open document get their list again
// without an edit of their own: directly or through other files, coalesced
// during a burst of keystrokes, and without looping on import cycles.
#include <gtest/gtest.h>

#include <string>

#include "workspace_session.hpp"

namespace quorvex::e2e {
namespace {

using nlohmann::json;

class DependentsTest : public WorkspaceSession {
 protected:
  // The messages of a published list.
  static std::vector<std::string> Messages(const json& published) {
    std::vector<std::string> out;
    for (const json& d : published["diagnostics"]) out.push_back(d["message"].get<std::string>());
    return out;
  }
  // Replaces the whole text of an open document.
  void Replace(const std::string& name, int version, const std::string& text) {
    ChangeDoc(name, version, json::array({json{{"text", text}}}));
  }
  static inline const std::vector<std::string> kNoY = {"object has no field 'y'"};
};

TEST_F(DependentsTest, ADependentIsRecheckedWhenTheLibraryItImportsChanges) {
  dir_.Write("lib.libsonnet", "{ x: 1 }");
  dir_.Write("mid.libsonnet", "import 'lib.libsonnet'");
  EXPECT_EQ(Messages({{"diagnostics", OpenAndWait("main.jsonnet", "local lib = import 'lib.libsonnet';\nlib.y")}}),
            kNoY);
  // Through a file that is not open.
  EXPECT_EQ(Messages({{"diagnostics", OpenAndWait("far.jsonnet", "(import 'mid.libsonnet').y")}}), kNoY);
  EXPECT_EQ(OpenAndWait("lib.libsonnet", "{ x: 1 }"), json::array());

  Replace("lib.libsonnet", 2, "{ x: 1, y: 2 }");
  json main, far;
  while (main.is_null() || far.is_null()) {
    auto n = p_->ReadNotification("textDocument/publishDiagnostics");
    ASSERT_TRUE(n) << "no list for a dependent";
    const json& params = (*n)["params"];
    if (params["uri"] == Uri("main.jsonnet")) main = params;
    if (params["uri"] == Uri("far.jsonnet")) far = params;
  }
  // The dependents' own versions, their lists fresh.
  EXPECT_EQ(main["version"], 1);
  EXPECT_EQ(main["diagnostics"], json::array());
  EXPECT_EQ(far["diagnostics"], json::array());
}

TEST_F(DependentsTest, ABurstIsCoalescedAndEndsOnTheNewestText) {
  dir_.Write("lib.libsonnet", "{}");
  OpenAndWait("main.jsonnet", "(import 'lib.libsonnet').y");
  OpenAndWait("lib.libsonnet", "{}");
  // One keystroke after another: the library ends with a field y.
  const std::string typed = "{ a: 1, b: 2, y: 3 }";
  for (size_t i = 1; i <= typed.size(); ++i) Replace("lib.libsonnet", static_cast<int>(i) + 1, typed.substr(0, i));
  int libLists = 0, mainLists = 0;
  bool libDone = false, mainClean = false;
  while (!libDone || !mainClean) {
    auto n = p_->ReadNotification("textDocument/publishDiagnostics");
    ASSERT_TRUE(n) << "the dependent never showed the newest library";
    const json& params = (*n)["params"];
    if (params["uri"] == Uri("lib.libsonnet")) {
      ++libLists;
      libDone = params["version"] == static_cast<int>(typed.size()) + 1;
    } else if (params["uri"] == Uri("main.jsonnet")) {
      ++mainLists;
      mainClean = params["diagnostics"].empty();
    }
  }
  // At most one recheck per list of the library, however many keystrokes.
  EXPECT_GE(mainLists, 1);
  EXPECT_LE(mainLists, libLists);
}

TEST_F(DependentsTest, AnImportCycleIsRecheckedOnce) {
  dir_.Write("a.libsonnet", "{ b: (import 'b.libsonnet').b, a: 1 }");
  dir_.Write("b.libsonnet", "{ a: (import 'a.libsonnet').a, b: 2 }");
  OpenAndWait("a.libsonnet", "{ b: (import 'b.libsonnet').b, a: 1 }");
  OpenAndWait("b.libsonnet", "{ a: (import 'a.libsonnet').a, b: 2 }");
  Replace("a.libsonnet", 2, "{ b: (import 'b.libsonnet').b }");
  int lists = 0;
  bool sawB = false;
  while (auto n = p_->ReadNotification("textDocument/publishDiagnostics", std::chrono::seconds(3))) {
    ++lists;
    if ((*n)["params"]["uri"] == Uri("b.libsonnet")) {
      sawB = true;
      EXPECT_EQ(Messages((*n)["params"]), std::vector<std::string>{"object has no field 'a'"});
    }
  }
  EXPECT_TRUE(sawB);
  EXPECT_EQ(lists, 2);  // a's own list, then b's: nothing goes round the cycle
}

TEST_F(DependentsTest, ClosingTheLibraryRechecksWithTheFileOnDisk) {
  dir_.Write("lib.libsonnet", "{ y: 1 }");
  OpenAndWait("main.jsonnet", "(import 'lib.libsonnet').y");
  OpenAndWait("lib.libsonnet", "{ y: 1 }");
  Replace("lib.libsonnet", 2, "{}");
  json main;
  while (main.is_null() || main["diagnostics"].empty()) main = Published("main.jsonnet");
  EXPECT_EQ(Messages(main), kNoY);
  Close("lib.libsonnet");
  EXPECT_EQ(Published("main.jsonnet")["diagnostics"], json::array());
}

}  // namespace
}  // namespace quorvex::e2e
