// A test fixture: a server started on a scratch workspace and initialised
// with it, and the document notifications tests send to it.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/types.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_dir.hpp"
#include "lsp_process.hpp"

namespace quorvex::e2e {

class WorkspaceSession : public ::testing::Test {
 protected:
  void SetUp() override {
    p_ = LspProcess::Start();
    ASSERT_TRUE(p_->Call(1, "initialize", {{"rootUri", "file://" + dir_.path()}}));
  }

  std::string Uri(const std::string& name) const { return "file://" + dir_.path() + "/" + name; }
  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }

  void Open(const std::string& name, const std::string& text, int version = 1) {
    p_->Notify("textDocument/didOpen", {{"textDocument",
                                         {{"uri", Uri(name)}, {"languageId", "jsonnet"}, {"version", version}, {"text", text}}}});
  }
  // The next published diagnostics of `name` (others' are skipped); null when none came.
  nlohmann::json Published(const std::string& name) {
    for (;;) {
      auto n = p_->ReadNotification("textDocument/publishDiagnostics");
      if (!n) return nlohmann::json();
      if ((*n)["params"]["uri"] == Uri(name)) return (*n)["params"];
    }
  }
  // Opens a document and returns the diagnostics published for it.
  nlohmann::json OpenAndWait(const std::string& name, const std::string& text) {
    Open(name, text);
    nlohmann::json d = Published(name);
    return d.is_null() ? d : d["diagnostics"];
  }

  // One change event replacing a range given in 0-based positions.
  static nlohmann::json ChangeEvent(int line, int ch, int endLine, int endCh, const std::string& text) {
    return {{"range", {{"start", {{"line", line}, {"character", ch}}}, {"end", {{"line", endLine}, {"character", endCh}}}}},
            {"text", text}};
  }
  void ChangeDoc(const std::string& name, int version, const nlohmann::json& events) {
    p_->Notify("textDocument/didChange", {{"textDocument", {{"uri", Uri(name)}, {"version", version}}},
                                          {"contentChanges", events}});
  }
  void Close(const std::string& name) { p_->Notify("textDocument/didClose", {{"textDocument", {{"uri", Uri(name)}}}}); }
  void Configure(const nlohmann::json& settings) {
    p_->Notify("workspace/didChangeConfiguration", {{"settings", settings}});
  }

  // The whole response of a request.
  nlohmann::json Command(const std::string& command, const nlohmann::json& arguments) {
    auto r = p_->Call(++id_, "workspace/executeCommand", {{"command", command}, {"arguments", arguments}});
    return r ? *r : nlohmann::json();
  }
  nlohmann::json Evaluate(const std::string& name) {
    return Command("quorvex.evaluate", EvaluateArguments(name));
  }
  nlohmann::json EvaluateArguments(const std::string& name) const {
    return nlohmann::json::array({nlohmann::json{{"textDocument", {{"uri", Uri(name)}}}}.dump()});
  }
  // The evaluate command's output text ("" when it answered an error).
  std::string Output(const std::string& name) {
    const nlohmann::json r = Evaluate(name);
    EXPECT_TRUE(r.contains("result")) << r.dump();
    return r.contains("result") ? r["result"].value("output", "") : "";
  }
  // Sends a request without waiting for its answer; returns its id.
  int Send(const std::string& method, const nlohmann::json& params) {
    p_->Request(++id_, method, params);
    return id_;
  }
  nlohmann::json Format(const std::string& name, int tabSize = 2) {
    auto r = p_->Call(++id_, "textDocument/formatting",
                      {{"textDocument", {{"uri", Uri(name)}}}, {"options", {{"tabSize", tabSize}, {"insertSpaces", true}}}});
    return r ? *r : nlohmann::json();
  }

  // The server's child processes (its Jsonnet workers) still running.
  std::vector<pid_t> Children() const {
    std::vector<pid_t> out;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return out;
    while (dirent* e = ::readdir(proc)) {
      const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
      if (pid <= 0) continue;
      std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
      std::string text((std::istreambuf_iterator<char>(stat)), {});
      const size_t close = text.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(text.substr(close + 1));
      std::string state;
      pid_t ppid = 0;
      rest >> state >> ppid;
      if (ppid == p_->pid() && state != "Z") out.push_back(pid);
    }
    ::closedir(proc);
    return out;
  }

  testutil::TempDir dir_;
  std::unique_ptr<LspProcess> p_;
  int id_ = 100;
};

}  // namespace quorvex::e2e
