/*
 * Lints one tree in a single walk and returns the findings sorted. Each visited node first goes to
 * the binding counter, and then, unless it lies in text that did not parse, its operands are
 * inferred through the resolver and handed to the check for its kind. Unused locals are worked out
 * from the binding table only after the walk, since a use may come anywhere below its binding. The
 * walk therefore has to run before the findings are finished, and the places of unparsed text it
 * gathers filter the unused locals.
 */
#include "linter/lint.hpp"

#include <algorithm>
#include <exception>

#include <fmt/format.h>

#include "analysis/code_walk.hpp"
#include "analysis/fmt_node.hpp"
#include "analysis/inference.hpp"
#include "analysis/varbind_counter.hpp"
#include "analysis/walk.hpp"
#include "linter/call_check.hpp"
#include "linter/diagnostic.hpp"
#include "linter/index_check.hpp"
#include "linter/operator_check.hpp"
#include "linter/sort_diags.hpp"
#include "linter/unused_var.hpp"
#include "support/log.hpp"

namespace quorvex::linter {
namespace {

using syntax::NodeKind;

// One lint run: the binding table and the findings so far.
class Linter {
 public:
  explicit Linter(analysis::Resolver& resolver) : resolver_(resolver) {}

  void Walk(const syntax::Node* root) { analysis::WalkCode(root, visitor_); }

  // The findings, sorted; an unused local is found at its own name.
  std::vector<Finding> Finish() {
    // The ranges InUnparsedText compares with are gathered during the walk, so this loop depends
    // on Walk having run. The range is copied before the diagnostic is moved from.
    for (auto& d : UnusedVarDiagnostics(bindings_.Table())) {
      const protocol::Range at = d.range;
      if (InUnparsedText(at)) continue;
      findings_.push_back(Finding{std::move(d), at});
    }
    SortFindings(findings_);
    // Hands the list over and leaves the member moved-from, so Finish is called once per Linter.
    return std::move(findings_);
  }

 private:
  bool Visit(const syntax::Node* node, const analysis::ScopeStack& stack) {
    if (node == nullptr) return true;
    // Counting comes before the early return for unparsed code; after it, a local used only inside
    // such code would be reported as unused.
    bindings_.Visit(*node, stack);
    // What did not parse is no code to check, but the names it uses are used.
    if (InUnparsed(node, stack)) return true;
    at_ = node;
    switch (node->kind) {
      case NodeKind::kImport: {
        const auto& import = static_cast<const syntax::Import&>(*node);
        const analysis::Value v = analysis::NodeToValue(node, resolver_);
        // Both conditions must hold: an import that yields a node is not reported, even when its
        // type is any.
        if (v.Node == nullptr && v.Type == analysis::ValueType::kAny) {
          const std::string_view path = import.path != nullptr ? import.path->value() : std::string_view();
          append({newDiag(rangeToProto(import.range()), kSeverityWarning, DiagCode::ImportNotFound,
                          fmt::format("import not found: '{}'", path))});
        }
        break;
      }
      case NodeKind::kApply: {
        const auto& apply = static_cast<const syntax::Apply&>(*node);
        // Skips only this call's own check; the walk still goes on to the nodes below it.
        if (apply.leftOpen()) break;  // its arguments are still being written
        append(checkFunctionCall(analysis::NodeToValue(apply.target, resolver_), apply, resolver_));
        break;
      }
      case NodeKind::kIndex: {
        const auto& index = static_cast<const syntax::Index&>(*node);
        const analysis::Value target = analysis::NodeToValue(index.target, resolver_);
        // Inference changes nothing, so the index is not inferred when no
        // rule could use its value.
        if (target.Type == analysis::ValueType::kAny || target.Type == analysis::ValueType::kNull) break;
        const analysis::Value key = analysis::NodeToValue(index.index, resolver_);
        append(checkIndex(target, key, index));
        break;
      }
      case NodeKind::kUnary: {
        const auto& unary = static_cast<const syntax::Unary&>(*node);
        append(checkUnaryOp(analysis::NodeToValue(unary.operand, resolver_), unary));
        break;
      }
      case NodeKind::kBinary: {
        const auto& binary = static_cast<const syntax::Binary&>(*node);
        const analysis::Value left = analysis::NodeToValue(binary.left, resolver_);
        if (left.Type == analysis::ValueType::kAny) break;  // silences every rule
        const analysis::Value right = analysis::NodeToValue(binary.right, resolver_);
        append(checkBinaryOp(left, right, binary));
        break;
      }
      default: break;
    }
    // Every case breaks instead of returning false, so nested expressions are visited whether or
    // not their parent gave a finding.
    return true;
  }

