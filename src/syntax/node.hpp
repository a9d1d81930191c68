// The core (desugared) syntax tree of a Jsonnet text. Trees keep the fodder
// that the analysis reads (every node's opening fodder, in the table of its
// source; a function's "(" and ")", each parameter's name, "=" and comma, an
// array's "]", an object's "}", a bind's and a field's name, an object
// local's "local"); the fodder of other tokens is not kept, to keep trees
// small. Binds and parameters also keep the extent of their name. Places are
// kept as byte offsets into the node's own source and turned into lines and
// columns through its line table when asked. Nodes live in the arena
// of their Tree, are immutable once Parse returns, are compared by identity
// and may be read from any thread while the Tree (or a copy of it) is alive.
// They hold their children as 4-byte references (`Ref`), so every member is
// 4-byte aligned and a node has no padding.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "syntax/arena.hpp"
#include "syntax/compact_view.hpp"
#include "syntax/fodder.hpp"
#include "syntax/line_table.hpp"
#include "syntax/location.hpp"
#include "syntax/opening_fodder.hpp"
#include "syntax/ref.hpp"

namespace quorvex::syntax {

// The text a tree was parsed from and the name used for it in messages. The
// text is shared with whoever handed it to the parser (a document's entry, an
// import's answer), so a tree adds no copy of it.
// A range without its file name. Begin line 0 = unset.
struct Range {
  Location begin;
  Location end;  // exclusive
  bool IsSet() const { return begin.line != 0; }
  friend bool operator==(const Range&, const Range&) = default;
};

// Where a node, bind, field or parameter stands in the text of the tree it
// was parsed in: byte offsets, the end exclusive. A quarter of a line/column
// range; nodes made up by the desugaring have none.
struct Extent {
  static constexpr std::uint32_t kUnset = 0xFFFFFFFFu;
  std::uint32_t begin = kUnset;
  std::uint32_t end = kUnset;
  bool IsSet() const { return begin != kUnset; }
  friend bool operator==(const Extent&, const Extent&) = default;
};

struct SourceFile {
  std::string file;
  std::shared_ptr<const std::string> text;
  LineTable lines;
  // The opening fodder of the nodes parsed from it.
  OpeningFodders fodders;
  // The end of each node parsed from it whose extent is too long for the
  // node to keep (see Node); filled while its tree is made.
  mutable std::unordered_map<const Node*, std::uint32_t> longEnds;
  // For a tree parsed again by one field, the source of the whole parse
  // whose nodes it shares; null for a whole parse, all of whose nodes are
  // of this source.
  const SourceFile* base = nullptr;
  // The shared nodes lie outside the edit, so an offset of theirs is in
  // this text the same offset, moved by the edit's length when it follows
  // the edit.
  std::uint32_t baseMovedFrom = 0;
  std::int64_t baseDelta = 0;

  // An offset of `base`'s text outside the edit, in this text.
  std::uint32_t FromBase(std::uint32_t offset) const {
    return offset >= baseMovedFrom ? static_cast<std::uint32_t>(offset + baseDelta) : offset;
  }
  // The extent of a node of this tree, in this text's offsets (a node
  // of `base` or of this source).
  Extent InThisText(const SourceFile* of, Extent e) const {
    if (of == this || !e.IsSet()) return e;
    return {FromBase(e.begin), FromBase(e.end)};
  }

  // The lines and columns of an extent of this text; unset for an unset one.
  Range RangeOf(Extent e) const {
    if (!e.IsSet()) return {};
    return {lines.At(e.begin), lines.At(e.end)};
  }

