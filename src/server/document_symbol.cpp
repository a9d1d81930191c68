// textDocument/documentSymbol: the top-level variables of the document's
// newest parsed tree, with ranges in UTF-16 units of its text.
#include "features/document_symbol.hpp"
#include "server/position_conversion.hpp"
#include "server/server.hpp"

namespace quorvex::server {

Result<std::vector<protocol::DocumentSymbol>> Server::DocumentSymbol(const Context&,
                                                                     const DocumentSymbolParams& params) {
  const ParseResultPtr parsed = getCurrentParse(params.textDocument.uri);
  if (!parsed) return std::vector<protocol::DocumentSymbol>{};
  const syntax::ReadingTree reading(*parsed->Root);
  std::vector<protocol::DocumentSymbol> symbols = features::DocumentSymbol(parsed->Root->Root());
  for (auto& s : symbols) {
    s.range = Utf16Range(s.range, *parsed->Lines);
    s.selectionRange = Utf16Range(s.selectionRange, *parsed->Lines);
  }
  return symbols;
}

}  // namespace quorvex::server
