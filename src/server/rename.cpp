// textDocument/prepareRename and textDocument/rename: after the changes sent
// before them are applied, on the tree of the current text; a refusal is the
// protocol's request-failed error with the reason as its message.
#include "features/rename.hpp"
#include "overlay/overlay.hpp"
#include "protocol/json_rpc.hpp"
#include "server/position_conversion.hpp"
#include "server/server.hpp"

namespace quorvex::server {

// An empty optional answers both a document without a usable parse and a position for which the
// feature finds no range.
Deferred<std::optional<Range>> Server::PrepareRename(const Context&, const PrepareRenameParams& params) {
  // The mark is taken before the work goes to the background; taken inside the lambda, it could
  // also cover changes that arrived after the request.
  const auto mark = overlay->MarkQueued(params.textDocument.uri);
  return answerInBackground<std::optional<Range>>([this, params, mark]() -> Result<std::optional<Range>> {
    const ParseResultPtr parsed = exactParseOf(overlay->WaitFor(mark));
    if (!parsed) return std::optional<Range>{};
    const syntax::ReadingTree reading(*parsed->Root);
    const support::TextLines& lines = *parsed->Lines;
    auto range = features::PrepareRename(parsed->Root->Root(), LocationOf(params.position, lines));
    if (!range) return std::optional<Range>{};
    // The feature's range counts bytes, so it is recounted against the same lines that placed the
    // cursor.
    return std::optional<Range>(Utf16Range(*range, lines));
  });
}

// Runs in the same order as PrepareRename, but checks the position afresh with the new name, so it
// does not depend on an earlier prepare request.
Deferred<std::optional<WorkspaceEdit>> Server::Rename(const Context&, const RenameParams& params) {
  const auto mark = overlay->MarkQueued(params.textDocument.uri);
  return answerInBackground<std::optional<WorkspaceEdit>>([this, params,
                                                           mark]() -> Result<std::optional<WorkspaceEdit>> {
    const std::string& uri = params.textDocument.uri;
    const ParseResultPtr parsed = exactParseOf(overlay->WaitFor(mark));
    if (!parsed) return std::optional<WorkspaceEdit>{};
    const syntax::ReadingTree reading(*parsed->Root);
    const support::TextLines& lines = *parsed->Lines;
    auto resolver = NewResolver(uri, *parsed->Root);
    auto edits =
        features::Rename(*resolver, parsed->Root->Root(), lines, LocationOf(params.position, lines), params.newName);
    // The result has two layers: the outer one holds a refusal, which becomes an error reply, and
    // the inner one may be empty, which is a successful answer without an edit. The outer must be
    // tested first.
    if (!edits) return support::Fail(support::Error::JsonRpc(kCodeRequestFailed, edits.error().message));
    if (!*edits) return std::optional<WorkspaceEdit>{};
    WorkspaceEdit out;
    // Every edit goes under the URI of the request, so only that document is changed.
    auto& changes = out.changes[uri];
    // Each range is converted against the text before the rename, not shifted for the edits ahead
    // of it; the new text is moved out, so edits is spent afterwards.
    for (TextEdit& e : **edits) changes.push_back(TextEdit{Utf16Range(e.range, lines), std::move(e.newText)});
    return std::optional<WorkspaceEdit>(std::move(out));
  });
}

}  // namespace quorvex::server