  // The source of the tree this thread reads (see `ReadingTree`), or null.
  static const SourceFile*& ReadOnThisThread() {
    thread_local const SourceFile* reading = nullptr;
    return reading;
  }
  // Where an extent of a node of `of` stands for this thread: in the text of
  // the tree it reads when that tree shares the node (a line break typed
  // before the node moves its lines there), else in `of`'s own.
  struct Placed {
    const SourceFile* source;
    Extent extent;
  };
  static Placed AsRead(const SourceFile* of, Extent e) {
    const SourceFile* reading = ReadOnThisThread();
    if (reading == nullptr || of == nullptr || reading->base != of) return {of, e};
    return {reading, reading->InThisText(of, e)};
  }
};

enum class NodeKind : std::uint8_t {
  kApply,
  kArray,
  kBinary,
  kConditional,
  kError,
  kFunction,
  kImport,
  kImportStr,
  kImportBin,
  kInSuper,
  kSuperIndex,
  kIndex,
  kLiteralString,
  kLiteralNumber,
  kLiteralBoolean,
  kLiteralNull,
  kLocal,
  kObject,
  kUnary,
  kVar,
  kSelf,
  kUnparsed,
};

// The type name of a kind, e.g. "Apply", "LiteralString".
std::string_view NodeKindName(NodeKind kind);

// A node's own bytes are 8: the start of its extent and one word holding
// the extent's length, the kind, three flags (`hasOpeningFodder` and two
// that some kinds read under their own names) and the small member of some
// kinds (an operator, a string's style). A length that does not fit (a node
// of 64 KB of text or more: the top of a document, its largest objects)
// stands in its source's table instead.
//
// A node finds the source of its tree from its place in the tree's arena
// (nodes are made only there): a tree parsed again by one field shares the
// earlier tree's nodes, whose source is then that tree's.
struct Node {
  // Where the node stands; unset for a node made up by the desugaring.
  Extent extent() const {
    if (begin_ == Extent::kUnset) return {};
    if (length_ == kLongLength) return {begin_, File()->longEnds.at(this)};
    return {begin_, begin_ + length_};
  }
  // Set while the node's tree is made, by the one thread that makes it.
  void SetExtent(Extent e) {
    begin_ = e.begin;
    if (!e.IsSet()) {
      length_ = 0;
    } else if (e.end - e.begin >= kLongLength) {
      length_ = kLongLength;
      File()->longEnds[this] = e.end;
    } else {
      length_ = e.end - e.begin;
    }
  }

 private:
  static constexpr std::uint32_t kLongLength = (1u << 16) - 1;
  std::uint32_t begin_ = Extent::kUnset;
  std::uint32_t length_ : 16 = 0;

 public:
  // Whether the source's table holds opening fodder for the node: most
  // nodes are never looked up there.
  bool hasOpeningFodder : 1 = false;

 protected:
  bool flag0_ : 1 = false;
  bool flag1_ : 1 = false;
  // The operator of a Binary or Unary, the style of a string.
  std::uint8_t small_ : 5 = 0;

 public:
  NodeKind kind : 8;

  // The text and file name of the tree the node was parsed in.
  const SourceFile* File() const { return static_cast<const SourceFile*>(Arena::OwnerOf(this)); }
  // The fodder before the node's first token.
  Fodder OpeningFodder() const { return hasOpeningFodder ? File()->fodders.Of(this) : Fodder{}; }

  bool HasRange() const { return begin_ != Extent::kUnset; }
  // The node's lines and columns; unset for a node made up by the desugaring.
  Range range() const { return RangeOf(extent()); }
  // Those of any extent of this node (of its binds, fields or parameters),
  // as they stand in the text of the tree this thread reads.
  Range RangeOf(Extent e) const {
    const SourceFile::Placed at = SourceFile::AsRead(File(), e);
    return at.source->RangeOf(at.extent);
  }

  // The text of an extent of this node (empty for an unset one).
  std::string_view TextAt(Extent e) const {
    if (!e.IsSet()) return {};
    return std::string_view(*File()->text).substr(e.begin, e.end - e.begin);
  }

  // The node's range with the file name of its source.
  LocationRange Loc() const { return LocOf(extent()); }
  // Any extent of this node (of a bind, field or parameter) with the file name.
  LocationRange LocOf(Extent e) const;

