// A server with the generated 4 MB document open and parsed, and positions
// in the middle of it: the fixture of the editor-request benchmarks.
// Requests run on the calling thread and answer from the stored tree; those
// answered later are awaited with Await.
#pragma once

#include <algorithm>
#include <future>
#include <memory>
#include <string>

#include "analysis/init_tables.hpp"
#include "features/stdlib_completion.hpp"
#include "generated_document.hpp"
#include "overlay/overlay.hpp"
#include "server/server.hpp"

namespace quorvex::bench {

// The answer of a request that may come from another thread.
template <typename T>
support::Result<T> Await(protocol::Deferred<T> later) {
  std::promise<support::Result<T>> answer;
  auto got = answer.get_future();
  std::move(later).Then([&answer](support::Result<T> r) { answer.set_value(std::move(r)); });
  return got.get();
}

struct OpenDocument {
  static constexpr const char* kUri = "file:///bench/doc.jsonnet";

  OpenDocument() : text(GenerateDocument(4 << 20)) {
    analysis::InitTables();
    features::InitCompletionItems();
    server = std::make_unique<server::Server>(std::shared_ptr<overlay::Overlay>(overlay::NewOverlay()),
                                              protocol::Context(), protocol::Notifier());
    protocol::DidOpenTextDocumentParams p;
    p.textDocument.uri = kUri;
    p.textDocument.version = 1;
    p.textDocument.text = text;
    (void)server->DidOpen(protocol::Context(), p);
    server->overlay->WaitIdle();
  }

  // The position of byte `offset` (the generated text is ASCII).
  protocol::Position At(std::size_t offset) const {
    const auto line = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n');
    const std::size_t lineStart = text.rfind('\n', offset - 1) + 1;
    return {static_cast<std::uint32_t>(line), static_cast<std::uint32_t>(offset - lineStart)};
  }
  // The position of the first `needle` after the start of the service in the
  // middle of the document, plus `delta` bytes.
  protocol::Position InMiddle(const std::string& needle, std::size_t delta = 0) const {
    const std::size_t service = text.find("service_" + std::to_string(Services() / 2) + "::");
    return At(text.find(needle, service) + delta);
  }
  int Services() const { return std::stoi(text.substr(text.rfind("count: ") + 7)); }

  // Requests as an editor sends them, at `needle` plus `delta` bytes in the
  // middle of the document.
  protocol::CompletionParams CompletionAfterDot(const std::string& prefix) const {
    protocol::CompletionParams p;
    p.textDocument.uri = kUri;
    p.position = InMiddle(prefix, prefix.size());
    p.context = protocol::CompletionContext{2, "."};
    return p;
  }
  protocol::HoverParams HoverAt(const std::string& needle, std::size_t delta) const {
    protocol::HoverParams p;
    p.textDocument.uri = kUri;
    p.position = InMiddle(needle, delta);
    return p;
  }
  protocol::SignatureHelpParams SignatureHelpAt(const std::string& needle, std::size_t delta) const {
    protocol::SignatureHelpParams p;
    p.textDocument.uri = kUri;
    p.position = InMiddle(needle, delta);
    return p;
  }
  protocol::DefinitionParams DefinitionAt(const std::string& needle, std::size_t delta) const {
    protocol::DefinitionParams p;
    p.textDocument.uri = kUri;
    p.position = InMiddle(needle, delta);
    return p;
  }

  std::string text;
  std::unique_ptr<server::Server> server;
};

}  // namespace quorvex::bench
