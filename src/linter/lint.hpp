// The linter's entry points: LintAST walks a document's tree once and
// returns its findings sorted (unused locals, imports that cannot be found,
// and the call, operator and index checks); HasErrors tells whether a list
// holds an error, which keeps the document from being evaluated.
//
// A lint run keeps its tables for the call only. It runs on the calling
// thread with a resolver that thread owns; the resolver may take the
// evaluation machine's lock to read an import, the linter takes none.
#pragma once

#include <optional>
#include <vector>

#include "analysis/resolver.hpp"
#include "protocol/protocol.hpp"
#include "syntax/node.hpp"

namespace quorvex::linter {

// A finding and where the code it was found at lies: the node checked, or
// the unused local's name; none for a node without a range. A finding may
// point elsewhere (at a value's definition); what it was found at is what a
// later lint of one changed field goes by.
struct Finding {
  protocol::Diagnostic diagnostic;
  std::optional<protocol::Range> origin;
};

// The sorted findings for the tree under `root` (none for a null root).
// Never fails: what inference cannot determine silences the rules.
std::vector<protocol::Diagnostic> LintAST(const syntax::Node* root, analysis::Resolver& resolver);
// The same with where each was found, in the same order.
std::vector<Finding> LintFindings(const syntax::Node* root, analysis::Resolver& resolver);
// Sorts findings as the diagnostics are published (sortDiags), stably.
void SortFindings(std::vector<Finding>& findings);
// The diagnostics of findings, in their order.
std::vector<protocol::Diagnostic> Diagnostics(std::vector<Finding> findings);

// Whether any diagnostic has severity 1 (Error).
bool HasErrors(const std::vector<protocol::Diagnostic>& diags);

}  // namespace quorvex::linter
