// The records of the value model: what an expression is known to evaluate to
// (Value), the shape of an object (Object, Field), the signature of a
// function (Function, Param), and the text forms of signatures.
//
// Records are built by value inference for one request and never changed
// afterwards; they may share parts (an object's field table, a catalogue
// function), so copies are cheap. Names, comment lines and ranges are views
// of the trees the values were inferred from (or of the catalogue), valid
// while those trees are alive, exactly like the node pointers. Read-only
// records may be read from any thread.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/source_range.hpp"
#include "analysis/value_type.hpp"
#include "syntax/node.hpp"

namespace quorvex::analysis {

// Documentation lines (or, for literals, the literal's own text).
using CommentLines = std::vector<std::string_view>;

struct Param {
  std::string_view Name;
  CommentLines Comment;
  SourceRange Range;
  ValueType Type = ValueType::kAny;     // from a type annotation or the catalogue
  const syntax::Node* Default = nullptr;  // a parameter with a default is optional
};

struct Function {
  CommentLines Comment;  // catalogue functions only; inferred ones keep theirs on the value
  std::vector<Param> Params;
  const syntax::Node* Return = nullptr;  // the body after unwinding locals and assertions
  ValueType ReturnType = ValueType::kAny;
};

struct Field {
  std::string Name;
  ValueType Type = ValueType::kAny;  // the simple type of the body
  SourceRange Range;
  CommentLines Comment;
  bool Hidden = false;  // declared with "::"
  const syntax::Node* Node = nullptr;  // the body
  // Declared with "+:": it adds to an inherited field, so what inference
  // knows of its value is only a lower bound.
  bool Plus = false;
  // The fodder before the field's name: its documentation, which also comes
  // first in the value inferred through the field.
  syntax::Fodder NameFodder;
};

// The fields of one shape and their index by name. Built once, then shared
// (never copied: the index holds views of the names).
class FieldTable {
 public:
  explicit FieldTable(std::vector<Field> fields);
  FieldTable(const FieldTable&) = delete;
  FieldTable& operator=(const FieldTable&) = delete;

  std::span<const Field> Fields() const { return fields_; }
  // The field of that name; the later one when a name repeats.
  const Field* Get(std::string_view name) const;

 private:
  std::vector<Field> fields_;
  std::unordered_map<std::string_view, std::size_t> byName_;
};

// The shape of an object value.
struct Object {
  std::shared_ptr<const FieldTable> Table;  // never null in a built Object
  // False when some field's name could not be determined (that field is then
  // missing), or when the shape is only a lower bound of the real object.
  bool AllFieldsKnown = true;

  // In definition order (merged shapes: see mergeObjectValues).
  std::span<const Field> Fields() const { return Table ? Table->Fields() : std::span<const Field>(); }
  // The FieldMap: the field of that name, or null.
  const Field* Get(std::string_view name) const { return Table ? Table->Get(name) : nullptr; }
};

struct Value {
  ValueType Type = ValueType::kAny;
  SourceRange Range;      // where the expression is written; empty for catalogue functions
  CommentLines Comment;
  const syntax::Node* Node = nullptr;  // the expression the value was inferred from
  std::optional<std::string> StringValue;  // the known content of a string
  std::optional<analysis::Object> Object;
  std::shared_ptr<const analysis::Function> Function;
  // The body of the docsonnet field (`'#x'`) of the object the value was
  // reached through as field x, or null; see docsonnet.hpp.
  const syntax::Node* DocNode = nullptr;
};

// "name", then ": type" unless any, then "=null" when it has a default.
std::string String(const Param& p);
// "(p1, p2)" and " -> type" unless the result is any; "()" for null.
std::string String(const Function* f);
inline std::string String(const Function& f) { return String(&f); }

}  // namespace quorvex::analysis
