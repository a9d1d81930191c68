/*
 * Reads help text and typed arguments straight from the syntax tree, without evaluating anything.
 * DocsonnetNode finds the node documenting a field, and Read takes it apart by form: a sum, an
 * object literal, or a call recognised by its last two names. Other forms give an empty result,
 * not an error. The helpers that take a node pointer accept null, so lookups can be nested without
 * checks between them.
 */
#include "analysis/docsonnet.hpp"

#include <string>

namespace quorvex::analysis {
namespace {

// The name of a literal-named field, or empty.
std::string_view FieldName(const syntax::Field& f) {
  const auto* name = f.name != nullptr ? f.name->As<syntax::LiteralString>() : nullptr;
  return name != nullptr ? name->value() : std::string_view();
}

// The body of the object literal's field `name`, or null.
const syntax::Node* FieldBody(const syntax::Node* node, std::string_view name) {
  const auto* object = node != nullptr ? node->As<syntax::Object>() : nullptr;
  if (object == nullptr) return nullptr;
  const syntax::Node* body = nullptr;
  // No break here: when a name is repeated, the last body wins. Computed names read as empty and
  // match none of the names asked for in these functions.
  for (const syntax::Field& f : object->fields) {
    if (FieldName(f) == name) body = f.body;
  }
  return body;
}

// The last name of `a.b.c` or `c` (and of `a['c']`), and the one before it.
std::pair<std::string_view, std::string_view> CalleeNames(const syntax::Node* target) {
  // For `d.func.new` the outer index gives last = "new" and its target gives parent = "func"; a
  // bare `fn` gives "fn" and an empty parent. A computed step such as `a[x]` leaves its own name
  // empty.
  std::string_view last;
  std::string_view parent;
  const syntax::Node* rest = nullptr;
  if (const auto* index = target != nullptr ? target->As<syntax::Index>() : nullptr) {
    const auto* name = index->index != nullptr ? index->index->As<syntax::LiteralString>() : nullptr;
    if (name != nullptr) last = name->value();
    rest = index->target;
  } else if (const auto* var = target != nullptr ? target->As<syntax::Var>() : nullptr) {
    last = var->name();
  }
  if (const auto* index = rest != nullptr ? rest->As<syntax::Index>() : nullptr) {
    const auto* name = index->index != nullptr ? index->index->As<syntax::LiteralString>() : nullptr;
    if (name != nullptr) parent = name->value();
  } else if (const auto* var = rest != nullptr ? rest->As<syntax::Var>() : nullptr) {
    parent = var->name();
  }
  return {last, parent};
}

// The argument of a call given at `position` or by `name`, or null.
const syntax::Node* Argument(const syntax::Apply& call, std::size_t position, std::string_view name) {
  // Named arguments are searched first, so a name wins over whatever stands at the position.
  for (const syntax::NamedArg& a : call.namedArgs) {
    if (a.name == name) return a.value;
  }
  return position < call.args.size() ? call.args[position] : nullptr;
}

// A string written as a literal; for a format `'...' % x`, its literal.
std::string_view StringOf(const syntax::Node* node) {
  if (node == nullptr) return {};
  if (const auto* s = node->As<syntax::LiteralString>()) return s->value();
  if (const auto* call = node->As<syntax::Apply>()) {
    const auto [last, parent] = CalleeNames(call->target);
    // The tree holds `%` as a call of $std.mod with the format as first argument; its placeholders
    // stay unexpanded in the result.
    if (last == "mod" && parent == "$std" && !call->args.empty()) {
      if (const auto* s = call->args[0]->As<syntax::LiteralString>()) return s->value();
    }
  }
  return {};
}

// The type a docsonnet type word names ("bool" and "func" included).
ValueType TypeWord(std::string_view word) {
  if (word == "string") return ValueType::kString;
  if (word == "number" || word == "int" || word == "integer") return ValueType::kNumber;
  if (word == "bool" || word == "boolean") return ValueType::kBoolean;
  if (word == "object") return ValueType::kObject;
  if (word == "array") return ValueType::kArray;
  if (word == "null" || word == "nil") return ValueType::kNull;
  if (word == "function" || word == "func") return ValueType::kFunction;
  return ValueType::kAny;
}

// A type as written: 'string', ['string'] (several types: any) or d.T.string.
ValueType TypeOf(const syntax::Node* node) {
  if (node == nullptr) return ValueType::kAny;
  if (const auto* s = node->As<syntax::LiteralString>()) return TypeWord(s->value());
  if (const auto* array = node->As<syntax::Array>()) {
    return array->elements.size() == 1 ? TypeOf(array->elements[0]) : ValueType::kAny;
  }
  const auto [last, parent] = CalleeNames(node);
  if (node->As<syntax::Index>() != nullptr && parent == "T") return TypeWord(last);
  return ValueType::kAny;
}

void ReadArgs(const syntax::Node* node, Docsonnet& out) {
  const auto* array = node != nullptr ? node->As<syntax::Array>() : nullptr;
  if (array == nullptr) return;
  for (const syntax::Node* element : array->elements) {
    if (element == nullptr) continue;
    if (element->As<syntax::Object>() != nullptr) {
      // An argument whose name can't be read as text is dropped, while one with an unreadable type
      // is kept as kAny.
      const std::string_view name = StringOf(FieldBody(element, "name"));
      if (!name.empty()) out.Args.emplace_back(name, TypeOf(FieldBody(element, "type")));
    } else if (const auto* call = element->As<syntax::Apply>()) {
      // d.arg(name, type) and d.argument.new(name, type)
      const auto [last, parent] = CalleeNames(call->target);
      if (last != "arg" && !(last == "new" && parent == "argument")) continue;
      const std::string_view name = StringOf(Argument(*call, 0, "name"));
      if (!name.empty()) out.Args.emplace_back(name, TypeOf(Argument(*call, 1, "type")));
    }
  }
}

void SetHelp(std::string_view text, Docsonnet& out) {
  if (text.empty()) return;
  if (text.size() <= kMaxDocsonnetHelp) {
    out.Help = {text};
    return;
  }
  // The text is longer than the limit here, so text[end] exists. If a three-byte character starts
  // at end - 1, the loop steps back once to its lead byte, and substr then leaves the whole
  // character out.
  std::size_t end = kMaxDocsonnetHelp;
  // Never inside a UTF-8 sequence; at a line end when one is in the last half.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  const std::size_t line = text.rfind('\n', end);
  // A newline in the first half is ignored, since cutting there would throw away most of the
  // allowed text.
  if (line != std::string_view::npos && line >= kMaxDocsonnetHelp / 2) end = line;
  out.Help = {text.substr(0, end), kCutMark};
}

Docsonnet Read(const syntax::Node* node, int depth) {
  Docsonnet out;
  // Only sums recurse, so this bounds how far a chain of `+` is followed; operands deeper than 16
  // contribute nothing.
  if (node == nullptr || depth > 16) return out;
  if (const auto* plus = node->As<syntax::Binary>()) {
    // `a + d.func.withHelp(...)`: the right operand's parts win.
    if (plus->op() != syntax::BinaryOp::kPlus) return out;
    Docsonnet left = Read(plus->left, depth + 1);
    out = Read(plus->right, depth + 1);
    // Help and arguments fall back separately: in `d.fn('h', ...) + d.func.withArgs(...)` the
    // right side has no help, so 'h' from the left stays.
    if (out.Help.empty()) out.Help = std::move(left.Help);
    if (out.Args.empty()) out.Args = std::move(left.Args);
    return out;
  }
  if (node->As<syntax::Object>() != nullptr) {
    for (std::string_view kind : {"function", "object", "value"}) {
      // The first kind whose body is an object literal decides, even when it holds no help.
      if (const syntax::Node* inner = FieldBody(node, kind); inner != nullptr && inner->As<syntax::Object>()) {
        SetHelp(StringOf(FieldBody(inner, "help")), out);
        if (kind == "function") ReadArgs(FieldBody(inner, "args"), out);
        return out;
      }
    }
    SetHelp(StringOf(FieldBody(node, "help")), out);  // a package's own
    return out;
  }
  const auto* call = node->As<syntax::Apply>();
  if (call == nullptr) return out;
  const auto [last, parent] = CalleeNames(call->target);
  // `new` alone doesn't tell the kind, so the name before it must; short forms such as `fn` match
  // after any parent. The kind also fixes where help stands: first for functions and objects,
  // second for values and sub-packages, third for packages.
  const bool isNew = last == "new";
  if (last == "fn" || (isNew && parent == "func")) {
    SetHelp(StringOf(Argument(*call, 0, "help")), out);
    ReadArgs(Argument(*call, 1, "args"), out);
  } else if (last == "obj" || (isNew && parent == "object") || (last == "withHelp" && parent == "func")) {
    SetHelp(StringOf(Argument(*call, 0, "help")), out);
  } else if (last == "val" || (isNew && parent == "value") || (last == "newSub" && parent == "package")) {
    SetHelp(StringOf(Argument(*call, 1, "help")), out);
  } else if (last == "pkg" || (isNew && parent == "package")) {
    SetHelp(StringOf(Argument(*call, 2, "help")), out);
  } else if (last == "withArgs" && parent == "func") {
    ReadArgs(Argument(*call, 0, "args"), out);
  }
  return out;
}

}  // namespace

const syntax::Node* DocsonnetNode(const Object& shape, std::string_view field) {
  // For `replicas` the key looked up is `#replicas`; an empty field would otherwise ask for a bare
  // `#`.
  if (field.empty() || IsDocsonnetName(field)) return nullptr;
  std::string name;
  name.reserve(field.size() + 1);
  name += '#';
  name += field;
  const Field* doc = shape.Get(name);
  return doc != nullptr ? doc->Node : nullptr;
}

Docsonnet ReadDocsonnet(const syntax::Node* node) { return Read(node, 0); }

}  // namespace quorvex::analysis
