/*
 * Works out what a Jsonnet expression is (type, range, comments, fields, signature) from the
 * syntax tree, without evaluating it. The entry points that take a Resolver build one Inference
 * per call and run it under Guarded; Infer then follows variables, indexes, calls, `+` and imports
 * to the node that defines the value. The Resolver supplies bindings, enclosing scopes and
 * imported trees. Where a step cannot be followed, the answer is mostly defaultToValue, which
 * describes the node alone. Field bodies are inferred when a field is asked for, not when its
 * object is built, and a depth passed down the recursion ends cycles.
 */
#include "analysis/inference.hpp"

#include <charconv>
#include <cstdint>
#include <exception>
#include <unordered_map>

#include "analysis/comments.hpp"
#include "analysis/docsonnet.hpp"
#include "analysis/fmt_node.hpp"
#include "analysis/inference_cache.hpp"
#include "analysis/simple_type.hpp"
#include "analysis/stdlib.hpp"
#include "support/log.hpp"

namespace quorvex::analysis {
namespace {

using syntax::NodeKind;

// The longest string content that `+` of two known strings keeps.
constexpr std::size_t kMaxStringValue = 64 << 10;

// A value of `node` with its range.
Value NodeValue(ValueType type, const syntax::Node* node, CommentLines comment) {
  // The node pointer and the comment lines refer into the syntax tree, so the value must not
  // outlive that tree.
  Value v;
  v.Type = type;
  v.Range = RangeOf(node);
  v.Comment = std::move(comment);
  v.Node = node;
  return v;
}

// Puts the documentation lines of a definition in front of the value's own.
void PrependDoc(Value& v, std::initializer_list<syntax::Fodder> fodders) {
  CommentLines doc;
  for (syntax::Fodder f : fodders) AppendDocAbove(doc, f);
  // Without documentation the value keeps its own comment lines untouched.
  if (doc.empty()) return;
  doc.insert(doc.end(), v.Comment.begin(), v.Comment.end());
  v.Comment = std::move(doc);
}

// What inference knows of a shape reached this way is only a lower bound.
void MarkLowerBound(Value& v) {
  // The flag sits beside the shared field table, not in it, so clearing it changes this value and
  // not the copy held by the cache or the memo.
  if (v.Object) v.Object->AllFieldsKnown = false;
}

// True as well for a name that is null or did not parse. When it is false, BuildObject takes each
// name straight from its literal and infers nothing.
bool HasComputedName(const syntax::Object& object) {
  for (const syntax::Field& f : object.fields) {
    if (f.name == nullptr || f.name->kind != NodeKind::kLiteralString) return true;
  }
  return false;
}

// The depth is part of the key because it decides how far inference may still go: the same node
// met nearer the limit can give a poorer value, which must not answer for a shallower visit.
struct MemoKey {
  const syntax::Node* node;
  int depth;
  friend bool operator==(const MemoKey&, const MemoKey&) = default;
};
struct MemoHash {
  std::size_t operator()(const MemoKey& k) const {
    // Multiplying spreads the depth over the high bits, as a small number xored in directly would
    // touch just the low bits of the pointer's hash.
    return std::hash<const void*>()(k.node) ^ (static_cast<std::size_t>(k.depth) * 0x9e3779b97f4a7c15ULL);
  }
};

// One inference call: the resolver, its optional cache, and the values of
// branching nodes met so far.
class Inference {
 public:
  explicit Inference(Resolver& r) : resolver_(r), cache_(r.Cache()) {}

  Value Infer(const syntax::Node* n, int d);
  Value ObjectValue(const syntax::Object& object, int e);
  Value ImportValue(const syntax::Import& import, int e);
  // `self` and `super` at the end of a scope stack.
  Value Self(std::span<const syntax::Node* const> stack, int d);
  Value Super(std::span<const syntax::Node* const> stack, int d);

 private:
  Value Var(const syntax::Var& var, int d);
  Value FieldOf(Value target, std::string_view name, const syntax::Node* at, int d);
  Value Index(const syntax::Index& index, int d);
  Value Plus(const syntax::Binary& binary, int d);
  Value BuildObject(const syntax::Object& object, int e);

