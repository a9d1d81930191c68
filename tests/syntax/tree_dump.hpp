// Test helpers: a compact S-expression of a core tree (with or without the
// ranges) and a pre-order list of its nodes.
#pragma once

#include <functional>
#include <ostream>
#include <string_view>
#include <string>
#include <vector>

#include "syntax/node.hpp"
#include "syntax/range_text.hpp"

namespace quorvex::syntax::testing {

// A short, stable printable form of a case's text for test names.
inline std::string CaseName(std::string_view text) {
  std::string out;
  for (char c : text) {
    // The test comes before the append, so a name holds at most 40 characters. Longer texts that
    // agree in their first 40 give the same name.
    if (out.size() >= 40) break;
    // Only letters and digits: test runners split names at other characters.
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // Works byte by byte: "a b" and "a-b" both become "a_b", and a character of two UTF-8 bytes
    // becomes two underscores.
    out += plain ? c : '_';
  }
  return out;
}

// An extent is resolved through the node that holds it, so n must be its owner. Dump therefore
// passes the enclosing function, local or object for the extents of params, binds and fields,
// which are not nodes themselves.
inline std::string RangeOf(const Node* n, Extent e) { return RangeText(n->LocOf(e)); }

// GCC 12 reports overlapping copies (-Wrestrict) in `"text" + std::string`; none overlap.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
// (kind children...) with "@range" after nodes that have a set range when
// withRanges is true. Binds print as name=body, fields as name:body.
inline std::string Dump(const Node* n, bool withRanges = false) {
  // Null is printed rather than skipped, so an empty child slot stays visible: a conditional with
  // a null elseBranch ends in " <nil>)".
  if (n == nullptr) return "<nil>";
  auto d = [&](const Node* c) { return Dump(c, withRanges); };
  // The condition groups as (withRanges && e.IsSet()), so an unset extent adds nothing even when
  // ranges are asked for.
  auto at = [&](Extent e) { return withRanges && e.IsSet() ? "@" + RangeOf(n, e) : std::string(); };
  std::string out;
  switch (n->kind) {
    case NodeKind::kApply: {
      auto* a = n->As<Apply>();
      out = "(apply " + d(a->target) + " [";
      bool first = true;
      // The comma operator runs last: the separator is chosen from the old value of first, and
      // only then is first cleared.
      for (const syntax::Node* x : a->args) out += (first ? "" : " ") + d(x), first = false;
      // Named arguments go on in the same brackets and share first with the positional ones, so a
      // call f(1, y=2) prints as (apply f [1 y=2]).
      for (auto& x : a->namedArgs) out += (first ? "" : " ") + std::string(x.name) + "=" + d(x.value), first = false;
      out += "]";
      if (a->tailStrict()) out += " tailstrict";
      out += ")";
      break;
    }
    case NodeKind::kArray: {
      out = "[";
      bool first = true;
      for (const syntax::Node* x : n->As<Array>()->elements) out += (first ? "" : " ") + d(x), first = false;
      out += "]";
      break;
    }
    case NodeKind::kBinary: {
      auto* b = n->As<Binary>();
      out = "(" + std::string(BinaryOpText(b->op())) + " " + d(b->left) + " " + d(b->right) + ")";
      break;
    }
    case NodeKind::kConditional: {
      auto* c = n->As<Conditional>();
      out = "(if " + d(c->cond) + " " + d(c->thenBranch) + " " + d(c->elseBranch) + ")";
      break;
    }
    case NodeKind::kError: out = "(error " + d(n->As<ErrorExpr>()->expr) + ")"; break;
    case NodeKind::kFunction: {
      auto* f = n->As<Function>();
      out = "(function (";
      bool first = true;
      for (auto& p : f->params) {
        // The range follows the name and comes before any default, so without ranges function(x,
        // y=1) x prints as (function (x y=1) x).
        out += (first ? "" : " ") + std::string(p.name) + at(p.extent);
        if (p.defaultValue != nullptr) out += "=" + d(p.defaultValue);
        first = false;
      }
      out += ") " + d(f->body) + ")";
      break;
    }
    // The three import kinds share the Import type; only n->kind tells them apart, hence one case
    // for each prefix.
    case NodeKind::kImport: out = "(import " + d(n->As<Import>()->path) + ")"; break;
    case NodeKind::kImportStr: out = "(importstr " + d(n->As<Import>()->path) + ")"; break;
    case NodeKind::kImportBin: out = "(importbin " + d(n->As<Import>()->path) + ")"; break;
    case NodeKind::kInSuper: out = "(in-super " + d(n->As<InSuper>()->index) + ")"; break;
    case NodeKind::kSuperIndex: out = "(super-index " + d(n->As<SuperIndex>()->index) + ")"; break;
    case NodeKind::kIndex: {
      auto* i = n->As<Index>();
      out = "(index " + d(i->target) + " " + d(i->index) + ")";
      break;
    }
    // The value goes out as it is, without escaping, so a quote or newline inside it appears raw
    // in the expected text of a test.
    case NodeKind::kLiteralString: out = "\"" + std::string(n->As<LiteralString>()->value()) + "\""; break;
    case NodeKind::kLiteralNumber: out = std::string(n->As<LiteralNumber>()->text()); break;
    case NodeKind::kLiteralBoolean: out = n->As<LiteralBoolean>()->value() ? "true" : "false"; break;
    case NodeKind::kLiteralNull: out = "null"; break;
    case NodeKind::kLocal: {
      auto* l = n->As<Local>();
      out = "(local";
      for (auto& b : l->binds) out += " " + std::string(b.name) + at(b.extent) + "=" + d(b.body);
      out += " " + d(l->body) + ")";
      break;
    }
    case NodeKind::kObject: {
      auto* o = n->As<Object>();
      out = "{";
      bool first = true;
      // Locals, asserts and fields share this one separator, which is called before each member.
      // The commas therefore come out right whichever of the three groups is empty.
      auto sep = [&] { out += first ? "" : ", "; first = false; };
      for (auto& b : o->locals) sep(), out += "local " + std::string(b.name) + at(b.extent) + "=" + d(b.body);
      for (const syntax::Node* a : o->asserts) sep(), out += "assert " + d(a);
      for (auto& f : o->fields) {
        sep();
        // Indexed by the numeric value of the visibility, so the order here must match the
        // enumerators, and a fourth one would need its own entry to keep the index in bounds.
        static const char* kVis[] = {":", "::", ":::"};
        // The field name is itself a node, so a string name prints with its quotes. With ranges
        // on, the name's own range comes first and the field's extent after it.
        out += d(f.name) + at(f.extent) + (f.plusSuper ? "+" : "") + kVis[static_cast<int>(f.visibility)] + " " + d(f.body);
      }
      out += "}";
      break;
    }
    case NodeKind::kUnary: {
      auto* u = n->As<Unary>();
      out = "(" + std::string(UnaryOpText(u->op())) + " " + d(u->operand) + ")";
      break;
    }
    case NodeKind::kVar: out = std::string(n->As<Var>()->name()); break;
    case NodeKind::kSelf: out = "self"; break;
    case NodeKind::kUnparsed: {
      out = "(unparsed";
      for (const syntax::Node* x : n->As<Unparsed>()->parts) out += " " + d(x);
      out += ")";
      break;
    }
  }
  // The cases break instead of returning so that the node's own range is added here, once for all
  // kinds, after the closing bracket.
  return out + at(n->extent());
}
#pragma GCC diagnostic pop

// Every node in pre-order (children in the order Dump prints them).
inline void Walk(const Node* n, const std::function<void(const Node*)>& f) {
  // Null children end here, which lets the cases below pass optional ones, such as a missing
  // default value, without a check. The callback never receives null.
  if (n == nullptr) return;
  f(n);
  switch (n->kind) {
    case NodeKind::kApply: {
      auto* a = n->As<Apply>();
      Walk(a->target, f);
      for (const syntax::Node* x : a->args) Walk(x, f);
      // Argument names are plain text, not nodes, so only the values are visited.
      for (auto& x : a->namedArgs) Walk(x.value, f);
      break;
    }
    case NodeKind::kArray:
      for (const syntax::Node* x : n->As<Array>()->elements) Walk(x, f);
      break;
    case NodeKind::kBinary:
      Walk(n->As<Binary>()->left, f);
      Walk(n->As<Binary>()->right, f);
      break;
    case NodeKind::kConditional:
      Walk(n->As<Conditional>()->cond, f);
      Walk(n->As<Conditional>()->thenBranch, f);
      Walk(n->As<Conditional>()->elseBranch, f);
      break;
    case NodeKind::kError: Walk(n->As<ErrorExpr>()->expr, f); break;
    case NodeKind::kFunction:
      for (auto& p : n->As<Function>()->params) Walk(p.defaultValue, f);
      Walk(n->As<Function>()->body, f);
      break;
    case NodeKind::kImport:
    case NodeKind::kImportStr:
    case NodeKind::kImportBin: Walk(n->As<Import>()->path, f); break;
    case NodeKind::kInSuper: Walk(n->As<InSuper>()->index, f); break;
    case NodeKind::kSuperIndex: Walk(n->As<SuperIndex>()->index, f); break;
    case NodeKind::kIndex:
      Walk(n->As<Index>()->target, f);
      Walk(n->As<Index>()->index, f);
      break;
    case NodeKind::kLocal:
      for (auto& b : n->As<Local>()->binds) Walk(b.body, f);
      Walk(n->As<Local>()->body, f);
      break;
    case NodeKind::kObject:
      // Visits by group, locals then asserts then fields, and not by position in the source. Keep
      // this in step with Dump.
      for (auto& b : n->As<Object>()->locals) Walk(b.body, f);
      for (const syntax::Node* a : n->As<Object>()->asserts) Walk(a, f);
      for (auto& x : n->As<Object>()->fields) Walk(x.name, f), Walk(x.body, f);
      break;
    case NodeKind::kUnary: Walk(n->As<Unary>()->operand, f); break;
    case NodeKind::kUnparsed:
      for (const syntax::Node* x : n->As<Unparsed>()->parts) Walk(x, f);
      break;
    // Kinds without a case count as leaves. A new kind that has children needs a case above, or
    // its subtree is silently left out of Nodes.
    default: break;
  }
}

// The pointers are borrowed from the tree, which must outlive the list. The root comes first, so 1
// + 2 gives the binary node, then 1, then 2; a null root gives an empty list.
inline std::vector<const Node*> Nodes(const Node* root) {
  std::vector<const Node*> out;
  Walk(root, [&](const Node* n) { out.push_back(n); });
  return out;
}

}  // namespace quorvex::syntax::testing
