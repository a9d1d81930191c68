// Evaluation and formatting in worker processes, through the real server:
// texts that make the library abort or crash, run without end or allocate
// without bound get their errors, a worker that crashes ends alone; the
// server answers them, stays responsive while an evaluation runs, and keeps
// evaluating, formatting and publishing for every other document.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "workspace_session.hpp"

namespace quorvex::e2e {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Clock = std::chrono::steady_clock;

constexpr const char* kAbort = "std.parseYaml('')";
constexpr const char* kSegfault = "std.makeArray(3, std.length)";
constexpr const char* kEndless = "local f(n) = if n == 0 then 0 else f(n - 1) + f(n - 1); f(60)";
constexpr const char* kHugeAllocation = "std.length(std.makeArray(1e10, function(i) i))";
// Ten million elements: some hundred MiB.
constexpr const char* kGrowing = "std.length(std.range(1, 1e7))";

class LibraryWorkersTest : public WorkspaceSession {
 protected:
  // Proof that the server still serves: a new document is published,
  // evaluated and formatted (with the formatter settings of a pushed
  // configuration that has no "fmt").
  void StillServes(const std::string& name) {
    ASSERT_EQ(OpenAndWait(name, "{b:[1,2], a: 'x'}"), json::array());
    EXPECT_EQ(Output(name), "{\n   \"a\": \"x\",\n   \"b\": [\n      1,\n      2\n   ]\n}\n");
    const json edits = Format(name)["result"];
    ASSERT_EQ(edits.size(), 1u) << edits.dump();
    EXPECT_EQ(edits[0]["newText"], "{b: [1, 2], a: 'x'}\n");
  }