  Resolver& resolver_;
  // Null when the resolver has no cache. Unlike memo_, which ends with this call, its entries can
  // serve later calls.
  InferenceCache* cache_;
  std::unordered_map<MemoKey, Value, MemoHash> memo_;
};

// There is no set of visited nodes. Following a reference passes a larger depth, and that alone
// ends a cycle such as `local a = b, b = a; a`, which runs to the limit and then yields the
// default value.
Value Inference::Infer(const syntax::Node* n, int d) {
  if (d > kMaxInferenceDepth || n == nullptr) return defaultToValue(n);
  if (simpleToValueType(n).second) return defaultToValue(n);
  switch (n->kind) {
    case NodeKind::kArray:
      return NodeValue(ValueType::kArray, n, foddersToComment(n, {static_cast<const syntax::Array&>(*n).closeFodder}));
    case NodeKind::kLiteralString: {
      const std::string_view s = static_cast<const syntax::LiteralString&>(*n).value();
      Value v = NodeValue(ValueType::kString, n, {s});
      // The comment line is a view of the literal, while StringValue is an owned copy. The known
      // content is what lets `+` join strings and lets BuildObject resolve a computed field name.
      v.StringValue = std::string(s);
      return v;
    }
    case NodeKind::kLiteralNumber:
      return NodeValue(ValueType::kNumber, n, {static_cast<const syntax::LiteralNumber&>(*n).text()});
    case NodeKind::kLiteralBoolean:
      return NodeValue(ValueType::kBoolean, n, {static_cast<const syntax::LiteralBoolean&>(*n).value() ? "true" : "false"});
    // The binds are skipped here; Var finds them through the resolver when the body uses one.
    case NodeKind::kLocal: return Infer(static_cast<const syntax::Local&>(*n).body, d + 1);
    case NodeKind::kVar: return Var(static_cast<const syntax::Var&>(*n), d);
    case NodeKind::kApply: {
      Value target = Infer(static_cast<const syntax::Apply&>(*n).target, d + 1);
      // The function's body is inferred as written and the arguments are not looked at, so a
      // result that depends on a parameter is known only as far as the resolver can tell what that
      // parameter is bound to.
      if (target.Function != nullptr && target.Function->Return != nullptr) return Infer(target.Function->Return, d + 1);
      return defaultToValue(n);
    }
    case NodeKind::kIndex: return Index(static_cast<const syntax::Index&>(*n), d);
    case NodeKind::kBinary: {
      const auto& b = static_cast<const syntax::Binary&>(*n);
      if (b.op() == syntax::BinaryOp::kPlus) return Plus(b, d);
      return defaultToValue(n);
    }
    case NodeKind::kObject: return ObjectValue(static_cast<const syntax::Object&>(*n), d + 1);
    case NodeKind::kFunction: return functionToValue(static_cast<const syntax::Function&>(*n));
    case NodeKind::kImport: return ImportValue(static_cast<const syntax::Import&>(*n), d + 1);
    case NodeKind::kSelf: {
      Value v = Self(resolver_.StackAt(n), d);
      // Self gives a value without an object when no object encloses the node or the depth has run
      // out.
      return v.Object ? v : defaultToValue(n);
    }
    case NodeKind::kSuperIndex: {
      const auto& index = static_cast<const syntax::SuperIndex&>(*n);
      const auto* name = index.index != nullptr ? index.index->As<syntax::LiteralString>() : nullptr;
      if (name == nullptr) return defaultToValue(n);
      // Super's value has no object when nothing is extended, and FieldOf then falls back to the
      // default value of this node.
      return FieldOf(Super(resolver_.StackAt(n), d), name->value(), n, d);
    }
    default: return defaultToValue(n);
  }
}

Value Inference::Var(const syntax::Var& var, int d) {
  if (var.name() == "std") return StdLibValue();
  if (var.name() == "$std") return defaultToValue(&var);
  const std::optional<analysis::Var> bound = resolver_.Lookup(var);
  if (!bound || bound->Node == nullptr) return defaultToValue(&var);
  Value v = Infer(bound->Node, d + 1);
  // Lines above the `local` come first, then those above the name, then the value's own comments.
  PrependDoc(v, {bound->LocalFodder, bound->NameFodder});
  // `$` is the outermost object after every later merge: its known fields
  // are only some of them.
  if (var.name() == "$") MarkLowerBound(v);
  return v;
}

Value Inference::Index(const syntax::Index& index, int d) {
  const syntax::Node* key = index.index;
  if (key == nullptr) return defaultToValue(&index);
  if (const auto* number = key->As<syntax::LiteralNumber>()) {
    Value target = Infer(index.target, d + 1);
    std::int64_t i = 0;
    const char* end = number->text().data() + number->text().size();
    auto [ptr, ec] = std::from_chars(number->text().data(), end, i, 10);
    const auto* array = target.Node != nullptr ? target.Node->As<syntax::Array>() : nullptr;
    // The whole text must be a decimal integer. For `a[1.5]` the parse stops at the dot, so ptr !=
    // end and the element is unknown; a number too large for 64 bits sets ec.
    if (ec != std::errc() || ptr != end || number->text().empty() || array == nullptr) return defaultToValue(&index);
    if (i < 0 || static_cast<std::uint64_t>(i) >= array->elements.size()) return defaultToValue(&index);
    // target.Node is the array literal even when it was reached through a variable. For `local a =
    // [10, 20]; a[1]`, i is 1, below the size 2, and the node `20` is inferred.
    return Infer(array->elements[static_cast<std::size_t>(i)], d + 1);
  }
  const auto* name = key->As<syntax::LiteralString>();
  if (name == nullptr) return defaultToValue(&index);
  Value target = Infer(index.target, d + 1);
  if (IsStdLibValue(target)) {
    auto fn = StdLibFunction(name->value());
    if (fn == nullptr) return defaultToValue(&index);
    // A field holding the file's name, though catalogued beside the
    // functions.
    Value v;
    // Copied before `fn` is moved from below.
    v.Comment = fn->Comment;
    if (name->value() == "thisFile") {
      v.Type = ValueType::kString;
      return v;
    }
    v.Type = ValueType::kFunction;
    v.Function = std::move(fn);
    return v;
  }
  return FieldOf(std::move(target), name->value(), &index, d);
}

// The value of field `name` of `target`, reached by the expression `at`.
Value Inference::FieldOf(Value target, std::string_view name, const syntax::Node* at, int d) {
  // `field` points into the table that `target` keeps alive. Taking `target` by value is what
  // keeps the pointer valid to the end of the method.
  const analysis::Field* field = target.Object ? target.Object->Get(name) : nullptr;
  if (field == nullptr) return defaultToValue(at);
  Value v = Infer(field->Node, d + 1);
  PrependDoc(v, {field->NameFodder});
  // A sibling field named '#' plus this name takes precedence over whatever DocNode the inferred
  // value brought along.
  if (const syntax::Node* doc = DocsonnetNode(*target.Object, name)) v.DocNode = doc;
  // A `+:` field adds to an inherited one that inference does not see.
  if (field->Plus) MarkLowerBound(v);
  return v;
}

// The innermost object of the stack, with its place; none outside objects.
std::pair<const syntax::Object*, std::size_t> InnermostObject(std::span<const syntax::Node* const> stack) {
  // Searches from the innermost scope outwards. Testing before the decrement makes an empty stack
  // fall straight through.
  for (std::size_t i = stack.size(); i-- > 0;) {
    if (const auto* object = stack[i] != nullptr ? stack[i]->As<syntax::Object>() : nullptr) return {object, i};
  }
  return {nullptr, 0};
}

// The left operand of the `+` whose right operand is the object at `at` of
// the stack, or null.
const syntax::Node* ExtendedOperand(std::span<const syntax::Node* const> stack, std::size_t at) {
  if (at == 0) return nullptr;
  const auto* plus = stack[at - 1] != nullptr ? stack[at - 1]->As<syntax::Binary>() : nullptr;
  // Comparing node pointers tells the right operand from the left: in `{ a: 1 } + { b: 2 }` the
  // second object extends the first, while the first extends nothing. Only the direct parent on
  // the stack is considered.
  if (plus == nullptr || plus->op() != syntax::BinaryOp::kPlus || plus->right != stack[at]) return nullptr;
  return plus->left;
}

// In `{ a: 1 } + { b: self.a }` the innermost object gives `b`, the left operand gives `a`, and
// the merge makes both visible, so `self.a` resolves. Fields of the object itself win over those
// it extends.
Value Inference::Self(std::span<const syntax::Node* const> stack, int d) {
  const auto [object, at] = InnermostObject(stack);
  if (object == nullptr || d > kMaxInferenceDepth) return Value{};
  Value v = ObjectValue(*object, d + 1);
  if (const syntax::Node* left = ExtendedOperand(stack, at)) {
    Value base = Infer(left, d + 1);
    if (base.Object) v = mergeObjectValues(base, v);
  }
  // Late binding: whatever extends this object later adds fields.
  MarkLowerBound(v);
  return v;
}

// The value is the left operand of the `+` that extends the innermost object. It is marked a lower
// bound because a merge further left can put more fields beneath that object.
Value Inference::Super(std::span<const syntax::Node* const> stack, int d) {
  const auto [object, at] = InnermostObject(stack);
  const syntax::Node* left = object != nullptr ? ExtendedOperand(stack, at) : nullptr;
  if (left == nullptr || d > kMaxInferenceDepth) return Value{};
  Value v = Infer(left, d + 1);
  MarkLowerBound(v);
  return v;
}

Value Inference::Plus(const syntax::Binary& binary, int d) {
  // `a +` while the right operand is being typed: what is known of `a`,
  // which whatever is added may only extend.
  if (IsMissing(binary.right) != IsMissing(binary.left)) {
    Value v = Infer(IsMissing(binary.right) ? binary.left : binary.right, d + 1);
    MarkLowerBound(v);
    return v;
  }
  // Both operands are inferred at the same depth, so in `local b = a + a, c = b + b; c` the second
  // `b` finds the first one's result. Without the memo each further link of such a chain would
  // double the work.
  const MemoKey key{&binary, d};
  if (auto it = memo_.find(key); it != memo_.end()) return it->second;
  Value left = Infer(binary.left, d + 1);
  Value right = Infer(binary.right, d + 1);
  Value out;
  if (left.Object && right.Object) {
    out = mergeObjectValues(left, right);
  } else if (left.StringValue && right.StringValue) {
    out = NodeValue(ValueType::kString, &binary, {});
    // Doubling a string through a chain of locals would otherwise grow it
    // exponentially; past the limit the content is simply not known.
    if (left.StringValue->size() + right.StringValue->size() <= kMaxStringValue) {
      // A sum above 64 KiB still has the type string, but its unknown content also stops later `+`
      // from joining it.
      out.StringValue = *left.StringValue + *right.StringValue;
    }
  } else {
    out = defaultToValue(&binary);
  }
  memo_.emplace(key, out);
  return out;
}

// A shape with literal names comes out the same at any depth, which is why its cache key is the
// node alone. Computed names go through the resolver and depend on the depth left, so those shapes
// are kept for this call only, under node and depth.
Value Inference::ObjectValue(const syntax::Object& object, int e) {
  // Only shapes without computed names are cached: they depend on nothing
  // but the node.
  if (cache_ != nullptr) {
    if (const Value* v = cache_->Shape(&object)) return *v;
  }
  if (!HasComputedName(object)) {
    Value v = BuildObject(object, e);
    if (cache_ != nullptr) cache_->StoreShape(&object, v);
    return v;
  }
  const MemoKey key{&object, e};
  if (auto it = memo_.find(key); it != memo_.end()) return it->second;
  Value v = BuildObject(object, e);
  memo_.emplace(key, v);
  return v;
}

// Bodies are recorded in field.Node and given just their simple type, so an object that refers to
// itself can be built without recursion. Duplicate names are all kept here, in source order.
Value Inference::BuildObject(const syntax::Object& object, int e) {
  Value v = NodeValue(ValueType::kObject, &object, foddersToComment(&object));
  std::vector<Field> fields;
  fields.reserve(object.fields.size());
  bool allKnown = true;
  for (const syntax::Field& f : object.fields) {
    Field field;
    if (const auto* literal = f.name != nullptr ? f.name->As<syntax::LiteralString>() : nullptr) {
      field.Name = std::string(literal->value());
    } else {
      // A member that did not parse is a field of a name nothing knows.
      Value name = f.name != nullptr && f.name->kind == syntax::NodeKind::kUnparsed ? Value{} : Infer(f.name, e);
      // `['a' + 'b']: 1` becomes the field `ab`, since Plus joins the two literals. A name whose
      // content stays unknown drops its field.
      if (!name.StringValue) {
        if (f.name == nullptr || f.name->kind != syntax::NodeKind::kUnparsed) {
          support::logf("unknown fld name: {} {}", f.name != nullptr ? syntax::NodeKindName(f.name->kind) : "<nil>",
                        FmtNode(f.name));
        }
        // From here on, a name missing from the table no longer proves that the object lacks it.
        allKnown = false;
        continue;
      }
      field.Name = std::move(*name.StringValue);
    }
    field.Type = simpleToValueType(f.body).first;
    const auto* fn = f.body != nullptr ? f.body->As<syntax::Function>() : nullptr;
    // For a function the range covers its body alone; other fields span the whole definition.
    field.Range = fn != nullptr ? RangeOf(fn->body) : RangeOf(object, f.extent);
    AppendDocAbove(field.Comment, f.nameFodder);
    if (f.body != nullptr) AppendComment(field.Comment, f.body->OpeningFodder());
    field.Hidden = f.visibility == syntax::Visibility::kHidden;
    field.Node = f.body;
    field.Plus = f.plusSuper;
    field.NameFodder = f.nameFodder;
    fields.push_back(std::move(field));
  }
  v.Object = analysis::Object{std::make_shared<const FieldTable>(std::move(fields)), allKnown};
  return v;
}

Value Inference::ImportValue(const syntax::Import& import, int e) {
  const std::string_view file = import.File() != nullptr ? std::string_view(import.File()->file) : std::string_view();
  const std::string_view path = import.path != nullptr ? import.path->value() : std::string_view();
  const syntax::Node* root = resolver_.Import(file, path);
  if (root == nullptr) {
    // Unlike defaultToValue, this sets no Node and no comments: the value knows only where the
    // import stands.
    Value v;
    v.Range = RangeOf(&import);
    return v;
  }
  // The leading locals of the imported file are stripped without using up depth. The count carries
  // on across files, so files that import each other still reach the limit.
  return Infer(unwindLocals(root, {}).second, e);
}

// Turns an exception during inference into a log line and the default value, so callers of the
// guarded entry points need not handle a failure of `f`.
template <typename F>
Value Guarded(const syntax::Node* node, F&& f) {
  try {
    return f();
  } catch (const std::exception& ex) {
    support::logf("invariant: inference of {} failed: {}", FmtNode(node), ex.what());
  } catch (...) {
    support::logf("invariant: inference of {} failed", FmtNode(node));
  }
  return defaultToValue(node);
}

}  // namespace

// A null node is not missing by this test; only an unparsed node with no parts is.
bool IsMissing(const syntax::Node* node) {
  const auto* u = node != nullptr ? node->As<syntax::Unparsed>() : nullptr;
  return u != nullptr && u->parts.empty();
}

Value NodeToValue(const syntax::Node* node, Resolver& resolver) { return nodeToValue(node, resolver, 0); }

// The memo starts empty on each call. `depth` lets a caller already inside a recursion pass on the
// levels it has used.
Value nodeToValue(const syntax::Node* node, Resolver& resolver, int depth) {
  return Guarded(node, [&] { return Inference(resolver).Infer(node, depth); });
}

Value defaultToValue(const syntax::Node* node) {
  if (node == nullptr) return Value{};
  return NodeValue(simpleToValueType(node).first, node, foddersToComment(node));
}

Value functionToValue(const syntax::Function& fn) {
  Value v = NodeValue(ValueType::kFunction, &fn, foddersToComment(&fn, {fn.parenLeftFodder, fn.parenRightFodder}));
  // A function without a place of its own borrows that of its body.
  if (!fn.HasRange() && fn.body != nullptr && fn.body->HasRange()) v.Range = RangeOf(fn.body);
  auto sig = std::make_shared<Function>();
  sig->Params.reserve(fn.params.size());
  for (std::size_t i = 0; i < fn.params.size(); ++i) {
    const syntax::Param& p = fn.params[i];
    Param param;
    param.Name = p.name;
    // The order matters for the type: commentsToType takes the first valid annotation, so one
    // before the default value beats one beside the name.
    if (p.defaultValue != nullptr) AppendComment(param.Comment, p.defaultValue->OpeningFodder());
    AppendComment(param.Comment, p.nameFodder);
    AppendComment(param.Comment, p.eqFodder);
    AppendComment(param.Comment, i + 1 < fn.params.size() ? p.commaFodder : fn.parenRightFodder);
    param.Type = commentsToType(param.Comment);
    param.Range = RangeOf(fn, p.extent);
    param.Default = p.defaultValue;
    sig->Params.push_back(std::move(param));
  }
  // Locals around the result are stripped, so Return is the expression the body ends in, which is
  // where inference of a call continues.
  sig->Return = unwindLocals(fn.body, {}).second;
  sig->ReturnType = simpleToValueType(sig->Return).first;
  v.Function = std::move(sig);
  return v;
}

Value objectToValue(const syntax::Object& object, Resolver& resolver, int depth) {
  return Guarded(&object, [&] { return Inference(resolver).ObjectValue(object, depth); });
}

// The last node of the stack serves only the log line and the fallback after an exception. Outside
// any object the result is an empty Value.
Value selfToValue(std::span<const syntax::Node* const> stack, Resolver& resolver) {
  return Guarded(stack.empty() ? nullptr : stack.back(), [&] { return Inference(resolver).Self(stack, 0); });
}

Value superToValue(std::span<const syntax::Node* const> stack, Resolver& resolver) {
  return Guarded(stack.empty() ? nullptr : stack.back(), [&] { return Inference(resolver).Super(stack, 0); });
}

Value importToValue(const syntax::Import& import, Resolver& resolver, int depth) {
  return Guarded(&import, [&] { return Inference(resolver).ImportValue(import, depth); });
}

// `{ a: 1, b: 2 } + { b: 3, c: 4 }` gives a, b, c with b from the right: the first loop skips the
// left b because the right has that name. Range, comment and node come from the right operand too.
// An operand without an object counts as an empty one whose fields are all known.
Value mergeObjectValues(const Value& left, const Value& right) {
  Value v;
  v.Type = ValueType::kObject;
  v.Range = right.Range;
  v.Comment = right.Comment;
  v.Node = right.Node;
  const analysis::Object empty{std::make_shared<const FieldTable>(std::vector<Field>{}), true};
  const analysis::Object& l = left.Object ? *left.Object : empty;
  const analysis::Object& r = right.Object ? *right.Object : empty;
  std::vector<Field> fields;
  fields.reserve(l.Fields().size() + r.Fields().size());
  // One field per name: the map's (the later definition's), in definition
  // order, those of the right operand last.
  for (const Field& f : l.Fields()) {
    // Get returns the definition that counts for a name, so comparing addresses drops earlier
    // duplicates within one operand.
    if (l.Get(f.Name) == &f && r.Get(f.Name) == nullptr) fields.push_back(f);
  }
  for (const Field& f : r.Fields()) {
    if (r.Get(f.Name) == &f) fields.push_back(f);
  }
  v.Object = analysis::Object{std::make_shared<const FieldTable>(std::move(fields)), l.AllFieldsKnown && r.AllFieldsKnown};
  return v;
}

}  // namespace quorvex::analysis
