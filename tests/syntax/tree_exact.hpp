// Test helper: everything a tree holds, as text, so that two trees compare
// equal exactly when every node, range, name, flag and fodder element (with
// its comment lines) is the same. Node identity and arenas do not count.
#pragma once

#include <string>

#include "syntax/node.hpp"
#include "syntax/parse.hpp"

namespace quorvex::syntax::testing {

// Builds one string, out_, in a single recursive pass. Of starts at the root, Node_ writes what
// each kind holds and calls itself for the children, and the short helpers append locations,
// quoted text, fodder and binds. The order of the appends is the whole format, so dumps are for
// comparing with each other and not for parsing back. A value newly added to a node type has to be
// written here too, or trees that differ only in it compare equal.
class ExactDump {
 public:
  static std::string Of(const Tree& tree) {
    // Named so that it lives until Of returns and spans the whole walk; an unnamed temporary would
    // be gone before Node_ starts.
    const ReadingTree reading(tree);
    ExactDump d;
    d.Node_(tree.Root());
    d.out_ += "\ncomments:";
    for (int line : tree.OwnLineComments()) d.out_ += " " + std::to_string(line);
    return d.out_;
  }

 private:
  void Loc(const Location& l) { out_ += std::to_string(l.line) + ":" + std::to_string(l.column); }
  // Writes a form such as @1:15-1:20. Unlike Dump, it does not test whether the range is set, so
  // an unset one leaves its mark too.
  void R(const Range& r) {
    out_ += "@";
    Loc(r.begin);
    out_ += "-";
    Loc(r.end);
  }
  // The quotes keep an empty text visible as ''.
  void S(std::string_view s) {
    out_ += "'";
    out_ += s;
    out_ += "'";
  }
  // The brackets are written even for empty fodder. Where several fodders follow each other, as in
  // B, this shows which of them held the elements.
  void F(const Fodder& f) {
    out_ += "<";
    for (const FodderElement& e : f) {
      // The commas keep neighbouring numbers apart: 1,12 and 11,2 would otherwise read the same.
      out_ += std::to_string(static_cast<int>(e.kind)) + "," + std::to_string(e.blanks) + "," + std::to_string(e.indent);
      for (std::string_view line : e.comment) S(line);
      out_ += ";";
    }
    out_ += ">";
  }
  // A bind is not a node, so its extents are resolved through owner, the local or object that
  // holds it.
  void B(const Node* owner, const Bind& b) {
    out_ += "(bind ";
    S(b.name);
    R(owner->RangeOf(b.extent));
    R(owner->RangeOf(b.nameExtent));
    out_ += b.functionForm ? " fn" : "";
    F(b.nameFodder);
    F(b.localFodder);
    Node_(b.body);
    out_ += ")";
  }
  void Node_(const Node* n) {
    // A null child still takes its place in the text, so a missing child cannot be confused with a
    // shift of its siblings.
    if (n == nullptr) {
      out_ += "nil";
      return;
    }
    out_ += "(" + std::string(NodeKindName(n->kind));
    R(n->range());
    F(n->OpeningFodder());
    // Writes the file's name and not its address, so equal trees in different arenas give equal
    // text. A node may have no file, hence the null check.
    out_ += n->File() != nullptr ? " " + n->File()->file : std::string(" nofile");
    switch (n->kind) {
      case NodeKind::kApply: {
        auto* a = n->As<Apply>();
        out_ += a->trailingComma() ? " tc" : "";
        out_ += a->tailStrict() ? " ts" : "";
        out_ += a->leftOpen() ? " open" : "";
        Node_(a->target);
        for (const syntax::Node* x : a->args) Node_(x);
        for (auto& x : a->namedArgs) S(x.name), Node_(x.value);
        break;
      }
      case NodeKind::kArray: {
        auto* a = n->As<Array>();
        out_ += a->trailingComma() ? " tc" : "";
        for (const syntax::Node* x : a->elements) Node_(x);
        // This fodder belongs to none of the elements, so the array writes it after them.
        F(a->closeFodder);
        break;
      }
      case NodeKind::kBinary: {
        auto* b = n->As<Binary>();
        out_ += std::string(BinaryOpText(b->op()));
        Node_(b->left);
        Node_(b->right);
        break;
      }
      case NodeKind::kConditional: {
        auto* c = n->As<Conditional>();
        Node_(c->cond);
        Node_(c->thenBranch);
        Node_(c->elseBranch);
        break;
      }
      case NodeKind::kError: Node_(n->As<ErrorExpr>()->expr); break;
      case NodeKind::kFunction: {
        auto* f = n->As<Function>();
        out_ += f->trailingComma() ? " tc" : "";
        F(f->parenLeftFodder);
        F(f->parenRightFodder);
        for (auto& p : f->params) {
          out_ += "(param ";
          S(p.name);
          R(f->RangeOf(p.extent));
          R(f->RangeOf(p.nameExtent));
          F(p.nameFodder);
          F(p.eqFodder);
          F(p.commaFodder);
          Node_(p.defaultValue);
          out_ += ")";
        }
        Node_(f->body);
        break;
      }
      // One case is enough for the three kinds, as the kind name written above already tells them
      // apart.
      case NodeKind::kImport:
      case NodeKind::kImportStr:
      case NodeKind::kImportBin: Node_(n->As<Import>()->path); break;
      case NodeKind::kInSuper: Node_(n->As<InSuper>()->index); break;
      case NodeKind::kSuperIndex: Node_(n->As<SuperIndex>()->index); break;
      case NodeKind::kIndex:
        Node_(n->As<Index>()->target);
        Node_(n->As<Index>()->index);
        break;
      case NodeKind::kLiteralString:
        // The style is part of the text, so two literals with the same value but different styles
        // do not compare equal.
        out_ += std::to_string(static_cast<int>(n->As<LiteralString>()->style()));
        S(n->As<LiteralString>()->value());
        break;
      case NodeKind::kLiteralNumber: S(n->As<LiteralNumber>()->text()); break;
      case NodeKind::kLiteralBoolean: out_ += n->As<LiteralBoolean>()->value() ? " true" : " false"; break;
      // Nothing to add: the kind, range, fodder and file written before the switch are all that is
      // recorded for this kind.
      case NodeKind::kLiteralNull: break;
      case NodeKind::kLocal:
        for (auto& b : n->As<Local>()->binds) B(n, b);
        Node_(n->As<Local>()->body);
        break;
      case NodeKind::kObject: {
        auto* o = n->As<Object>();
        out_ += o->trailingComma() ? " tc" : "";
        for (auto& b : o->locals) B(n, b);
        for (const syntax::Node* a : o->asserts) Node_(a);
        for (auto& f : o->fields) {
          out_ += "(field " + std::to_string(static_cast<int>(f.visibility));
          out_ += f.plusSuper ? " plus" : "";
          out_ += f.method ? " method" : "";
          // The extent is resolved through the object, since a field is not a node.
          R(o->RangeOf(f.extent));
          F(f.nameFodder);
          Node_(f.name);
          Node_(f.body);
          out_ += ")";
        }
        F(o->closeFodder);
        break;
      }
      case NodeKind::kUnary:
        out_ += std::string(UnaryOpText(n->As<Unary>()->op()));
        Node_(n->As<Unary>()->operand);
        break;
      case NodeKind::kVar: S(n->As<Var>()->name()); break;
      case NodeKind::kSelf: break;
      case NodeKind::kUnparsed:
        for (const syntax::Node* x : n->As<Unparsed>()->parts) Node_(x);
        break;
    }
    out_ += ")";
  }

  std::string out_;
};

}  // namespace quorvex::syntax::testing