  // Sends `signal` to the next worker the server starts, once it runs: a
  // crash of the worker, whatever its text.
  std::thread CrashNextWorker(int signal) {
    const std::vector<pid_t> before = Children();
    return std::thread([this, before, signal] {
      for (auto deadline = Clock::now() + 60s; Clock::now() < deadline; std::this_thread::sleep_for(20ms)) {
        for (pid_t c : Children()) {
          if (std::find(before.begin(), before.end(), c) != before.end()) continue;
          std::this_thread::sleep_for(500ms);  // its evaluation runs
          ::kill(c, signal);
          return;
        }
      }
    });
  }
};

TEST_F(LibraryWorkersTest, BadInputGetsItsErrorAndTheServerServesOn) {
  struct Case {
    const char* name;
    const char* text;
    const char* answer;
    // Only the endless case meets its limit; the others have room for a
    // cold worker on a loaded machine.
    int timeLimitSeconds = 60;
  } cases[] = {
      // Texts on which the library aborts or crashes.
      {"abort", kAbort, "null\n"},
      {"segfault", kSegfault, "RUNTIME ERROR: length operates on strings, objects, and arrays, got number\n"},
      {"huge-allocation", kHugeAllocation, "RUNTIME ERROR: array too long\n"},
      {"endless", kEndless, "evaluation stopped: it ran longer than the time limit of 3s", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Configure({{"diag", {{"linter", true}, {"timeLimitSeconds", c.timeLimitSeconds}}}});
    const std::string bad = std::string(c.name) + ".jsonnet";
    ASSERT_EQ(OpenAndWait(bad, c.text), json::array());
    EXPECT_THAT(Output(bad), StartsWith(c.answer));
    EXPECT_THAT(Output(bad), StartsWith(c.answer));
    ChangeDoc(bad, 2, json::array({json{{"text", "{ fixed: true }"}}}));
    EXPECT_EQ(Output(bad), "{\n   \"fixed\": true\n}\n");
    StillServes(std::string(c.name) + "-after.jsonnet");
  }
}

TEST_F(LibraryWorkersTest, AWorkerThatCrashesEndsAlone) {
  Configure({{"diag", {{"linter", true}, {"timeLimitSeconds", 60}}}});
  ASSERT_EQ(OpenAndWait("crash.jsonnet", kEndless), json::array());
  std::thread crash = CrashNextWorker(SIGABRT);
  EXPECT_THAT(Output("crash.jsonnet"), StartsWith("evaluation failed: the Jsonnet worker was killed by signal SIGABRT"));
  crash.join();
  EXPECT_TRUE(p_->WaitForStderr("]jsonnet worker pid="));
  // The same machine starts a fresh worker.
  ChangeDoc("crash.jsonnet", 2, json::array({json{{"text", "{ fixed: true }"}}}));
  EXPECT_EQ(Output("crash.jsonnet"), "{\n   \"fixed\": true\n}\n");
  StillServes("after.jsonnet");
}

TEST_F(LibraryWorkersTest, EvaluationDiagnosticsShowAWorkerFailureAsOneErrorAtTheStart) {
  Configure({{"diag", {{"linter", true}, {"evaluate", true}}}});
  std::thread crash = CrashNextWorker(SIGSEGV);
  const json d = OpenAndWait("crash.jsonnet", kEndless);
  crash.join();
  ASSERT_EQ(d.size(), 1u) << d.dump();
  EXPECT_EQ(d[0]["range"], json::parse(R"({"start":{"line":0,"character":0},"end":{"line":0,"character":0}})"));
  EXPECT_EQ(d[0]["severity"], 1);
  EXPECT_EQ(d[0]["source"], "jsonnet");
  EXPECT_THAT(d[0]["message"].get<std::string>(),
              StartsWith("evaluation failed: the Jsonnet worker was killed by signal SIGSEGV"));
  EXPECT_FALSE(d[0].contains("code"));
  // Runtime errors keep their own form.
  const json rt = OpenAndWait("error.jsonnet", "{ a: error 'boom' }");
  ASSERT_EQ(rt.size(), 1u) << rt.dump();
  EXPECT_EQ(rt[0]["message"], "boom");
  EXPECT_EQ(rt[0]["code"], "RuntimeError");
  StillServes("after.jsonnet");
}

TEST_F(LibraryWorkersTest, TheEvaluateCommandDoesNotHoldUpOtherRequests) {
  Configure({{"diag", {{"linter", true}, {"timeLimitSeconds", 8}}}});
  ASSERT_EQ(OpenAndWait("slow.jsonnet", kEndless), json::array());
  ASSERT_EQ(OpenAndWait("quick.jsonnet", "{a:1}"), json::array());
  const int slow = Send("workspace/executeCommand", {{"command", "quorvex.evaluate"}, {"arguments", EvaluateArguments("slow.jsonnet")}});
  const int format = Send("textDocument/formatting", {{"textDocument", {{"uri", Uri("quick.jsonnet")}}},
                                                     {"options", {{"tabSize", 2}, {"insertSpaces", true}}}});
  const int quick = Send("workspace/executeCommand", {{"command", "quorvex.evaluate"}, {"arguments", EvaluateArguments("quick.jsonnet")}});
  const int shutdown = Send("shutdown", nullptr);
  std::vector<int> order;
  std::map<int, json> answers;
  while (answers.size() < 4) {
    auto m = p_->Read(20s);
    ASSERT_TRUE(m) << "answers so far: " << answers.size();
    if (m->contains("method") || !m->contains("id")) continue;
    const int id = (*m)["id"];
    order.push_back(id);
    answers[id] = *m;
  }
  // Everything behind the slow evaluation is answered before it, in whatever
  // order (the quick evaluation and formatting each start a worker first);
  // the slow one answers at its time limit, which leaves them room on a
  // loaded machine, where starting a sanitized worker alone can take seconds.
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order[3], slow);
  EXPECT_EQ(answers[format]["result"][0]["newText"], "{a: 1}\n");
  EXPECT_TRUE(answers[shutdown]["result"].is_null());
  EXPECT_EQ(answers[quick]["result"]["output"], "{\n   \"a\": 1\n}\n");
  EXPECT_EQ(answers[slow]["result"]["output"], "evaluation stopped: it ran longer than the time limit of 8s");
}

// The only observable difference between joining the running evaluation and
// running another is when the answer comes: at one time limit, or at two.
TEST_F(LibraryWorkersTest, AnEvaluateCommandJoinsTheRunningEvaluationOfTheSameText) {
  // Long enough that one limit plus a loaded machine's worker start stays
  // well below two limits.
  constexpr int kLimit = 15;
  Configure({{"diag", {{"linter", true}, {"evaluate", true}, {"timeLimitSeconds", kLimit}}}});
  const auto start = Clock::now();
  Open("endless.jsonnet", kEndless);
  ASSERT_TRUE(p_->Request(900, "workspace/executeCommand",
                          {{"command", "quorvex.evaluate"}, {"arguments", EvaluateArguments("endless.jsonnet")}}));
  // The list and the answer come from the end of the one evaluation, in
  // either order: a list read while waiting for the answer counts.
  std::vector<json> before;
  const json command = p_->ReadResponse(900, std::chrono::seconds(kLimit * 4), &before).value_or(json::object());
  json published;
  for (const json& m : before) {
    if (m.value("method", "") == "textDocument/publishDiagnostics" && m["params"]["uri"] == Uri("endless.jsonnet")) {
      published = m["params"];
    }
  }
  if (published.is_null() || published["diagnostics"].empty()) published = Published("endless.jsonnet");
  const auto took = Clock::now() - start;
  const std::string stopped =
      "evaluation stopped: it ran longer than the time limit of " + std::to_string(kLimit) + "s";
  EXPECT_EQ(command["result"]["output"], stopped) << command.dump();
  ASSERT_EQ(published["diagnostics"].size(), 1u) << published.dump();
  EXPECT_EQ(published["diagnostics"][0]["message"], stopped);
  EXPECT_LT(took, std::chrono::seconds(kLimit * 2 - 3));
}

TEST_F(LibraryWorkersTest, ASupersededEvaluationNeitherHoldsUpNorPublishes) {
  Configure({{"diag", {{"linter", true}, {"evaluate", true}}}});  // the default 30 s limit
  Open("a.jsonnet", kEndless);
  ASSERT_TRUE(p_->WaitForStderr("flusing jsonnet vm cache (changed file to " + Uri("a.jsonnet") + ")"));
  std::this_thread::sleep_for(300ms);  // the evaluation of version 1 runs
  ChangeDoc("a.jsonnet", 2, json::array({json{{"text", "{}"}}}));
  const auto start = Clock::now();
  const json d = Published("a.jsonnet");
  ASSERT_FALSE(d.is_null());
  EXPECT_EQ(d["version"], 2) << "nothing is published for version 1";
  EXPECT_EQ(d["diagnostics"], json::array());
  EXPECT_LT(Clock::now() - start, 10s);
}

TEST_F(LibraryWorkersTest, TimeAndMemoryLimitsComeFromTheSettings) {
  ASSERT_EQ(OpenAndWait("endless.jsonnet", kEndless), json::array());
  Configure({{"diag", {{"linter", true}, {"timeLimitSeconds", 0.5}}}});
  const auto start = Clock::now();
  EXPECT_EQ(Output("endless.jsonnet"), "evaluation stopped: it ran longer than the time limit of 500ms");
  EXPECT_LT(Clock::now() - start, 5s);

  ASSERT_EQ(OpenAndWait("growing.jsonnet", kGrowing), json::array());
  Configure({{"diag", {{"linter", true}, {"memoryLimitMiB", 128}}}});
  EXPECT_EQ(Output("growing.jsonnet"), "RUNTIME ERROR: the evaluation used more than the memory limit of 128 MiB\n");
  Configure({{"diag", {{"linter", true}, {"memoryLimitMiB", 2048}}}});
  EXPECT_EQ(Output("growing.jsonnet"), "10000000\n");
}

TEST_F(LibraryWorkersTest, ATextNestedTooDeeplyIsNotHandedToTheFormatter) {
  const std::string deep = std::string(600, '[') + std::string(600, ']');
  const json d = OpenAndWait("deep.jsonnet", deep);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_THAT(d[0]["message"].get<std::string>(), HasSubstr("expression nested too deeply"));
  EXPECT_EQ(Format("deep.jsonnet")["result"], json::array());
  EXPECT_TRUE(p_->WaitForStderr("formatting: uri=" + Uri("deep.jsonnet") + ": not formatted: "));
  EXPECT_TRUE(Children().empty()) << "no worker was started";
  ASSERT_EQ(OpenAndWait("flat.jsonnet", "[1]"), json::array());
  EXPECT_EQ(Format("flat.jsonnet")["result"].size(), 1u);
  EXPECT_EQ(Children().size(), 1u) << "formatting's own worker";
}

// Both a worker that waits for a request (formatting's) and one busy in an
// evaluation end.
TEST_F(LibraryWorkersTest, WorkersEndWithTheServer) {
  ASSERT_EQ(OpenAndWait("flat.jsonnet", "[1]"), json::array());
  ASSERT_EQ(Format("flat.jsonnet")["result"].size(), 1u);
  ASSERT_EQ(OpenAndWait("endless.jsonnet", kEndless), json::array());
  Send("workspace/executeCommand", {{"command", "quorvex.evaluate"}, {"arguments", EvaluateArguments("endless.jsonnet")}});
  std::vector<pid_t> workers;
  for (auto deadline = Clock::now() + 10s; workers.size() < 2 && Clock::now() < deadline;) {
    std::this_thread::sleep_for(20ms);
    workers = Children();
  }
  ASSERT_EQ(workers.size(), 2u);
  std::this_thread::sleep_for(300ms);  // the evaluation runs
  ::kill(p_->pid(), SIGKILL);
  ASSERT_TRUE(p_->Wait());
  // Gone, or a zombie waiting for whoever adopted it to reap it.
  auto gone = [&] {
    for (pid_t w : workers) {
      std::ifstream stat("/proc/" + std::to_string(w) + "/stat");
      std::string text((std::istreambuf_iterator<char>(stat)), {});
      const size_t close = text.rfind(')');
      if (close != std::string::npos && text.substr(close + 2, 1) != "Z") return false;
    }
    return true;
  };
  for (auto deadline = Clock::now() + 5s; !gone() && Clock::now() < deadline;) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(gone());
}

// An open document that changes is read afresh by the machine that imports
// it, without replacing that machine.
TEST_F(LibraryWorkersTest, ImportsSeeTheNewestTextOfOpenDocuments) {
  ASSERT_EQ(OpenAndWait("lib.libsonnet", "{ v: 1 }"), json::array());
  ASSERT_EQ(OpenAndWait("main.jsonnet", "(import 'lib.libsonnet').v"), json::array());
  EXPECT_EQ(Output("main.jsonnet"), "1\n");
  ChangeDoc("lib.libsonnet", 2, json::array({ChangeEvent(0, 5, 0, 6, "2")}));
  ASSERT_EQ(Published("lib.libsonnet")["version"], 2);
  EXPECT_EQ(Output("main.jsonnet"), "2\n");
  const std::string log = p_->Stderr();
  const std::string flush = "flusing jsonnet vm cache (changed file to " + Uri("main.jsonnet") + ")";
  EXPECT_EQ(log.find(flush), log.rfind(flush)) << "one machine for main.jsonnet";
}

}  // namespace
}  // namespace quorvex::e2e