  template <typename T>
  const T* As() const {
    return T::Is(kind) ? static_cast<const T*>(this) : nullptr;
  }

 protected:
  explicit Node(NodeKind k) : kind(k) {}
};

static_assert(sizeof(Node) == 8 && alignof(Node) == 4);

using NodeRef = Ref<Node>;
using NodeList = CompactSpan<NodeRef>;

struct LiteralString;

struct NamedArg {
  CompactString name;
  NodeRef value;
};

struct Apply : Node {
  static bool Is(NodeKind k) { return k == NodeKind::kApply; }
  Apply() : Node(NodeKind::kApply) {}
  bool trailingComma() const { return flag0_; }
  bool tailStrict() const { return flag1_; }
  void SetTrailingComma(bool v) { flag0_ = v; }
  void SetTailStrict(bool v) { flag1_ = v; }
  // The call's ")" is missing (only in trees of texts with syntax errors):
  // it ends where the text shows it was left open, its arguments so far.
  bool leftOpen() const { return small_ != 0; }
  void SetLeftOpen() { small_ = 1; }
  NodeRef target;
  NodeList args;  // positional
  CountedSpan<NamedArg> namedArgs;
};

struct Array : Node {
  static bool Is(NodeKind k) { return k == NodeKind::kArray; }
  Array() : Node(NodeKind::kArray) {}
  bool trailingComma() const { return flag0_; }
  void SetTrailingComma(bool v) { flag0_ = v; }
  NodeList elements;
  Fodder closeFodder;  // before "]"
};

enum class BinaryOp : std::uint8_t {
  kMult, kDiv, kPercent, kPlus, kMinus, kShiftL, kShiftR, kGreater, kGreaterEq,
  kLess, kLessEq, kIn, kEqual, kNotEqual, kBitAnd, kBitXor, kBitOr, kAnd, kOr,
};
// "*", "/", "%", "+", "-", "<<", ">>", ">", ">=", "<", "<=", "in", "==", "!=",
// "&", "^", "|", "&&", "||".
std::string_view BinaryOpText(BinaryOp op);

struct Binary : Node {
  static bool Is(NodeKind k) { return k == NodeKind::kBinary; }
  Binary() : Node(NodeKind::kBinary) { SetOp(BinaryOp::kPlus); }
  BinaryOp op() const { return static_cast<BinaryOp>(small_); }
  void SetOp(BinaryOp op) { small_ = static_cast<std::uint8_t>(op); }
  NodeRef left;
  NodeRef right;
};

struct Conditional : Node {
  static bool Is(NodeKind k) { return k == NodeKind::kConditional; }
  Conditional() : Node(NodeKind::kConditional) {}
  NodeRef cond;
  NodeRef thenBranch;
  NodeRef elseBranch;
};

struct ErrorExpr : Node {
  static bool Is(NodeKind k) { return k == NodeKind::kError; }
  ErrorExpr() : Node(NodeKind::kError) {}
  NodeRef expr;
};

struct Param {
  CompactString name;
  NodeRef defaultValue;  // or none
  Extent extent;      // the name to the end of the default (or of the name)
  Extent nameExtent;  // the name alone
  Fodder nameFodder;
  Fodder eqFodder;
  Fodder commaFodder;  // before the comma that follows the parameter
};

struct Function : Node {
  static bool Is(NodeKind k) { return k == NodeKind::kFunction; }
  Function() : Node(NodeKind::kFunction) {}
  bool trailingComma() const { return flag0_; }
  void SetTrailingComma(bool v) { flag0_ = v; }
  CompactSpan<Param> params;
  NodeRef body;
  Fodder parenLeftFodder;   // before "("
  Fodder parenRightFodder;  // before ")"
};

// import, importstr and importbin; `kind` tells which.
struct Import : Node {
  static bool Is(NodeKind k) {
    return k == NodeKind::kImport || k == NodeKind::kImportStr || k == NodeKind::kImportBin;
  }
  explicit Import(NodeKind k) : Node(k) {}
  Ref<LiteralString> path;
};

struct InSuper : Node {
  static bool Is(NodeKind k) { return k == NodeKind::kInSuper; }
  InSuper() : Node(NodeKind::kInSuper) {}
  NodeRef index;
};

struct SuperIndex : Node {
  static bool Is(NodeKind k) { return k == NodeKind::kSuperIndex; }
  SuperIndex() : Node(NodeKind::kSuperIndex) {}
  NodeRef index;
};

struct Index : Node {
  static bool Is(NodeKind k) { return k == NodeKind::kIndex; }
  Index() : Node(NodeKind::kIndex) {}
  NodeRef target;
  NodeRef index;
};

enum class StringStyle : std::uint8_t {
  kDouble,
  kSingle,
  kVerbatimDouble,
  kVerbatimSingle,
  kBlock,
  kMadeUp,  // made by the desugaring (field names, messages, std function names);
            // one node per value in a parse, shared by every place it stands
};

// A string written without escapes (or, verbatim, without doubled quotes)
// is its text between the quotes, read from there; any other is kept
// decoded right after the node, which the parser allocates for it (so a
// LiteralString is never copied by value).
struct LiteralString : Node {
  static bool Is(NodeKind k) { return k == NodeKind::kLiteralString; }
  LiteralString() : Node(NodeKind::kLiteralString) {}
  StringStyle style() const { return static_cast<StringStyle>(small_); }
  bool valueInText() const { return flag0_; }

