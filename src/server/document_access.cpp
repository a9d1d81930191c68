// How requests and the diagnostics pipeline reach a document's newest tree
// and the evaluation machine for it.
#include "evaluation/overlay_importer.hpp"
#include "overlay/overlay.hpp"
#include "server/parse_result.hpp"
#include "server/server.hpp"

namespace quorvex::server {

std::optional<syntax::Tree> Server::getCurrentAST(const std::string& uri) const {
  const auto entry = overlay->Parsed(uri);
  if (!entry) return std::nullopt;
  const auto result = ParseResultOf(entry->Data);
  if (!result) return std::nullopt;
  return result->Root;
}

namespace {

// The parse stored in a parsed entry, with the lines of its text always set.
ParseResultPtr ParseWithLines(const overlay::EntryPtr& entry) {
  if (!entry) return nullptr;
  ParseResultPtr result = ParseResultOf(entry->Data);
  if (!result || !result->Root) return nullptr;
  if (result->Lines) return result;
  // Made without its lines: add them to a copy (it shares the tree).
  auto withLines = std::make_shared<ParseResult>(*result);
  withLines->Lines = LinesOf(*withLines->Root);
  return withLines;
}

}  // namespace

ParseResultPtr Server::getCurrentParse(const std::string& uri) const { return ParseWithLines(overlay->Parsed(uri)); }

ParseResultPtr Server::exactParseOf(const overlay::Overlay::Snapshot& at) {
  const overlay::EntryPtr& current = at.Current;
  ParseResultPtr parsed = ParseWithLines(at.Parsed);
  if (!current || !parsed) return nullptr;
  const ParseResultPtr own = ParseResultOf(current->Data);
  // A repaired text carries the error of the text as it was.
  if (!own || own->Err || !own->Root || !(*own->Root == *parsed->Root)) return nullptr;
  return parsed;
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
