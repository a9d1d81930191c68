// A server without a client, driven the way an editor drives it: open a
// document, type into it a blank at a time, wait until the worker has
// published. Shared by the benchmarks of keystrokes.
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "overlay/overlay.hpp"
#include "server/server.hpp"

namespace quorvex::bench {

inline constexpr const char* kDocumentUri = "file:///bench/doc.jsonnet";

// A server with no client: published lists go nowhere.
inline std::unique_ptr<server::Server> NewServer() {
  return std::make_unique<server::Server>(std::shared_ptr<overlay::Overlay>(overlay::NewOverlay()),
                                          protocol::Context(), protocol::Notifier());
}

// Installs client settings, e.g. {"diag": {"linter": false}}.
inline void Configure(server::Server& s, const nlohmann::json& settings) {
  (void)s.DidChangeConfiguration(protocol::Context(), protocol::DidChangeConfigurationParams{settings});
}

// Inserts `typed` at `at` (by default a blank at the start of line 2), as a
// keystroke would.
inline protocol::DidChangeTextDocumentParams Keystroke(const std::string& uri, int version,
                                                       protocol::Position at = {1, 0}, const std::string& typed = " ") {
  protocol::DidChangeTextDocumentParams p;
  p.textDocument.uri = uri;
  p.textDocument.version = version;
  protocol::TextDocumentContentChangeEvent ev;
  ev.range = protocol::Range{at, at};
  ev.text = typed;
  p.contentChanges.push_back(ev);
  return p;
}

inline void Open(server::Server& s, const std::string& uri, const std::string& text) {
  protocol::DidOpenTextDocumentParams p;
  p.textDocument.uri = uri;
  p.textDocument.version = 1;
  p.textDocument.text = text;
  (void)s.DidOpen(protocol::Context(), p);
  s.overlay->WaitIdle();
}

// One open document of a server that is typed into, a blank at a time.
struct TypedDocument {
  server::Server* server;
  std::string uri;
  int version = 1;

  TypedDocument(server::Server& s, std::string documentUri, const std::string& text)
      : server(&s), uri(std::move(documentUri)) {
    Open(s, uri, text);
  }
  // Where keystrokes go and what they type.
  protocol::Position at{1, 0};
  std::string typed = " ";

  // Sends one keystroke; the worker it starts runs on.
  void Type() { (void)server->DidChange(protocol::Context(), Keystroke(uri, ++version, at, typed)); }
};

// A server of its own with one open document (at kDocumentUri), typed into.
struct TypingSession {
  explicit TypingSession(std::string documentText, const nlohmann::json& settings = nullptr)
      : text(std::move(documentText)), server(NewServer()) {
    if (!settings.is_null()) Configure(*server, settings);
    document = std::make_unique<TypedDocument>(*server, kDocumentUri, text);
  }
  void Type() { document->Type(); }
  void WaitIdle() { server->overlay->WaitIdle(); }

  std::string text;
  std::unique_ptr<server::Server> server;
  std::unique_ptr<TypedDocument> document;
};

}  // namespace quorvex::bench
