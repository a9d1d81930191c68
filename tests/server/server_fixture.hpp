// A Server driven directly, without a process: its transport writes into a
// string, and overlay workers run as in the real server.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "overlay/overlay.hpp"
#include "protocol/transport.hpp"
#include "common/temp_dir.hpp"
#include "server/server.hpp"
#include "support/uri.hpp"

namespace quorvex::server {

inline InitializeParams Params(const nlohmann::json& j) {
  InitializeParams p;
  from_json(j, p);
  return p;
}

class ServerTest : public ::testing::Test {
 protected:
  ServerTest()
      : in_(""),
        transport_(in_, out_),
        server_(std::shared_ptr<overlay::Overlay>(overlay::NewOverlay()), ctx_, Notifier(&transport_)) {}

  Result<InitializeResult> Initialize(const nlohmann::json& params) { return server_.Initialize(ctx_, Params(params)); }
  void Configure(const nlohmann::json& settings) {
    ASSERT_TRUE(server_.DidChangeConfiguration(ctx_, DidChangeConfigurationParams{settings}));
  }

  // Initializes the server on a scratch workspace.
  void InitializeWorkspace() { ASSERT_TRUE(Initialize({{"rootUri", support::PathToURI(dir_.path())}})); }
  std::string Uri(const std::string& name) const { return support::PathToURI(dir_.path() + "/" + name); }
  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }
  // Opens a document and waits until its text is parsed and published.
  void Open(const std::string& name, const std::string& text, int version = 1) {
    DidOpenTextDocumentParams p;
    p.textDocument = {Uri(name), "jsonnet", version, text};
    ASSERT_TRUE(server_.DidOpen(ctx_, p));
    server_.overlay->WaitIdle();
  }

  testutil::TempDir dir_;
  Context ctx_;
  StringReader in_;
  StringWriter out_;
  StreamTransport transport_;
  Server server_;
};

}  // namespace quorvex::server
