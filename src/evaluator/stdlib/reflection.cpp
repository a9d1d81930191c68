// Types and reflection, external variables, assertions and debugging:
// std.type and the std.isX tests, std.length, std.prune, std.extVar,
// std.assertEqual, std.trace, std.native.
#include "evaluator/stdlib/call.hpp"
#include "evaluator/stdlib/natives.hpp"

namespace quorvex::evaluator::stdlib {

namespace {

Value IsType(Call& c, evaluator::Type t) { return Value::Bool(c.Force(c.Arg(0), kTypeTest).type == t); }

// Tested on values that PruneValue has already rebuilt, so it sees what is left after the nested
// pruning. "", 0 and false are not empty and stay.
bool Empty(Value v) {
  return v.type == evaluator::Type::kNull || (v.type == evaluator::Type::kArray && v.a->size == 0) ||
         (v.type == evaluator::Type::kObject && v.o->count == 1 && v.o->layers[0]->size == 0);
}

// Works depth first: children are pruned before they are tested, so {a: [null, {}]} first turns
// `a` into [], then drops it and gives {}. The outermost value is not tested itself, so pruning
// null gives null.
Value PruneValue(Call& c, Value v) {
  c.in.CheckNativeStack(c.where);
  Level level(c, {"function <anonymous>"});
  if (v.type == evaluator::Type::kArray) {
    ArrayBuilder kept(c.heap());
    for (std::uint32_t i = 0; i < v.a->size; ++i) {
      // Elements may still be unevaluated, so each is forced before its type can be looked at.
      Value e = PruneValue(c, c.Force(v.a->elements[i]));
      if (!Empty(e)) kept.Push(c.Ready(e));
    }
    return kept.Finish(c);
  }
  if (v.type == evaluator::Type::kObject) {
    ObjectBuilder kept(c);
    for (std::string_view name : c.in.FieldNames(v.o, false)) {
      // The object's assertions are checked before the field is read. The check sits in the loop,
      // so an object with no listed names does not reach it here.
      c.in.CheckAsserts(v.o, nullptr, c.Place());
      Value f = PruneValue(c, c.in.Field(v.o, name, nullptr, c.Place()));
      if (!Empty(f)) kept.Add(name, c.Ready(f));
    }
    return kept.Finish();
  }
  return v;
}

}  // namespace

Value ExtVar(Call& c) {
  Value name = c[0];
  if (name.type != evaluator::Type::kString)
    c.Fail("Builtin function extVar expected (string) but got (" + TypeOf(name) + ")");
  return c.in.ExtVar(c.where, name.s->View());
}

// Shares its name with the enum of the enclosing namespace, which the code here therefore spells
// evaluator::Type.
Value Type(Call& c) { return c.String(TypeName(c[0].type)); }
Value IsArray(Call& c) { return IsType(c, evaluator::Type::kArray); }
Value IsBoolean(Call& c) { return IsType(c, evaluator::Type::kBoolean); }
Value IsFunction(Call& c) { return IsType(c, evaluator::Type::kFunction); }
Value IsNumber(Call& c) { return IsType(c, evaluator::Type::kNumber); }
Value IsObject(Call& c) { return IsType(c, evaluator::Type::kObject); }
Value IsString(Call& c) { return IsType(c, evaluator::Type::kString); }
Value IsNull(Call& c) { return IsType(c, evaluator::Type::kNull); }

Value Length(Call& c) {
  Value v = c[0];
  switch (v.type) {
    case evaluator::Type::kArray: return Value::Number(v.a->size);
    // Counts codepoints, not bytes (those are in `size`): "é" gives 1. For a function the result
    // is its arity; null, booleans and numbers fail below.
    case evaluator::Type::kString: return Value::Number(v.s->length);
    case evaluator::Type::kFunction: return Value::Number(v.f->Arity());
    case evaluator::Type::kObject: return Value::Number(static_cast<double>(c.in.CountFields(v.o, false)));
    default: c.Fail("length operates on strings, objects, and arrays, got " + TypeOf(v));
  }
}

Value Prune(Call& c) { return PruneValue(c, c[0]); }

Value AssertEqual(Call& c) {
  Value a = c[0], b = c[1];
  // The texts are built only after the comparison fails, so equal values cost no conversion.
  // Unequal 1 and 2 fail with "Assertion failed. 1 != 2".
  if (c.in.Equals(a, b, nullptr, c.Place())) return Value::Bool(true);
  std::string message = "Assertion failed. ";
  message += c.in.ToString(a, nullptr, c.Place(), "a")->View();
  message += " != ";
  message += c.in.ToString(b, nullptr, c.Place(), "b")->View();
  c.Fail(std::move(message));
}

Value Trace(Call& c) {
  Value message = c[0];
  // Read before the message is checked and written, so traces met while evaluating `rest` come out
  // ahead of this one, and an error in it leaves this one unwritten.
  Value rest = c[1];
  if (message.type != evaluator::Type::kString)
    c.Fail("Builtin function trace expected string as first parameter but got " + TypeOf(message));
  // With no trace callback or no call location the message is dropped silently; `rest` is still
  // the result.
  if (c.in.options().trace && c.where)
    c.in.options().trace("TRACE: " + c.where->File()->file + ":" + std::to_string(c.where->range().begin.line) + " " +
                         std::string(message.s->View()));
  return rest;
}

// Native functions come from the program that runs the evaluator: this one
// has none.
Value NativeFunction(Call& c) {
  Value name = c[0];
  // The argument is still checked: a non-string fails, while any string gives null.
  if (name.type != evaluator::Type::kString)
    c.Fail("Builtin function native expected (string) but got (" + TypeOf(name) + ")");
  return Value::Null();
}

}  // namespace quorvex::evaluator::stdlib
