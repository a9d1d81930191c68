// textDocument/documentSymbol: the top-level variables of the document's
// newest parsed tree, with ranges in UTF-16 units of its text.
#include "features/document_symbol.hpp"
#include "server/position_conversion.hpp"
#include "server/server.hpp"

namespace quorvex::server {

Result<std::vector<protocol::DocumentSymbol>> Server::DocumentSymbol(const Context&,
                                                                     const DocumentSymbolParams& params) {
  const auto tree = getCurrentAST(params.textDocument.uri);
  if (!tree) return std::vector<protocol::DocumentSymbol>{};
  std::vector<protocol::DocumentSymbol> symbols = features::DocumentSymbol(tree->Root());
  if (!symbols.empty()) {
    const support::TextLines lines(tree->Source());
    for (auto& s : symbols) {
      s.range = Utf16Range(s.range, lines);
      s.selectionRange = Utf16Range(s.selectionRange, lines);
    }
  }
  return symbols;
}

}  // namespace quorvex::server
