// The document notifications: open, change, save and close hand their texts
// to the overlay with the parse and diagnostics callbacks; the work itself
// runs on the overlay's worker threads, never on the reader thread.
#include "server/document_sync.hpp"

#include "overlay/overlay.hpp"
#include "server/parse_document.hpp"
#include "server/server.hpp"
#include "support/log.hpp"
#include "support/uri.hpp"

namespace quorvex::server {
namespace {

overlay::Point ToEditPoint(const Position& p) {
  return overlay::Point{static_cast<int>(std::min<std::uint32_t>(p.line, INT32_MAX - 1)) + 1,
                        static_cast<int>(std::min<std::uint32_t>(p.character, INT32_MAX - 1)) + 1, -1};
}

}  // namespace

std::vector<overlay::TextEdit> convChangeEvents(const std::vector<TextDocumentContentChangeEvent>& events) {
  std::vector<overlay::TextEdit> edits;
  edits.reserve(events.size());
  for (const auto& ev : events) {
    overlay::TextEdit edit;
    edit.newText = ev.text;
    if (ev.range) {
      edit.range.start = ToEditPoint(ev.range->start);
      edit.range.end = ToEditPoint(ev.range->end);
    } else {
      edit.wholeText = true;
    }
    edits.push_back(std::move(edit));
  }
  return edits;
}

Status Server::DidOpen(const Context& ctx, const DidOpenTextDocumentParams& params) {
  const auto& doc = params.textDocument;
  support::logf("did-open: uri={} ver={} txtlen={}", doc.uri, doc.version, doc.text.size());
  overlay->Replace(doc.uri, doc.version, doc.text, parseJsonnetFn(doc.uri, lastTrees_),
                   processFileUpdateFn(ctx, doc.uri));
  return {};
}

Status Server::DidChange(const Context& ctx, const DidChangeTextDocumentParams& params) {
  const auto& doc = params.textDocument;
  support::tracef("did-change: uri={} ver={} changes={}", doc.uri, doc.version, params.contentChanges.size());
  overlay->Update(doc.uri, doc.version, convChangeEvents(params.contentChanges), parseJsonnetFn(doc.uri, lastTrees_),
                  processFileUpdateFn(ctx, doc.uri, /*textChanged=*/true));
  return {};
}

Status Server::DidSave(const Context& ctx, const DidSaveTextDocumentParams& params) {
  support::tracef("did-save: uri={}", params.textDocument.uri);
  return {};
}

Status Server::DidClose(const Context& ctx, const DidCloseTextDocumentParams& params) {
  const std::string& uri = params.textDocument.uri;
  support::logf("did-close: uri={}", uri);
  ++*documentGeneration(uri);  // its running evaluation is of no use now
  // The editor shows problems of closed files until told otherwise: clear them.
  overlay->Close(uri, [this, uri](const overlay::UpdateResult&) {
    dependencies_.Forget(uri);
    lastTrees_->Forget(uri);
    lastLints_.Invalidate(uri);
    PublishDiagnosticsParams cleared;
    cleared.uri = uri;
    (void)notifier.PublishDiagnostics(cleared);
    // Its importers read the file on disk from now on.
    if (auto path = support::URIToPath(uri)) vm.Forget(*path);
    recheckDependents(uri);
  });
  return {};
}

}  // namespace quorvex::server
