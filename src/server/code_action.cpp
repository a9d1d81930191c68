// textDocument/codeAction: the quick fixes that remove unused locals, after
// the changes sent before the request are applied, on the tree of the
// current text. Only while the linter is on (its findings are what they
// fix) and when the client wants quick fixes at all.
#include <algorithm>

#include "features/remove_unused_local.hpp"
#include "linter/unused_var.hpp"
#include "overlay/overlay.hpp"
#include "server/position_conversion.hpp"
#include "server/server.hpp"

namespace quorvex::server {

Deferred<std::vector<protocol::CodeAction>> Server::CodeAction(const Context&, const CodeActionParams& params) {
  const auto& only = params.context.only;
  if (!only.empty() && std::find(only.begin(), only.end(), kCodeActionQuickFix) == only.end()) {
    return std::vector<protocol::CodeAction>{};
  }
  if (!Config()->Diag.Linter) return std::vector<protocol::CodeAction>{};
  const auto mark = overlay->MarkQueued(params.textDocument.uri);
  return answerInBackground<std::vector<protocol::CodeAction>>(
      [this, params, mark]() -> Result<std::vector<protocol::CodeAction>> { return quickFixes(params, mark); });
}

Result<std::vector<protocol::CodeAction>> Server::quickFixes(const CodeActionParams& params,
                                                             const overlay::Overlay::Mark& mark) {
  const std::string& uri = params.textDocument.uri;
  const ParseResultPtr parsed = exactParseOf(overlay->WaitFor(mark));
  if (!parsed) return std::vector<protocol::CodeAction>{};
  const syntax::ReadingTree reading(*parsed->Root);
  const support::TextLines& lines = *parsed->Lines;
  const syntax::Location start = LocationOf(params.range.start, lines);
  const syntax::Location end = LocationOf(params.range.end, lines);
  const Range bytes{ToProtocolPosition(start), ToProtocolPosition(end)};
  auto actions = features::RemoveUnusedLocals(*parsed->Root, lines, bytes, uri, linter::UnusedVarDiagnostic);
  for (auto& action : actions) {
    for (auto& d : action.diagnostics) d.range = Utf16Range(d.range, lines);
    for (auto& [_, edits] : action.edit.changes) {
      for (auto& e : edits) e.range = Utf16Range(e.range, lines);
    }
  }
  return actions;
}

}  // namespace quorvex::server
