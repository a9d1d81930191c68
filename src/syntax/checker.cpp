/*
 * Walks a core tree recursively and checks that variables are bound and that self and super lie
 * inside an object. The walk carries two facts: a table that counts the open bindings of a name,
 * and a flag that tells whether the current node lies in an object. A node that introduces names
 * raises their counts, checks the subtrees that see them, then lowers the counts again. The free
 * functions at the end build a fresh checker per call, so no scope leaks from one call to the
 * next.
 */
#include "syntax/checker.hpp"

#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

#include "syntax/lexer.hpp"

namespace quorvex::syntax {

namespace {

class Checker {
 public:
  // Without an error list the first failure throws and `max` has no effect. The two names set here
  // count as bound from the start, so a reference to std passes although the tree does not bind
  // it.
  explicit Checker(std::vector<SyntaxFailure>* errors = nullptr, std::size_t max = 0) : errors_(errors), max_(max) {
    scope_["std"] = 1;
    scope_["$std"] = 1;
  }

  void BindAll(std::span<const std::string_view> names) {
    for (std::string_view name : names) Bind(name);
  }

  void Check(const Node* n, bool inObject) {
    switch (n->kind) {
      case NodeKind::kApply: {
        const auto* a = static_cast<const Apply*>(n);
        Check(a->target, inObject);
        for (const Node* arg : a->args) Check(arg, inObject);
        for (const NamedArg& arg : a->namedArgs) Check(arg.value, inObject);
        break;
      }
      case NodeKind::kArray:
        for (const Node* e : static_cast<const Array*>(n)->elements) Check(e, inObject);
        break;
      case NodeKind::kBinary: {
        const auto* b = static_cast<const Binary*>(n);
        Check(b->left, inObject);
        Check(b->right, inObject);
        break;
      }
      case NodeKind::kConditional: {
        const auto* c = static_cast<const Conditional*>(n);
        Check(c->cond, inObject);
        Check(c->thenBranch, inObject);
        Check(c->elseBranch, inObject);
        break;
      }
      case NodeKind::kError: Check(static_cast<const ErrorExpr*>(n)->expr, inObject); break;
      case NodeKind::kFunction: {
        const auto* f = static_cast<const Function*>(n);
        // Parameters are bound before the defaults are checked, so a default may name a later
        // parameter: function(a=b, b=1) a passes.
        for (const Param& p : f->params) Bind(p.name);
        for (const Param& p : f->params) {
          if (p.defaultValue != nullptr) Check(p.defaultValue, inObject);
        }
        Check(f->body, inObject);
        for (const Param& p : f->params) Unbind(p.name);
        break;
      }
      case NodeKind::kImport:
      case NodeKind::kImportStr:
      case NodeKind::kImportBin:
      case NodeKind::kLiteralString:
      case NodeKind::kLiteralNumber:
      case NodeKind::kLiteralBoolean:
      case NodeKind::kLiteralNull:
        break;
      case NodeKind::kInSuper:
        // When errors are collected Fail returns, so the index below is still checked and can add
        // errors of its own.
        if (!inObject) Fail(n, "super used outside of an object");
        Check(static_cast<const InSuper*>(n)->index, inObject);
        break;
      case NodeKind::kSuperIndex:
        if (!inObject) Fail(n, "super used outside of an object");
        Check(static_cast<const SuperIndex*>(n)->index, inObject);
        break;
      case NodeKind::kIndex: {
        const auto* i = static_cast<const Index*>(n);
        Check(i->target, inObject);
        Check(i->index, inObject);
        break;
      }
      case NodeKind::kLocal: {
        const auto* l = static_cast<const Local*>(n);
        // Binding the whole group before checking a body lets the binds refer to themselves and to
        // one another in either order, as in local a = b, b = 1; a.
        for (const auto& b : l->binds) Bind(b.name);
        for (const auto& b : l->binds) Check(b.body, inObject);
        Check(l->body, inObject);
        for (const auto& b : l->binds) Unbind(b.name);
        break;
      }
      case NodeKind::kObject: {
        const auto* o = static_cast<const Object*>(n);
        // Field names are evaluated outside the object: no locals, no self.
        for (const Field& f : o->fields) Check(f.name, inObject);
        // From here on the object's locals are visible and self and super are allowed. The flag is
        // passed by value, so the caller's own `inObject` is unchanged once the object is done.
        for (const auto& b : o->locals) Bind(b.name);
        for (const auto& b : o->locals) Check(b.body, true);
        for (const Field& f : o->fields) Check(f.body, true);
        for (const Node* a : o->asserts) Check(a, true);
        for (const auto& b : o->locals) Unbind(b.name);
        break;
      }
      case NodeKind::kUnary: Check(static_cast<const Unary*>(n)->operand, inObject); break;
      case NodeKind::kVar: {
        std::string_view name = static_cast<const Var*>(n)->name();
        auto it = scope_.find(name);
        // A count of 0 is a name whose scope has closed: Unbind leaves the entry in the table, so
        // finding the key does not prove that the name is bound.
        if (it == scope_.end() || it->second == 0) {
          if (name == "$") Fail(n, "$ used outside of an object");
          else Fail(n, fmt::format("unknown variable {}", name));
        }
        break;
      }
      case NodeKind::kSelf:
        if (!inObject) Fail(n, "self used outside of an object");
        break;
      case NodeKind::kUnparsed:
        break;
    }
  }

 private:
  // A count, not a flag, keeps shadowing right: in local x = 1; local x = 2; x the inner bind
  // takes x from 1 to 2 and its end back to 1, so the outer x stays bound.
  void Bind(std::string_view name) { ++scope_[name]; }
  void Unbind(std::string_view name) { --scope_[name]; }
  void Fail(const Node* n, std::string message) {
    const Range r = n->range();
    // The throw skips the pending Unbind calls and leaves counts raised, so a checker must not be
    // used again after it.
    if (errors_ == nullptr) throw SyntaxFailure{r.begin, r.end, std::move(message), {}};
    if (errors_->size() < max_) errors_->push_back(SyntaxFailure{r.begin, r.end, std::move(message), {}});
  }

  // The keys are views: the text of the names, those given to BindAll included, must outlive the
  // checker.
  std::unordered_map<std::string_view, int> scope_;
  std::vector<SyntaxFailure>* errors_;
  std::size_t max_;
};

}  // namespace

void CheckTree(const Node* root) {
  Checker c;
  c.Check(root, false);
}

void CheckTree(const Node* root, std::vector<SyntaxFailure>& errors, std::size_t max) {
  Checker c(&errors, max);
  c.Check(root, false);
}

void CheckInScope(const Node* node, bool inObject, std::span<const std::string_view> names) {
  Checker c;
  c.BindAll(names);
  c.Check(node, inObject);
}

void CheckInScope(const Node* node, bool inObject, std::span<const std::string_view> names,
                  std::vector<SyntaxFailure>& errors, std::size_t max) {
  Checker c(&errors, max);
  c.BindAll(names);
  c.Check(node, inObject);
}

}  // namespace quorvex::syntax
