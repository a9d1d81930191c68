#include "linter/lint.hpp"

#include <exception>

#include <fmt/format.h>

#include "analysis/fmt_node.hpp"
#include "analysis/inference.hpp"
#include "analysis/walk.hpp"
#include "linter/call_check.hpp"
#include "linter/diagnostic.hpp"
#include "linter/index_check.hpp"
#include "linter/operator_check.hpp"
#include "linter/sort_diags.hpp"
#include "linter/varbind.hpp"
#include "support/log.hpp"

namespace quorvex::linter {
namespace {

using syntax::NodeKind;

// One lint run: the binding table and the findings so far.
class Linter {
 public:
  explicit Linter(analysis::Resolver& resolver) : resolver_(resolver) {}

  void Walk(const syntax::Node* root) {
    analysis::WalkStack(root, visitor_);
  }

  std::vector<protocol::Diagnostic> Finish() {
    append(bindings_.Unused());
    return std::move(sortDiags(diags_));
  }

 private:
  bool Visit(const syntax::Node* node, const analysis::ScopeStack& stack) {
    if (node == nullptr) return true;
    switch (node->kind) {
      case NodeKind::kLocal:
      case NodeKind::kObject: enterBindings(*node, stack); break;
      case NodeKind::kFunction: {
        enterBindings(*node, stack);
        // The walk leaves default expressions out; they are code like any
        // other, with the function's parameters in scope, and a local used
        // only there is used.
        const auto& fn = static_cast<const syntax::Function&>(*node);
        for (const syntax::Param& p : fn.params) {
          if (p.defaultValue == nullptr) continue;
          analysis::ScopeStack inner = stack;
          analysis::walkStack(p.defaultValue, inner, visitor_);
        }
        break;
      }
      case NodeKind::kVar: {
        const auto& var = static_cast<const syntax::Var&>(*node);
        // Every node on the stack was visited, and its bindings entered,
        // before the var.
        if (auto at = findVarbindAt(var.name, stack)) {
          const std::size_t first = at->stackPos < firstEntry_.size() ? firstEntry_[at->stackPos] : varbindTable::npos;
          if (first != varbindTable::npos && bindings_.Is(first + at->offset, at->key.def, at->offset)) {
            bindings_.AddRef(first + at->offset);
          } else {
            support::logf("invariant: no binding entered for {}", analysis::FmtNode(node));
          }
        }
        break;
      }
      case NodeKind::kImport: {
        const auto& import = static_cast<const syntax::Import&>(*node);
        const analysis::Value v = analysis::NodeToValue(node, resolver_);
        if (v.Node == nullptr && v.Type == analysis::ValueType::kAny) {
          const std::string_view path = import.path != nullptr ? import.path->value : std::string_view();
          diags_.push_back(newDiag(rangeToProto(import.range), kSeverityWarning, DiagCode::ImportNotFound,
                                   fmt::format("import not found: '{}'", path)));
        }
        break;
      }
      case NodeKind::kApply: {
        const auto& apply = static_cast<const syntax::Apply&>(*node);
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
    return true;
  }

  // Enters the node's bindings and remembers where they start for the vars
  // below it: by the node's place in the stack, which no other node takes
  // until the walk has left this one.
  void enterBindings(const syntax::Node& node, const analysis::ScopeStack& stack) {
    const std::size_t pos = stack.size() - 1;
    if (firstEntry_.size() <= pos) firstEntry_.resize(pos + 1, varbindTable::npos);
    firstEntry_[pos] = bindings_.AddBindingsOf(node);
  }

  void append(std::vector<protocol::Diagnostic> found) {
    for (auto& d : found) diags_.push_back(std::move(d));
  }

  analysis::Resolver& resolver_;
  varbindTable bindings_;
  // The first table entry of the binding node at each place of the stack.
  std::vector<std::size_t> firstEntry_;
  std::vector<protocol::Diagnostic> diags_;
  const analysis::Visitor visitor_ = [this](const syntax::Node* node, const analysis::ScopeStack& stack) {
    return Visit(node, stack);
  };
};

}  // namespace

std::vector<protocol::Diagnostic> LintAST(const syntax::Node* root, analysis::Resolver& resolver) {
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

bool HasErrors(const std::vector<protocol::Diagnostic>& diags) {
  for (const auto& d : diags) {
    if (d.severity == kSeverityError) return true;
  }
  return false;
}

}  // namespace quorvex::linter
