// textDocument/formatting: the whole current text through the library's
// formatter (in formatting's own worker process), answered as one edit over
// the whole document (or none).
#include "evaluation/formatter.hpp"
#include "overlay/overlay.hpp"
#include "server/formatter_options.hpp"
#include "server/parse_document.hpp"
#include "server/parse_result.hpp"
#include "server/server.hpp"
#include "server/worker_limits_options.hpp"
#include "support/log.hpp"
#include "support/uri.hpp"

namespace quorvex::server {

Deferred<std::vector<TextEdit>> Server::Formatting(const Context&, const DocumentFormattingParams& params) {
  const auto mark = overlay->MarkQueued(params.textDocument.uri);
  return answerInBackground<std::vector<TextEdit>>(
      [this, params, mark]() -> Result<std::vector<TextEdit>> { return formatDocument(params, mark); });
}

Result<std::vector<TextEdit>> Server::formatDocument(const DocumentFormattingParams& params,
                                                     const overlay::Overlay::Mark& mark) {
  const std::string& uri = params.textDocument.uri;
  // Format-on-save sends its request right behind the last keystrokes: answer
  // from the text they make, or applying the edit would erase them; and not
  // from a later text, which the client's edit would not fit.
  const auto entry = overlay->WaitFor(mark).Current;
  if (!entry) return std::vector<TextEdit>{};
  const std::string& text = *entry->Contents;
  // The library's parser would overflow its stack where the front end gave up.
  if (auto parsed = ParseResultOf(entry->Data); parsed && parsed->Err && parsed->Err->Error() == syntax::kNestedTooDeeply) {
    support::logf("formatting: uri={}: not formatted: {}", uri, parsed->Err->Text());
    return std::vector<TextEdit>{};
  }
  const auto config = Config();
  const auto options = WithTabSize(FormatterOptions(config->Fmt), params.options.tabSize);
  auto formatted = formatter.Format(support::DocumentName(uri), text, options, WorkerLimitsOptions(config->Diag));
  if (!formatted) {
    support::logf("formatting: uri={}: {}", uri, formatted.error().message);
    return std::vector<TextEdit>{};
  }
  const DocumentEnd end = WholeDocumentEnd(text);
  TextEdit edit;
  edit.range = Range{{0, 0}, {end.Line, end.Character}};
  edit.newText = std::move(*formatted);
  return std::vector<TextEdit>{std::move(edit)};
}

}  // namespace quorvex::server
