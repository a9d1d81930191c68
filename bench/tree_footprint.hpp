// Where the bytes of a parsed tree go: its nodes by kind, the arrays of
// children, binds, fields and parameters, the fodder with its comment lines,
// the strings decoded into the arena, and what the arena holds beyond them
// (alignment and the unused end of its blocks); beside the arena, the table of
// the nodes' opening fodder and the line table. For the memory figures.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <unordered_set>

#include "syntax/node.hpp"
#include "syntax/parse.hpp"

namespace quorvex::bench {

// nodeTotal is the sum of nodeBytes, as the two are raised together. Taking nodeTotal, childLists,
// bindsFieldsParams, fodderElements, fodderCommentLines and decodedStrings from arenaUsed leaves
// the alignment and other remainder; the last two fields must stay out of that sum.
struct TreeFootprint {
  std::map<std::string, std::size_t> nodeBytes;  // by kind name
  std::size_t nodes = 0;
  std::size_t nodeTotal = 0;
  std::size_t childLists = 0;  // NodeList, named arguments
  std::size_t bindsFieldsParams = 0;
  std::size_t fodderElements = 0;
  std::size_t fodderCommentLines = 0;
  std::size_t decodedStrings = 0;  // string bytes copied into the arena
  std::size_t arenaUsed = 0;
  std::size_t arenaKept = 0;
  std::size_t openingFodderTable = 0;  // outside the arena
  std::size_t lineTable = 0;           // outside the arena
};

namespace footprint_detail {

// Walks the tree recursively and adds each node, fodder array and decoded string once, however
// many paths lead to it. It keeps pointers into the tree's source and a reference to the result,
// so both must outlive it.
class Walker {
 public:
  Walker(const syntax::Tree& tree, TreeFootprint& out)
      : text_(tree.Source().data()), textEnd_(text_ + tree.Source().size()), out_(out) {}

  void Walk(const syntax::Node* n) {
    using namespace syntax;
    // Callers pass children without checking them, so an absent one, such as a missing else
    // branch, ends here. The insert also stops a node reached twice from being counted again.
    if (n == nullptr || !seen_.insert(n).second) return;
    ++out_.nodes;
    // Fodder and String name the methods of this class here, despite the using directive: class
    // scope is searched before the names that the directive brings in.
    Fodder(n->OpeningFodder());
    switch (n->kind) {
      case NodeKind::kApply: {
        auto* a = n->As<Apply>();
        Count<Apply>(n);
        List(a->args);
        // Covers the name and value entries themselves; the value nodes are counted by the Walk
        // calls in the loop.
        out_.childLists += a->namedArgs.size_bytes();
        for (const auto& na : a->namedArgs) String(na.name), Walk(na.value);
        Walk(a->target);
        break;
      }
      case NodeKind::kArray: {
        auto* a = n->As<Array>();
        Count<Array>(n);
        List(a->elements);
        Fodder(a->closeFodder);
        break;
      }
      case NodeKind::kBinary: {
        auto* b = n->As<Binary>();
        Count<Binary>(n);
        Walk(b->left);
        Walk(b->right);
        break;
      }
      case NodeKind::kConditional: {
        auto* c = n->As<Conditional>();
        Count<Conditional>(n);
        Walk(c->cond);
        Walk(c->thenBranch);
        Walk(c->elseBranch);
        break;
      }
      case NodeKind::kError:
        Count<ErrorExpr>(n);
        Walk(n->As<ErrorExpr>()->expr);
        break;
      case NodeKind::kFunction: {
        auto* f = n->As<Function>();
        Count<Function>(n);
        out_.bindsFieldsParams += f->params.size_bytes();
        for (const auto& p : f->params) {
          String(p.name);
          Fodder(p.nameFodder);
          Fodder(p.eqFodder);
          Fodder(p.commaFodder);
          Walk(p.defaultValue);
        }
        Fodder(f->parenLeftFodder);
        Fodder(f->parenRightFodder);
        Walk(f->body);
        break;
      }
      case NodeKind::kImport:
      case NodeKind::kImportStr:
      case NodeKind::kImportBin:
        // One struct serves three kinds. Count takes the row name from n->kind, not from the
        // struct, so the kinds are not merged by sharing it.
        Count<Import>(n);
        Walk(n->As<Import>()->path);
        break;
      case NodeKind::kInSuper:
        Count<InSuper>(n);
        Walk(n->As<InSuper>()->index);
        break;
      case NodeKind::kSuperIndex:
        Count<SuperIndex>(n);
        Walk(n->As<SuperIndex>()->index);
        break;
      case NodeKind::kIndex: {
        auto* i = n->As<Index>();
        Count<Index>(n);
        Walk(i->target);
        Walk(i->index);
        break;
      }
      case NodeKind::kLiteralString:
        Count<LiteralString>(n);
        // The extra view exists only when the value is not in the source text. The key must match
        // the name NodeKindName gives this kind, or the view would land in a row of its own.
        if (!n->As<LiteralString>()->valueInText()) {
          // The decoded value's view, kept right after the node.
          out_.nodeBytes["LiteralString"] += sizeof(syntax::CompactString);
          out_.nodeTotal += sizeof(syntax::CompactString);
        }
        String(n->As<LiteralString>()->value());
        break;
      case NodeKind::kLiteralNumber:
        Count<LiteralNumber>(n);
        break;
      case NodeKind::kLiteralBoolean: Count<LiteralBoolean>(n); break;
      case NodeKind::kLiteralNull: Count<LiteralNull>(n); break;
      case NodeKind::kLocal: {
        auto* l = n->As<Local>();
        Count<Local>(n);
        Binds(l->binds);
        Walk(l->body);
        break;
      }
      case NodeKind::kObject: {
        auto* o = n->As<Object>();
        Count<Object>(n);
        Binds(o->locals);
        // Binds has already added the elements, so only the stored count is left to add. If the
        // whole took 152 bytes and the elements 144, this would add 8.
        out_.childLists += o->locals.size_bytes() - o->locals.view().size_bytes();  // its count
        out_.bindsFieldsParams += o->fields.size_bytes();
        for (const auto& f : o->fields) {
          Fodder(f.nameFodder);
          Walk(f.name);
          Walk(f.body);
        }
        List(o->asserts);
        Fodder(o->closeFodder);
        break;
      }
      case NodeKind::kUnary:
        Count<Unary>(n);
        Walk(n->As<Unary>()->operand);
        break;
      case NodeKind::kVar:
        Count<Var>(n);
        break;
      case NodeKind::kSelf: Count<Self>(n); break;
    }
  }

