/*
 * Finds the variable at the cursor, then lists its binding name as a write followed by its uses as
 * reads, so a result that is not empty starts with the binding.
 */
#include "features/document_highlight.hpp"

#include "features/byte_range.hpp"
#include "features/guarded.hpp"
#include "features/variable_references.hpp"

namespace quorvex::features {

std::vector<protocol::DocumentHighlight> DocumentHighlight(const syntax::Node* root, const support::TextLines& lines,
                                                           syntax::Location cursor) {
  return Guarded("document highlight", std::vector<protocol::DocumentHighlight>{}, [&] {
    std::vector<protocol::DocumentHighlight> out;
    const auto v = VariableAtCursor(root, cursor);
    // No variable at the cursor is an ordinary case and gives an empty answer.
    if (!v) return out;
    out.push_back({ByteRange(v->nameRange), protocol::kHighlightWrite});
    for (const syntax::Var* use : UsesOf(*v, lines)) out.push_back({ByteRange(use->range()), protocol::kHighlightRead});
    return out;
  });
}

}  // namespace quorvex::features
