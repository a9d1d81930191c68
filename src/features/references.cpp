/*
 * Resolves the cursor to a variable, then turns its bound name and the uses found by UsesOf into
 * byte ranges.
 */
#include "features/references.hpp"

#include "features/byte_range.hpp"
#include "features/guarded.hpp"
#include "features/variable_references.hpp"

namespace quorvex::features {

std::vector<protocol::Range> References(const syntax::Node* root, const support::TextLines& lines, syntax::Location cursor,
                                        bool includeDeclaration) {
  return Guarded("references", std::vector<protocol::Range>{}, [&] {
    std::vector<protocol::Range> out;
    const auto v = VariableAtCursor(root, cursor);
    // The empty list here is also what Guarded returns after an exception, so callers cannot tell
    // the two apart.
    if (!v) return out;
    if (includeDeclaration) out.push_back(ByteRange(v->nameRange));
    for (const syntax::Var* use : UsesOf(*v, lines)) out.push_back(ByteRange(use->range()));
    return out;
  });
}

}  // namespace quorvex::features
