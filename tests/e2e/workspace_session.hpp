// A test fixture: a server started on a scratch workspace and initialised
// with it, and the document notifications tests send to it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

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

  lsp::testing::TempDir dir_;
  std::unique_ptr<LspProcess> p_;
};

}  // namespace quorvex::e2e
