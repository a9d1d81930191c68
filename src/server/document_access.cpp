// How requests and the diagnostics pipeline reach a document's newest tree
// and the evaluation machine for it.
#include "evaluation/overlay_importer.hpp"
#include "overlay/overlay.hpp"
#include "server/parse_result.hpp"
#include "server/request_snapshot.hpp"
#include "server/server.hpp"

namespace quorvex::server {

std::optional<syntax::Tree> Server::getCurrentAST(const std::string& uri) const {
  const auto entry = overlay->Parsed(uri);
  if (!entry) return std::nullopt;
  const auto result = ParseResultOf(entry->Data);
  if (!result) return std::nullopt;
  return result->Root;
}

ParseResultPtr Server::exactParseOf(const overlay::Overlay::Snapshot& at) {
  RequestSnapshot snapshot = SnapshotAt(at);
  return snapshot.exact ? std::move(snapshot.parse) : nullptr;
}

std::unique_ptr<valueResolver> Server::NewResolver(const std::string& uri) {
  auto tree = getCurrentAST(uri);
  if (!tree) return nullptr;
  return NewResolver(uri, *tree);
}

std::unique_ptr<valueResolver> Server::NewResolver(const std::string& uri, const syntax::Tree& tree) {
  auto resolver = std::make_unique<valueResolver>(uri, [this, uri] { return getVM(uri); });
  resolver->SetRoot(tree);
  return resolver;
}

std::shared_ptr<vmCache> Server::getVM(const std::string& uri) {
  std::shared_ptr<evaluation::Importer> imports = Importer();
  // Before `initialize` there is no workspace: imports find no root.
  if (!imports) imports = makeImporter("", nullptr, {});
  return vm.Get(uri, imports);
}

}  // namespace quorvex::server
