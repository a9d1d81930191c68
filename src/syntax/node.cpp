/*
 * Turns nodes into what messages can show: a place with its file name, and fixed spellings for
 * kinds and operators. A place goes from the node's source, through the tree this thread reads, to
 * a line table; the spellings are plain switches whose views point at string literals, so they
 * outlive the tree.
 */
#include "syntax/node.hpp"

namespace quorvex::syntax {

LocationRange Node::LocOf(Extent e) const {
  LocationRange out;
  const SourceFile* source = File();
  if (source == nullptr) return out;
  out.file = source->file;
  // If the thread reads a tree whose base is this source, offsets move first: with baseMovedFrom
  // 100 and baseDelta 3, [120, 130) becomes [123, 133).
  const SourceFile::Placed at = SourceFile::AsRead(source, e);
  const Range r = at.source->RangeOf(at.extent);
  out.begin = r.begin;
  out.end = r.end;
  return out;
}

std::string_view NodeKindName(NodeKind kind) {
  switch (kind) {
    case NodeKind::kApply: return "Apply";
    case NodeKind::kArray: return "Array";
    case NodeKind::kBinary: return "Binary";
    case NodeKind::kConditional: return "Conditional";
    case NodeKind::kError: return "Error";
    case NodeKind::kFunction: return "Function";
    case NodeKind::kImport: return "Import";
    case NodeKind::kImportStr: return "ImportStr";
    case NodeKind::kImportBin: return "ImportBin";
    case NodeKind::kInSuper: return "InSuper";
    case NodeKind::kSuperIndex: return "SuperIndex";
    case NodeKind::kIndex: return "Index";
    case NodeKind::kLiteralString: return "LiteralString";
    case NodeKind::kLiteralNumber: return "LiteralNumber";
    case NodeKind::kLiteralBoolean: return "LiteralBoolean";
    case NodeKind::kLiteralNull: return "LiteralNull";
    case NodeKind::kLocal: return "Local";
    case NodeKind::kObject: return "Object";
    case NodeKind::kUnary: return "Unary";
    case NodeKind::kVar: return "Var";
    case NodeKind::kSelf: return "Self";
    case NodeKind::kUnparsed: return "Unparsed";
  }
  // Reached only by a value outside the enumerators; without a default case, compilers can warn of
  // a kind left out.
  return "Node";
}

std::string_view BinaryOpText(BinaryOp op) {
  switch (op) {
    case BinaryOp::kMult: return "*";
    case BinaryOp::kDiv: return "/";
    case BinaryOp::kPercent: return "%";
    case BinaryOp::kPlus: return "+";
    case BinaryOp::kMinus: return "-";
    case BinaryOp::kShiftL: return "<<";
    case BinaryOp::kShiftR: return ">>";
    case BinaryOp::kGreater: return ">";
    case BinaryOp::kGreaterEq: return ">=";
    case BinaryOp::kLess: return "<";
    case BinaryOp::kLessEq: return "<=";
    case BinaryOp::kIn: return "in";
    case BinaryOp::kEqual: return "==";
    case BinaryOp::kNotEqual: return "!=";
    case BinaryOp::kBitAnd: return "&";
    case BinaryOp::kBitXor: return "^";
    case BinaryOp::kBitOr: return "|";
    case BinaryOp::kAnd: return "&&";
    case BinaryOp::kOr: return "||";
  }
  return "?";
}

// "+" and "-" are also binary spellings, so the text alone does not tell which enum it came from.
std::string_view UnaryOpText(UnaryOp op) {
  switch (op) {
    case UnaryOp::kNot: return "!";
    case UnaryOp::kBitNot: return "~";
    case UnaryOp::kPlus: return "+";
    case UnaryOp::kMinus: return "-";
  }
  return "?";
}

}  // namespace quorvex::syntax