  // Whether `node` lies in an Unparsed node (itself included); notes the
  // place of each outermost one.
  bool InUnparsed(const syntax::Node* node, const analysis::ScopeStack& stack) {
    // The remembered node is left once the current stack no longer holds it at its depth. With it
    // at index 2, a descendant has a stack of at least 4 entries with the same node at 2, while a
    // following sibling has 3 entries with itself at 2, which clears the state.
    if (unparsed_ != nullptr && (stack.size() <= unparsedDepth_ || stack[unparsedDepth_] != unparsed_)) {
      unparsed_ = nullptr;
    }
    // An Unparsed nested in another is not noted, as unparsed_ is still set then.
    if (unparsed_ == nullptr && node->kind == NodeKind::kUnparsed) {
      unparsed_ = node;
      // The visited node is the last on its own stack, so its index is the size less one.
      unparsedDepth_ = stack.size() - 1;
      if (node->HasRange()) unparsedRanges_.push_back(rangeToProto(node->range()));
    }
    return unparsed_ != nullptr;
  }
  bool InUnparsedText(const protocol::Range& r) const {
    const auto before = [](const protocol::Position& a, const protocol::Position& b) {
      // Equal positions count as before, so a name that starts or ends exactly where the unparsed
      // range does is inside: 3:0 to 3:4 lies in 3:0 to 5:0.
      return a.line < b.line || (a.line == b.line && a.character <= b.character);
    };
    for (const protocol::Range& u : unparsedRanges_) {
      if (before(u.start, r.start) && before(r.end, u.end)) return true;
    }
    return false;
  }

  // Findings of the node being visited.
  void append(std::vector<protocol::Diagnostic> found) {
    for (auto& d : found) {
      // The origin comes from the visited node, not from the diagnostic, whose range may point at
      // a value's definition elsewhere.
      findings_.push_back(Finding{std::move(d), at_->HasRange() ? std::optional(rangeToProto(at_->range()))
                                                                   : std::nullopt});
    }
  }

  analysis::Resolver& resolver_;
  analysis::varbindCounter bindings_;
  std::vector<Finding> findings_;
  // Set in Visit before any check runs, because append dereferences it.
  const syntax::Node* at_ = nullptr;
  const syntax::Node* unparsed_ = nullptr;  // the outermost Unparsed being walked
  std::size_t unparsedDepth_ = 0;            // its place on the stack
  std::vector<protocol::Range> unparsedRanges_;
  // The lambda holds this, so a Linter has to stay where it was built: a copy's visitor would
  // still report to the first object.
  const analysis::Visitor visitor_ = [this](const syntax::Node* node, const analysis::ScopeStack& stack) {
    return Visit(node, stack);
  };
};

}  // namespace

std::vector<Finding> LintFindings(const syntax::Node* root, analysis::Resolver& resolver) {
  if (root == nullptr) return {};
  Linter linter(resolver);
  try {
    linter.Walk(root);
  } catch (const std::exception& ex) {
    // What was found before the failure is still worth showing.
    support::logf("invariant: lint of {} failed: {}", analysis::FmtNode(root), ex.what());
  }
  return linter.Finish();
}

void SortFindings(std::vector<Finding>& findings) {
  std::stable_sort(findings.begin(), findings.end(),
                   [](const Finding& a, const Finding& b) { return diagBefore(a.diagnostic, b.diagnostic); });
}

// Takes the list by value and moves each diagnostic out; the origins are dropped.
std::vector<protocol::Diagnostic> Diagnostics(std::vector<Finding> findings) {
  std::vector<protocol::Diagnostic> out;
  out.reserve(findings.size());
  for (auto& f : findings) out.push_back(std::move(f.diagnostic));
  return out;
}

std::vector<protocol::Diagnostic> LintAST(const syntax::Node* root, analysis::Resolver& resolver) {
  return Diagnostics(LintFindings(root, resolver));
}

bool HasErrors(const std::vector<protocol::Diagnostic>& diags) {
  for (const auto& d : diags) {
    if (d.severity == kSeverityError) return true;
  }
  return false;
}

}  // namespace quorvex::linter