  // Bytes (4-aligned) that Place needs for a string whose value is kept.
  static constexpr std::size_t kBytesKept = sizeof(Node) + sizeof(CompactString);
  // Makes in `memory` (kBytesKept bytes, or the node's size for a value in
  // the text) a string whose value is `value`, kept unless `inText`.
  static LiteralString* Place(void* memory, StringStyle style, bool inText, std::string_view value) {
    auto* s = new (memory) LiteralString();
    s->small_ = static_cast<std::uint8_t>(style);
    s->flag0_ = inText;
    if (!inText) new (s + 1) CompactString(value);
    return s;
  }

  // Where the text between the quotes of a quoted string at `e` lies; unset
  // for a text block, a made-up string or an extent too short for quotes.
  static Extent BetweenQuotes(StringStyle style, Extent e) {
    if (style == StringStyle::kBlock || style == StringStyle::kMadeUp || !e.IsSet()) return {};
    const std::uint32_t open = style == StringStyle::kVerbatimDouble || style == StringStyle::kVerbatimSingle ? 2 : 1;
    if (e.end < e.begin + open + 1) return {};
    return {e.begin + open, e.end - 1};
  }

  // Escapes decoded, text blocks processed.
  std::string_view value() const {
    if (!valueInText()) return reinterpret_cast<const CompactString*>(this + 1)->view();
    return TextAt(BetweenQuotes(style(), extent()));
  }
};

static_assert(sizeof(LiteralString) + sizeof(CompactString) == LiteralString::kBytesKept,
              "a kept value is placed right after the node's own bytes");

struct LiteralNumber : Node {
  static bool Is(NodeKind k) { return k == NodeKind::kLiteralNumber; }
  LiteralNumber() : Node(NodeKind::kLiteralNumber) {}
  // Exactly as written: the text at the node's place, not kept twice.
  std::string_view text() const { return TextAt(extent()); }
};

struct LiteralBoolean : Node {
  static bool Is(NodeKind k) { return k == NodeKind::kLiteralBoolean; }
  LiteralBoolean() : Node(NodeKind::kLiteralBoolean) {}
  bool value() const { return flag0_; }
  void SetValue(bool v) { flag0_ = v; }
};

struct LiteralNull : Node {
  static bool Is(NodeKind k) { return k == NodeKind::kLiteralNull; }
  LiteralNull() : Node(NodeKind::kLiteralNull) {}
};

struct Bind {
  CompactString name;
  // Local binds: the name to the end of the body (both forms). Object locals:
  // `local` to the end of the body. The object's own "$" local: unset.
  Extent extent;
  Extent nameExtent;  // the name alone; unset for the object's own "$"
  Fodder nameFodder;   // before the name
  Fodder localFodder;  // object locals: before their "local" (documentation)
  bool functionForm = false;
  NodeRef body;  // for `f(x) = e` a Function node with an unset range
};

struct Local : Node {
  static bool Is(NodeKind k) { return k == NodeKind::kLocal; }
  Local() : Node(NodeKind::kLocal) {}
  CompactSpan<Bind> binds;
  NodeRef body;
};

enum class Visibility : std::uint8_t {
  kInherit,  // ":"
  kHidden,   // "::"
  kVisible,  // ":::"
};

struct Field {
  // A literal string (unset range for `a:`, the literal as written for
  // `"a":`) or the expression of `[e]:`.
  NodeRef name;
  NodeRef body;  // for `f(x): e` a Function node with an unset range
  Visibility visibility = Visibility::kInherit;
  bool plusSuper = false;  // `a+: e`
  bool method = false;     // `f(x): e`
  Extent extent;           // the start of the name to the end of the body
  Fodder nameFodder;
};

struct Object : Node {
  static bool Is(NodeKind k) { return k == NodeKind::kObject; }
  Object() : Node(NodeKind::kObject) {}
  bool trailingComma() const { return flag0_; }
  void SetTrailingComma(bool v) { flag0_ = v; }
  CountedSpan<Bind> locals;  // a top-level object ends with the "$" local
  CompactSpan<Field> fields;
  CountedSpan<NodeRef> asserts;  // each conditional(c, true, error(m))
  Fodder closeFodder;  // before "}"
};

enum class UnaryOp : std::uint8_t { kNot, kBitNot, kPlus, kMinus };
// "!", "~", "+", "-".
std::string_view UnaryOpText(UnaryOp op);

struct Unary : Node {
  static bool Is(NodeKind k) { return k == NodeKind::kUnary; }
  Unary() : Node(NodeKind::kUnary) { SetOp(UnaryOp::kMinus); }
  UnaryOp op() const { return static_cast<UnaryOp>(small_); }
  void SetOp(UnaryOp op) { small_ = static_cast<std::uint8_t>(op); }
  NodeRef operand;
};

struct Var : Node {
  static bool Is(NodeKind k) { return k == NodeKind::kVar; }
  Var() : Node(NodeKind::kVar) {}
  // Made up by the desugarer for its calls of the standard library, named
  // "$std" and standing nowhere in the text.
  bool madeUpStd() const { return flag0_; }
  void SetMadeUpStd() { flag0_ = true; }
  // The name: "$std" for the desugarer's calls, else the text at the node's
  // place ("$" for `$`), not kept twice.
  std::string_view name() const { return madeUpStd() ? std::string_view("$std") : TextAt(extent()); }
};

struct Self : Node {
  static bool Is(NodeKind k) { return k == NodeKind::kSelf; }
  Self() : Node(NodeKind::kSelf) {}
};

// Where the text did not parse: the whole expressions that could still be
// read there, in text order, or none where an expression is missing (its
// extent is then empty, where the expression was expected). Only trees of
// texts with syntax errors hold one; it stands for a value nothing is known
// of. An object member that did not parse is a field whose name is an
// Unparsed without parts and whose body holds what was read there.
struct Unparsed : Node {
  static bool Is(NodeKind k) { return k == NodeKind::kUnparsed; }
  Unparsed() : Node(NodeKind::kUnparsed) {}
  NodeList parts;
};

// A kind's small member fits the 5 bits the node's word holds for it.
static_assert(static_cast<int>(BinaryOp::kOr) < 32 && static_cast<int>(UnaryOp::kMinus) < 32 &&
              static_cast<int>(StringStyle::kMadeUp) < 32);

}  // namespace quorvex::syntax
