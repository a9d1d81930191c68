#include "features/document_symbol.hpp"

#include <string>

#include "analysis/value_type.hpp"
#include "analysis/var_map.hpp"
#include "features/byte_range.hpp"
#include "features/guarded.hpp"

namespace quorvex::features {

std::vector<protocol::DocumentSymbol> DocumentSymbol(const syntax::Node* root) {
  return Guarded("document symbols", std::vector<protocol::DocumentSymbol>{}, [&] {
    std::vector<protocol::DocumentSymbol> symbols;
    if (root == nullptr) return symbols;
    for (const analysis::Var& var : analysis::UnwindLocals(root).first.All()) {
      // Every variable map carries the standard library, which the document
      // does not define (it has no place in it).
      if (var.Name == "std" && var.Node == nullptr && !var.Loc.IsSet()) continue;
      protocol::DocumentSymbol s;
      s.name = std::string(var.Name);
      s.detail = std::string(analysis::String(var.Type));
      s.kind = protocol::kSymbolKindVariable;
      s.range = ByteRange(var.Loc);
      s.selectionRange = s.range;
      symbols.push_back(std::move(s));
    }
    return symbols;
  });
}

}  // namespace quorvex::features
