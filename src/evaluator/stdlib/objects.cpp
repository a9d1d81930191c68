// Objects: their fields and values (the values taken when used), std.get,
// std.mapWithKey, std.objectRemoveKey and JSON merge patch (RFC 7396).
#include "evaluator/stdlib/call.hpp"
#include "evaluator/stdlib/natives.hpp"

namespace quorvex::evaluator::stdlib {

namespace {

using evaluator::Type;

// Thunks are given the address of this label, so it needs static storage to outlive them.
const syntax::CompactString kElement = "array_element";

// A field of an object, for a value taken when used.
struct FieldRef {
  Object* object;
  const char* name;
  std::size_t size;
  std::string_view Name() const { return {name, size}; }
};

// Only the pointer and length of the name are stored. Its characters must therefore live for as
// long as the deferred value can still be asked for.
FieldRef* RefTo(Heap& heap, Object* o, std::string_view name) {
  return heap.Make<FieldRef>(FieldRef{o, name.data(), name.size()});
}

// The value of a field, at a library function's place, in a frame named
// after the parameter holding the object ("object <o>").
Value FieldAt(Interpreter& in, Object* o, std::string_view name, const char* place, std::string_view frame) {
  // Indexing an object checks its assertions first, as `o[f]` does.
  in.CheckAsserts(o, nullptr, place);
  // The depth is noted before the push, so that PopTo brings the stack back to exactly where it
  // was.
  std::size_t depth = in.Depth();
  in.PushFrame(nullptr, Interpreter::FrameKind::kLabel, frame, place);
  Value v = in.Field(o, name, nullptr, place, false);
  in.PopTo(depth);
  return v;
}

// The result of Find is used without a null test, so the name must be one that Find knows.
const char* PlaceNamed(std::string_view name) { return PlaceOf(*Find(name)); }

Value ValueElement(Interpreter& in, const Thunk& t) {
  // The place is looked up on the first call only and kept for all later ones.
  static const char* place = PlaceNamed("objectValues");
  // work.b is the last pointer given to Deferred. The cast is unchecked, so this function may be
  // deferred only with a FieldRef from RefTo.
  const auto* ref = static_cast<const FieldRef*>(t.work.b);
  return FieldAt(in, ref->object, ref->Name(), place, "object <o>");
}

// Reads the field without the label frame that FieldAt adds. Merge defers to it as well, for
// fields that only the target has.
Value RemoveKeyElement(Interpreter& in, const Thunk& t) {
  static const char* place = PlaceNamed("objectRemoveKey");
  const auto* ref = static_cast<const FieldRef*>(t.work.b);
  in.CheckAsserts(ref->object, nullptr, place);
  return in.Field(ref->object, ref->Name(), nullptr, place);
}

Value MapWithKeyValue(Interpreter& in, const Thunk& t) {
  static const char* place = PlaceNamed("mapWithKey");
  const auto* ref = static_cast<const FieldRef*>(t.work.b);
  return FieldAt(in, ref->object, ref->Name(), place, "object <obj>");
}

Value MapWithKeyField(Interpreter& in, const Thunk& t) {
  static const char* place = PlaceNamed("mapWithKey");
  static const syntax::CompactString kV = "v";
  const auto* ref = static_cast<const FieldRef*>(t.work.b);
  // The key is ready at once, but the value is a thunk of its own, so a function that ignores its
  // second parameter never computes the field. The FieldRef is shared by both thunks.
  Thunk* args[2] = {in.heap().Ready(in.MakeString(ref->Name())),
                    in.heap().Deferred(&kV, MapWithKeyValue, nullptr, const_cast<FieldRef*>(ref))};
  // work.a holds the function that MapWithKey passed to Deferred as its third argument.
  return in.CallFrom(Value::Func(static_cast<evaluator::Function*>(t.work.a)), nullptr, place, "func",
                     std::span<Thunk* const>(args, 2));
}

// The names of an object's fields, checked as std.objectFieldsEx checks.
TracedVector<std::string_view> Names(const Call& c, Value o, bool hidden) {
  if (o.type != Type::kObject)
    c.Fail("Builtin function objectFieldsEx expected (object, boolean) but got (" + TypeOf(o) + ", boolean)");
  return c.in.FieldNames(o.o, hidden);
}

Value Values(Call& c, bool hidden) {
  Value o = c[0];
  TracedVector<std::string_view> names = Names(c, o, hidden);
  Array* a = NewArray(c.heap(), names.size());
  // Each element is a thunk over the object's field, so building the array computes no value, and
  // a failing field fails only when its element is used.
  for (std::size_t i = 0; i < names.size(); ++i)
    a->elements[i] = c.heap().Deferred(&kElement, ValueElement, nullptr, RefTo(c.heap(), o.o, names[i]));
  return Value::Arr(a);
}

Value KeysValues(Call& c, bool hidden) {
  Value o = c[0];
  if (o.type != Type::kObject) Expect(c, {o}, {Type::kObject});
  TracedVector<std::string_view> names = c.in.FieldNames(o.o, hidden);
  Array* a = NewArray(c.heap(), names.size());
  // {a: 1} gives one object with key "a" and value 1. The key is ready while the value waits in a
  // thunk, as in Values.
  for (std::size_t i = 0; i < names.size(); ++i) {
    ObjectBuilder pair(c);
    pair.Add("key", c.Ready(c.String(names[i])));
    pair.Add("value", c.heap().Deferred(&kElement, ValueElement, nullptr, RefTo(c.heap(), o.o, names[i])));
    a->elements[i] = c.Ready(pair.Finish());
  }
  return Value::Arr(a);
}

Value HasField(Call& c, bool hidden) {
  Value o = c[0], f = c[1];
  if (o.type != Type::kObject || f.type != Type::kString)
    c.Fail("Builtin function objectHasEx expected (object, string, boolean) but got (" + TypeOf(o) + ", " + TypeOf(f) +
           ", boolean)");
  std::string_view name = f.s->View();
  // Whether the field exists is settled first; visibility is then asked about only when hidden
  // fields are not wanted.
  if (!c.in.HasField(o.o, name, o.o->count)) return Value::Bool(false);
  return Value::Bool(hidden || c.in.FieldVisible(o.o, name));
}

// RFC 7396 on values: the patch's objects merged into the target's, their
// null fields removing, anything else replacing.
Value Merge(const Call& c, Value target, Value patch);

// What one merged field needs later: both objects and the name, not the values. The name's
// characters are not owned here.
struct MergeRef {
  Object* target;  // none when the field is the patch's alone
  Object* patch;
  const char* name;
  std::size_t size;
};

// Runs when a merged field is first used, so nested objects merge one level at a time as they are
// reached and not all at once.
Value MergedField(Interpreter& in, const Thunk& t) {
  static const Entry& entry = *Find("mergePatch");
  const auto* ref = static_cast<const MergeRef*>(t.work.b);
  std::string_view name(ref->name, ref->size);
  const char* place = PlaceOf(entry);
  // The reference merges a field both have by a tailstrict call: both
  // values are read, the target's first.
  Value target = ref->target ? FieldAt(in, ref->target, name, place, "object <target_object>") : Value::Null();
  Value patch = FieldAt(in, ref->patch, name, place, "object <patch>");
  std::size_t depth = in.Depth();
  // The nested merge gets a frame and a Call of its own, because the call that built the outer
  // object may be over by the time this field is read.
  in.PushFrame(nullptr, Interpreter::FrameKind::kCall, {}, place);
  Call call(in, entry, nullptr, place, nullptr);
  Value v = Merge(call, target, patch);
  in.PopTo(depth);
  return v;
}

Value Merge(const Call& c, Value target, Value patch) {
  // Anything but an object replaces the target as a whole. A null field never gets this far from
  // Merge, which drops it below.
  if (patch.type != Type::kObject) return patch;
  c.in.CheckNativeStack(c.where);
  // A target that is no object counts as an empty one. The patch's nulls still go: 1 patched with
  // {a: null, b: 2} gives {b: 2}.
  Object* t = target.type == Type::kObject ? target.o : nullptr;
  TracedVector<std::string_view> patchNames = c.in.FieldNames(patch.o, false);
  TracedVector<std::string_view> targetNames;
  if (t) targetNames = c.in.FieldNames(t, false);
  // Both lists are sorted: walk them together, the patch's nulls left out.
  ObjectBuilder out(c);
  std::size_t i = 0, j = 0;
  while (i < targetNames.size() || j < patchNames.size()) {
    // The smaller name goes first, or the target's when the patch has run out. With a and b in the
    // target and b and c in the patch, a is taken from the target, b from both and c from the
    // patch.
    bool fromTarget = j >= patchNames.size() || (i < targetNames.size() && targetNames[i] < patchNames[j]);
    bool both = !fromTarget && i < targetNames.size() && targetNames[i] == patchNames[j];
    std::string_view name = fromTarget ? targetNames[i] : patchNames[j];
    if (fromTarget) {
      out.Add(name, c.heap().Deferred(nullptr, RemoveKeyElement, nullptr, RefTo(c.heap(), t, name)));
      ++i;
      continue;
    }
    // Both positions move on before the null test, since the continue there would otherwise meet
    // the same name again. Skipping a name that both sides have is what removes it from the
    // result.
    if (both) ++i;
    ++j;
    // The patch's value is read at once, because only its value tells whether the field stays. The
    // target's values remain unread.
    Value p = FieldAt(c.in, patch.o, name, c.Place(), "object <patch>");
    if (p.type == Type::kNull) continue;
    auto* ref = c.heap().Make<MergeRef>(MergeRef{both ? t : nullptr, patch.o, name.data(), name.size()});
    out.Add(name, c.heap().Deferred(nullptr, MergedField, nullptr, ref));
  }
  return out.Finish();
}

}  // namespace

Value Get(Call& c) {
  Value o = c[0], f = c[1];
  // Hidden fields are found unless the fourth argument says otherwise.
  Value hidden = c.Given(3) ? c[3] : Value::Bool(true);
  if (o.type != Type::kObject || f.type != Type::kString || hidden.type != Type::kBoolean)
    c.Fail("Builtin function objectHasEx expected (object, string, boolean) but got (" + TypeOf(o) + ", " + TypeOf(f) +
           ", " + TypeOf(hidden) + ")");
  std::string_view name = f.s->View();
  if (c.in.HasField(o.o, name, o.o->count) && (hidden.b || c.in.FieldVisible(o.o, name)))
    return FieldAt(c.in, o.o, name, c.Place(), "object <o>");
  // The default is read only when the field is absent or may not be seen, so a default that fails
  // does no harm to a field that exists.
  return c.Given(2) ? c[2] : Value::Null();
}

Value ObjectHas(Call& c) { return HasField(c, false); }
Value ObjectHasAll(Call& c) { return HasField(c, true); }

Value ObjectHasEx(Call& c) {
  Value o = c[0], f = c[1], hidden = c[2];
  Expect(c, {o, f, hidden}, {Type::kObject, Type::kString, Type::kBoolean});
  std::string_view name = f.s->View();
  if (!c.in.HasField(o.o, name, o.o->count)) return Value::Bool(false);
  return Value::Bool(hidden.b || c.in.FieldVisible(o.o, name));
}

Value ObjectFieldsEx(Call& c) {
  Value o = c[0], hidden = c[1];
  Expect(c, {o, hidden}, {Type::kObject, Type::kBoolean});
  TracedVector<std::string_view> names = c.in.FieldNames(o.o, hidden.b);
  Array* a = NewArray(c.heap(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) a->elements[i] = c.Ready(Value::String(c.heap().WrapString(names[i])));
  return Value::Arr(a);
}

Value ObjectFields(Call& c) {
  TracedVector<std::string_view> names = Names(c, c[0], false);
  Array* a = NewArray(c.heap(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) a->elements[i] = c.Ready(Value::String(c.heap().WrapString(names[i])));
  return Value::Arr(a);
}

Value ObjectFieldsAll(Call& c) {
  TracedVector<std::string_view> names = Names(c, c[0], true);
  Array* a = NewArray(c.heap(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) a->elements[i] = c.Ready(Value::String(c.heap().WrapString(names[i])));
  return Value::Arr(a);
}

Value ObjectValues(Call& c) { return Values(c, false); }
Value ObjectValuesAll(Call& c) { return Values(c, true); }
Value ObjectKeysValues(Call& c) { return KeysValues(c, false); }
Value ObjectKeysValuesAll(Call& c) { return KeysValues(c, true); }

Value ObjectRemoveKey(Call& c) {
  Value o = c[0], key = c[1];
  Expect(c, {o, key}, {Type::kObject, Type::kString});
  ObjectBuilder out(c);
  // Only visible fields are carried over, and a key that is not there leaves them all in place
  // without an error. The values are still read from the first object, so a field that depends on
  // the removed one can find it.
  for (std::string_view name : c.in.FieldNames(o.o, false)) {
    if (name == key.s->View()) continue;
    out.Add(name, c.heap().Deferred(nullptr, RemoveKeyElement, nullptr, RefTo(c.heap(), o.o, name)));
  }
  return out.Finish();
}

Value MapWithKey(Call& c) {
  Value func = c[0];
  // The function is checked before the object is even read, so with two wrong arguments the error
  // names the first.
  if (func.type != Type::kFunction) c.Fail("std.mapWithKey first param must be function, got " + TypeOf(func));
  Value obj = c[1];
  if (obj.type != Type::kObject) c.Fail("std.mapWithKey second param must be object, got " + TypeOf(obj));
  ObjectBuilder out(c);
  for (std::string_view name : c.in.FieldNames(obj.o, false))
    out.Add(name, c.heap().Deferred(nullptr, MapWithKeyField, func.f, RefTo(c.heap(), obj.o, name)));
  return out.Finish();
}

Value MergePatch(Call& c) {
  // A patch that is no object replaces the target, which is never read.
  Value patch = c[1];
  if (patch.type != Type::kObject) return patch;
  // The target is forced only here, once the patch is known to be an object.
  return Merge(c, c[0], patch);
}

}  // namespace quorvex::evaluator::stdlib