 private:
  // T must be the node's concrete type: its size is taken at compile time, and a wrong T would
  // give wrong figures without any error.
  template <typename T>
  void Count(const syntax::Node* n) {
    out_.nodeBytes[std::string(syntax::NodeKindName(n->kind))] += sizeof(T);
    out_.nodeTotal += sizeof(T);
  }
  template <typename Nodes>  // NodeList or CountedSpan<NodeRef>
  void List(const Nodes& l) {
    // Adds the array of references only; the nodes it refers to are counted as they are walked.
    out_.childLists += l.size_bytes();
    for (const syntax::Node* c : l) Walk(c);
  }
  void Binds(std::span<const syntax::Bind> binds) {
    out_.bindsFieldsParams += binds.size_bytes();
    for (const auto& b : binds) {
      String(b.name);
      Fodder(b.nameFodder);
      Fodder(b.localFodder);
      Walk(b.body);
    }
  }
  void Fodder(syntax::Fodder f) {
    // The address of the first element identifies an array, so fodder handed out by several nodes
    // is counted at its first sighting.
    if (f.empty() || !seenFodder_.insert(f.data()).second) return;
    out_.fodderElements += syntax::Fodder::BytesFor(f.size());
    for (const auto& e : f) {
      // This is the array of line views. The characters go through String, which adds them only
      // when they lie outside the source.
      out_.fodderCommentLines += e.comment.size_bytes();
      for (std::string_view line : e.comment) String(line);
    }
  }
  // Strings that point into the text cost nothing of their own.
  void String(std::string_view s) {
    // The range is half open. With a source at addresses 1000 to 1500, a view starting at 1200
    // adds nothing, while 12 bytes starting at 9000 add 12, once.
    if (s.empty() || (s.data() >= text_ && s.data() < textEnd_)) return;
    if (seenStrings_.insert(s.data()).second) out_.decodedStrings += s.size();
  }

  // The declaration order matters: members are initialised in this order, and textEnd_ is computed
  // from text_.
  const char* text_;
  const char* textEnd_;
  TreeFootprint& out_;
  // Nodes, fodder and strings have separate sets, so an address seen as one sort of thing cannot
  // hide another sort at the same address.
  std::unordered_set<const void*> seen_;
  std::unordered_set<const void*> seenFodder_;
  std::unordered_set<const void*> seenStrings_;
};

}  // namespace footprint_detail

inline TreeFootprint MeasureTree(const syntax::Tree& tree) {
  TreeFootprint out;
  footprint_detail::Walker(tree, out).Walk(tree.Root());
  // These figures come from the tree's own accounting, not from the walk. Storage that the walker
  // does not visit therefore shows up as a larger remainder in the arena; a new node kind or array
  // needs its own counting in Walk.
  out.arenaUsed = tree.ArenaBytes();
  out.arenaKept = tree.ArenaBytesKept();
  out.openingFodderTable = tree.File()->fodders.Bytes();
  out.lineTable = tree.File()->lines.Bytes();
  return out;
}

}  // namespace quorvex::bench
