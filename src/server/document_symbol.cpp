// textDocument/documentSymbol: the top-level variables of the tree of the
// text the request followed, with ranges in UTF-16 units of its text.
#include "features/document_symbol.hpp"
#include "server/position_conversion.hpp"
#include "server/server.hpp"

namespace quorvex::server {

Deferred<std::vector<protocol::DocumentSymbol>> Server::DocumentSymbol(const Context&,
                                                                       const DocumentSymbolParams& params) {
  using Answer = std::vector<protocol::DocumentSymbol>;
  return answerAfterParse<Answer>(params.textDocument.uri, [](const RequestSnapshot& at) -> Result<Answer> {
    if (!at.parse) return Answer{};
    const syntax::ReadingTree reading(*at.parse->Root);
    Answer symbols = features::DocumentSymbol(at.parse->Root->Root());
    for (auto& s : symbols) {
      s.range = Utf16Range(s.range, *at.parse->Lines);
      s.selectionRange = Utf16Range(s.selectionRange, *at.parse->Lines);
    }
    return symbols;
  });
}

}  // namespace quorvex::server
