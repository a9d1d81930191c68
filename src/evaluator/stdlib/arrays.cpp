// Arrays and sets: making, searching, mapping (the results' elements
// computed when used), filtering, folding, slicing, joining, flattening,
// sorting (stable, by `<` on keys), and the set operations over sorted
// arrays. A string where an array is taken reads as its codepoints.
#include <algorithm>
#include <cmath>
#include <optional>

#include "evaluator/stdlib/call.hpp"
#include "evaluator/stdlib/natives.hpp"

namespace quorvex::evaluator::stdlib {

namespace {

using evaluator::Type;

// The name given to thunks made for elements of results. They receive its address, so it must live
// as long as the program.
const syntax::CompactString kElement = "array_element";

// The elements of an array, or of a string (its codepoints, made once);
// the caller has checked that it is one of the two.
const Array* Elements(const Call& c, Value v) {
  // The array itself, not a copy, so callers read from it and put their results in new arrays.
  if (v.type == Type::kArray) return v.a;
  if (v.type != Type::kString) c.Fail("can only index objects, strings, and arrays, got " + TypeOf(v) + ".");
  std::string_view s = v.s->View();
  // `length` counts codepoints, which makes it the exact size. For "né" it is 2, although the
  // string has three bytes.
  Array* a = NewArray(c.heap(), v.s->length);
  std::size_t at = 0;
  for (std::uint32_t i = 0; i < a->size; ++i) {
    std::size_t n = at + 1;
    while (n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) ++n;
    // These thunks are finished when made. Slice depends on that when it reads their `value`
    // without forcing them.
    a->elements[i] = c.Ready(c.in.CharString(s.substr(at, n - at)));
    at = n;
  }
  return a;
}

// Reads argument `i` and insists on a function. The type's name is added to the end of `message`,
// so that text has to end ready for it.
Value Function(const Call& c, std::size_t i, const std::string& message) {
  Value f = c[i];
  if (f.type != Type::kFunction) c.Fail(message + TypeOf(f));
  return f;
}

// The callbacks' places: each function's own, as its frames show it.
const char* PlaceNamed(std::string_view name) { return PlaceOf(*Find(name)); }

// An element of std.map's result: func(element), called from std.map's place.
Value MapElement(Interpreter& in, const Thunk& t) {
  // Static, so the lookup by name happens once and not for each element.
  static const char* place = PlaceNamed("map");
  // `work` holds what the maker passed to Deferred: the function in `a` and the element's thunk in
  // `b`. The casts must match that order in Map and FilterMap.
  Thunk* element = static_cast<Thunk*>(t.work.b);
  return in.CallFrom(Value::Func(static_cast<evaluator::Function*>(t.work.a)), nullptr, place, "func",
                     std::span<Thunk* const>(&element, 1));
}

// Packs an index with its element, because a deferred thunk has room for two pointers and the
// function takes up one. MapWithIndex allocates it on the heap, as the thunk is forced after that
// call has returned.
struct IndexedElement {
  Thunk* index;
  Thunk* element;
};

// Calls func(index, element). `work.b` is the pair here, not the element's thunk as in MapElement.
Value MapWithIndexElement(Interpreter& in, const Thunk& t) {
  static const char* place = PlaceNamed("mapWithIndex");
  const auto* pair = static_cast<const IndexedElement*>(t.work.b);
  Thunk* args[2] = {pair->index, pair->element};
  return in.CallFrom(Value::Func(static_cast<evaluator::Function*>(t.work.a)), nullptr, place, "func",
                     std::span<Thunk* const>(args, 2));
}

// An element of std.makeArray's result made by a library function.
Value MakeArrayElement(Interpreter& in, const Thunk& t) {
  Thunk* index = static_cast<Thunk*>(t.work.b);
  // No place and no name are passed, unlike in MapElement.
  return in.CallFrom(Value::Func(static_cast<evaluator::Function*>(t.work.a)), nullptr, nullptr, {},
                     std::span<Thunk* const>(&index, 1));
}

// Forces the original element from std.reverse's place. `work.a` is null and not read.
Value ReversedElement(Interpreter& in, const Thunk& t) {
  static const char* place = PlaceNamed("reverse");
  return in.Force(static_cast<Thunk*>(t.work.b), nullptr, place);
}

// `x < y` on keys, failing as the operator does.
bool Less(const Call& c, Value x, Value y) {
  // The operator returns a boolean or fails, so `b` can be read without checking the type.
  return c.in.BinaryAt(syntax::BinaryOp::kLess, x, y, nullptr, c.Place()).b;
}

bool Equal(const Call& c, Value x, Value y) { return c.in.Equals(x, y, nullptr, c.Place()); }

// The keys of elements: keyF(x) for each (none given: the elements).
TracedVector<Value> Keys(const Call& c, const Array* a, std::size_t keyArg) {
  // All keys are computed up front, once per element, so that sorting compares stored values and
  // does not call keyF again.
  TracedVector<Value> keys(a->size);
  // keyF is read only when there is an element to call it on.
  if (!c.Given(keyArg) || a->size == 0) {
    // Without keyF the elements are their own keys, and every one of them is forced here.
    for (std::uint32_t i = 0; i < a->size; ++i) keys[i] = c.Force(a->elements[i]);
    return keys;
  }
  Value keyF = c[keyArg];
  for (std::uint32_t i = 0; i < a->size; ++i) keys[i] = c.CallBack(keyF, "keyF", {a->elements[i]});
  return keys;
}

// The key of a single element, computed on the spot. The set walks and Extreme use it, since the
// walks may stop before they reach the end. Nothing is remembered: asking twice calls keyF twice.
Value KeyOf(const Call& c, std::size_t keyArg, Thunk* element) {
  if (!c.Given(keyArg)) return c.Force(element);
  return c.CallBack(c[keyArg], "keyF", {element});
}

// An array that has a length: what the reference's set functions take.
const Array* Sized(const Call& c, Value v) {
  if (v.type == Type::kArray) return v.a;
  if (v.type == Type::kString) return Elements(c, v);
  // Called for its failure on values without a length. What gets past it is an object or a
  // function, and those fail on the next line, even with a length of 0.
  LengthOf(c, v);
  c.Fail(v.type == Type::kObject ? "object index must be string, got number."
                                 : "can only index objects, strings, and arrays, got function.");
}

// A value the reference's set walks index as they go: its length read
// first, its elements when needed (so an object or a function of no
// elements is as an empty array, and one with some fails when indexed).
struct Walked {
  // A reference to the caller's `Call`, so a Walked must not outlive it.
  const Call& c;
  Value v;
  const Array* elements = nullptr;
  double length = 0;
  Walked(const Call& call, Value value) : c(call), v(value) {
    if (v.type == Type::kArray || v.type == Type::kString) elements = Elements(c, v);
    // For objects and functions the length is known while `elements` stays null. At and From
    // therefore test the pointer, not the length.
    length = elements ? elements->size : LengthOf(c, v);
  }
  // Expects `i` to be below `length`; the callers' loops see to that. An object or function fails
  // at its first access.
  Thunk* At(std::uint32_t i) const {
    if (!elements)
      c.Fail(v.type == Type::kObject ? "object index must be string, got number."
                                     : "can only index objects, strings, and arrays, got function.");
    return elements->elements[i];
  }
  // Its elements from i on, which the reference takes by slicing.
  void From(std::uint32_t i, ArrayBuilder& out) const {
    if (!elements) c.Fail("std.slice accepts a string or an array, but got: " + TypeOf(v));
    for (; i < elements->size; ++i) out.Push(elements->elements[i]);
  }
};

// The indexes of the elements in order, sorted stably by key.
std::vector<std::uint32_t> SortedOrder(const Call& c, const TracedVector<Value>& keys) {
  // Yields positions instead of moving elements, so Set can apply one order to both the elements
  // and their keys. Keys 2, 1, 2 give the order 1, 0, 2: the equal keys keep their places relative
  // to each other.
  std::vector<std::uint32_t> order(keys.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  // A lone key is not compared with anything, so an array with one object in it sorts without an
  // error.
  if (keys.size() < 2) return order;
  // The reference compares every key with the first one first: a key of
  // another type (or a type without order) fails there, as it does.
  for (std::size_t i = 1; i < keys.size(); ++i) {
    Type t = keys[i].type;
    // Less is called for its error, not its answer. With keys 1 and "a" it fails on the mixed
    // types; numbers, strings and arrays that match the first key's type skip the call and meet
    // each other in the sort.
    if (t != keys[0].type || (t != Type::kNumber && t != Type::kString && t != Type::kArray))
      Less(c, keys[i], keys[0]);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t x, std::uint32_t y) { return Less(c, keys[x], keys[y]); });
  return order;
}

// Sorts by key but moves the original thunks, so the result holds the elements and not what keyF
// returned.
Value Sorted(const Call& c, const Array* a, std::size_t keyArg) {
  TracedVector<Value> keys = Keys(c, a, keyArg);
  std::vector<std::uint32_t> order = SortedOrder(c, keys);
  Array* out = NewArray(c.heap(), a->size);
  for (std::uint32_t i = 0; i < a->size; ++i) out->elements[i] = a->elements[order[i]];
  return Value::Arr(out);
}

// Drops an element whose key equals that of the last one kept. It looks at neighbours alone: 1, 1,
// 2, 1 becomes 1, 2, 1, and removing all duplicates takes sorted input, which Set provides.
Value Unique(const Call& c, const Array* a, const TracedVector<Value>& keys) {
  ArrayBuilder kept(c.heap());
  Value last;
  for (std::uint32_t i = 0; i < a->size; ++i) {
    // The size test comes first because `last` holds no key until something has been kept.
    if (kept.size() > 0 && Equal(c, last, keys[i])) continue;
    kept.Push(a->elements[i]);
    last = keys[i];
  }
  return kept.Finish(c);
}

// Adds from left to right, forcing one element at a time, so a wrong type fails before the
// elements after it are evaluated. An empty array sums to 0.
Value Sum(const Call& c, const Array* a, std::size_t* count) {
  double total = 0;
  for (std::uint32_t i = 0; i < a->size; ++i) {
    Value v = c.Force(a->elements[i]);
    if (v.type != Type::kNumber) c.Fail("Element " + std::to_string(i) + " of the provided array was not a number");
    total += v.n;
  }
  if (count) *count = a->size;
  // Tested once at the end: when the running total overflows to infinity, finite numbers do not
  // bring it back.
  return Checked(c, total);
}

// Reads argument `i` and lets Expect check that it is an array before `a` is used.
const Array* ArrayArg(const Call& c, std::size_t i) {
  Value v = c[i];
  Expect(c, {v}, {Type::kArray});
  return v.a;
}

Value Extreme(Call& c, bool max) {
  const Array* a = ArrayArg(c, 0);
  if (a->size == 0) {
    // The value for an empty array is read in this case alone, so an expression that fails there
    // does no harm when there are elements.
    if (c.Given(2)) return c[2];
    c.Fail("std." + std::string(c.entry.name) + " expected a non-empty array, got an empty one");
  }
  std::uint32_t best = 0;
  Value bestKey = KeyOf(c, 1, a->elements[0]);
  for (std::uint32_t i = 1; i < a->size; ++i) {
    Value key = KeyOf(c, 1, a->elements[i]);
    // Strict in both directions, so the first of several equal keys wins: for the minimum of 3, 1,
    // 1 `best` stops at index 1.
    if (max ? Less(c, bestKey, key) : Less(c, key, bestKey)) {
      best = i;
      bestKey = key;
    }
  }
  return c.Force(a->elements[best]);
}

void FlattenInto(const Call& c, Value v, ArrayBuilder& out) {
  // The recursion follows the nesting of the data, so the native stack has to be checked on every
  // level.
  c.in.CheckNativeStack(c.where);
  Level level(c, {"function <anonymous>"});
  // Reached from the outermost call alone, as the loop below recurses just for arrays. A value
  // that is no array thus becomes an array of one.
  if (v.type != Type::kArray) {
    out.Push(c.Ready(v));
    return;
  }
  for (std::uint32_t i = 0; i < v.a->size; ++i) {
    Thunk* t = v.a->elements[i];
    Value e = c.Force(t);
    if (e.type == Type::kArray) FlattenInto(c, e, out);
    else out.Push(t);
  }
}

// Appends all strings of a nested array to one buffer in reading order. Strings are handled at the
// top of the call, so each element recurses once whatever it is.
void DeepJoinInto(const Call& c, Value v, std::string& out) {
  c.in.CheckNativeStack(c.where);
  Level level(c, {"function <anonymous>"});
  if (v.type == Type::kString) {
    out.append(v.s->View());
    return;
  }
  if (v.type != Type::kArray) c.Fail("Expected string or array, got " + TypeOf(v), {"function <anonymous>", "thunk <array_element>"});
  for (std::uint32_t i = 0; i < v.a->size; ++i) DeepJoinInto(c, c.Force(v.a->elements[i]), out);
}

// std.join's work, failing as the native function of the reference does at
// `fail`'s place.
Value JoinValues(const Call& c, Value sep, Value arr) {
  // The separator's type picks between joining strings and joining arrays. Both arguments are
  // checked before any element is forced.
  if (sep.type != Type::kString && sep.type != Type::kArray)
    c.Fail("join first parameter should be string or array, got " + TypeOf(sep));
  if (arr.type != Type::kArray) c.Fail("join second parameter should be array, got " + TypeOf(arr));
  const Array* a = arr.a;
  if (sep.type == Type::kString) {
    TextBuffer out(c.in);
    bool first = true;
    for (std::uint32_t i = 0; i < a->size; ++i) {
      Value e = c.Force(a->elements[i]);
      // Nulls are skipped before the separator is written, so "a", null, "b" joined by "," gives
      // "a,b" with a single comma. The `first` flag is needed for the same reason: a leading null
      // must not count as the first element.
      if (e.type == Type::kNull) continue;
      if (e.type != Type::kString) c.Fail("expected string but arr[" + std::to_string(i) + "] was " + TypeOf(e));
      if (!first) out->append(sep.s->View());
      first = false;
      out->append(e.s->View());
      // Tested after each element, so an oversized result stops early and the remaining elements
      // are not forced.
      if (out->size() > kMaxLength) c.Fail("string too long");
    }
    return out.Finish(c);
  }
  ArrayBuilder out(c.heap());
  bool first = true;
  for (std::uint32_t i = 0; i < a->size; ++i) {
    Value e = c.Force(a->elements[i]);
    if (e.type == Type::kNull) continue;
    if (e.type != Type::kArray) c.Fail("expected array but arr[" + std::to_string(i) + "] was " + TypeOf(e));
    if (!first) out.Append(sep.a);
    first = false;
    // Adds the thunks of the inner array; its elements stay unevaluated.
    out.Append(e.a);
    if (out.size() > kMaxLength) c.Fail("array too long");
  }
  return out.Finish(c);
}

}  // namespace

// Searches an array by equality and stops at the first match, or a string by substring, where `x`
// must be a string as well.
bool MemberOf(const Call& c, Value arr, Value x) {
  if (arr.type == Type::kArray) {
    for (std::uint32_t i = 0; i < arr.a->size; ++i)
      if (Equal(c, c.Force(arr.a->elements[i]), x)) return true;
    return false;
  }
  if (arr.type == Type::kString) {
    if (x.type != Type::kString)
      c.Fail("findSubstr first parameter should be a string, got " + TypeOf(x), {"function <anonymous>", ""});
    // The empty string is a substring of everything, but counts here as no member.
    return x.s->size == 0 ? false : arr.s->View().find(x.s->View()) != std::string_view::npos;
  }
  c.Fail("std.member first argument must be an array or a string", {"function <anonymous>"});
}

// Checks the size and the function first, then makes one lazy element per index. The function runs
// for an element when that element is used, so one that fails for index 5 does no harm until index
// 5 is read.
Value MakeArray(Call& c) {
  Value sz = c[0], func = c[1];
  Expect(c, {sz, func}, {Type::kNumber, Type::kFunction});
  std::int64_t n = ToInt64(sz.n);
  if (n < 0) c.Fail("makeArray requires size >= 0, got " + std::to_string(n));
  if (static_cast<std::uint64_t>(n) > kMaxLength) c.Fail("array too long");
  evaluator::Function* f = func.f;
  if (f->Arity() != 1) c.Fail("makeArray function must take 1 param, got: " + std::to_string(f->Arity()));
  Array* a = NewArray(c.heap(), static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) {
    Thunk* index = c.Ready(Value::Number(static_cast<double>(i)));
    // A library function has no syntax node to evaluate, so its elements are deferred calls.
    if (f->native) {
      a->elements[i] = c.heap().Deferred(&kElement, MakeArrayElement, f, index);
      continue;
    }
    // The function's body in a scope of its parameter, as the reference
    // makes each element (no call of its own in traces).
    Env* env = c.heap().MakeEnv(f->env, 1);
    // Binds the index straight to the sole parameter, which is why an arity of 1 was required
    // above.
    env->bindings[0] = {f->node->params[0].name, index};
    // The body keeps the self of the place where the function was written, not that of the caller
    // of std.makeArray.
    a->elements[i] = c.heap().Pending(&kElement, f->node->body, env, f->selfRef);
  }
  return Value::Arr(a);
}

Value Member(Call& c) {
  Value arr = c[0];
  if (arr.type != Type::kArray && arr.type != Type::kString)
    c.Fail("std.member first argument must be an array or a string");
  // With nothing to compare, the second argument is not read, so an error in it goes unnoticed.
  if (arr.type == Type::kArray && arr.a->size == 0) return Value::Bool(false);
  return Value::Bool(MemberOf(c, arr, c[1]));
}

Value Count(Call& c) {
  Value arr = c[0];
  if (arr.type != Type::kArray)
    c.Fail("Builtin function filter expected (function, array) but got (function, " + TypeOf(arr) + ")", {""});
  std::size_t n = 0;
  for (std::uint32_t i = 0; i < arr.a->size; ++i) {
    // Forced before `c[1]` is read, which settles whose error is reported first. For an empty
    // array `c[1]` is not read at all.
    Value e = c.Force(arr.a->elements[i]);
    n += Equal(c, e, c[1]);
  }
  return Value::Number(static_cast<double>(n));
}

// Collects the positions of all matches in rising order: looking for 1 in [1, 2, 1] gives [0, 2].
Value Find(Call& c) {
  Value arr = c[1];
  if (arr.type != Type::kArray) c.Fail("find second parameter should be an array, got " + TypeOf(arr));
  ArrayBuilder out(c.heap());
  for (std::uint32_t i = 0; i < arr.a->size; ++i) {
    Value e = c.Force(arr.a->elements[i]);
    if (Equal(c, e, c[0])) out.Push(c.Ready(Value::Number(i)));
  }
  return out.Finish(c);
}

// Returns as soon as the elements are laid out. The function is called once an element is used, so
// its errors surface there and not in this call.
Value Map(Call& c) {
  Value func = Function(c, 0, "std.map first param must be function, got ");
  Value arr = c[1];
  if (arr.type != Type::kArray && arr.type != Type::kString)
    c.Fail("std.map second param must be array / string, got " + TypeOf(arr));
  const Array* a = Elements(c, arr);
  Array* out = NewArray(c.heap(), a->size);
  for (std::uint32_t i = 0; i < a->size; ++i)
    out->elements[i] = c.heap().Deferred(&kElement, MapElement, func.f, a->elements[i]);
  return Value::Arr(out);
}

// Like Map, with the index as the first argument. The index thunks are finished numbers, and the
// function runs when an element is used.
Value MapWithIndex(Call& c) {
  Value func = Function(c, 0, "std.mapWithIndex first param must be function, got ");
  Value arr = c[1];
  if (arr.type != Type::kArray && arr.type != Type::kString)
    c.Fail("std.mapWithIndex second param must be array, got " + TypeOf(arr));
  const Array* a = Elements(c, arr);
  Array* out = NewArray(c.heap(), a->size);
  for (std::uint32_t i = 0; i < a->size; ++i) {
    auto* pair = c.heap().Make<IndexedElement>(IndexedElement{c.Ready(Value::Number(i)), a->elements[i]});
    out->elements[i] = c.heap().Deferred(&kElement, MapWithIndexElement, func.f, pair);
  }
  return Value::Arr(out);
}

// The filter is called for every element now, while the mapping waits until a result is used.
// Elements turned down by the filter are not mapped.
Value FilterMap(Call& c) {
  Value filter = Function(c, 0, "std.filterMap first param must be function, got ");
  Value map = Function(c, 1, "std.filterMap second param must be function, got ");
  Value arr = c[2];
  if (arr.type != Type::kArray) c.Fail("std.filterMap third param must be array, got " + TypeOf(arr));
  ArrayBuilder kept(c.heap());
  for (std::uint32_t i = 0; i < arr.a->size; ++i) {
    Thunk* e = arr.a->elements[i];
    Value r = c.CallBack(filter, "filter_func", {e},
                         {"thunk <arr>", "thunk <v>", "", "thunk <a>", "function <anonymous>", "function <anonymous>",
                          "function <anonymous>"});
    if (r.type != Type::kBoolean) c.Fail("filter function must return boolean, got: " + TypeOf(r), {"thunk <arr>"});
    if (r.b) kept.Push(c.heap().Deferred(&kElement, MapElement, map.f, e));
  }
  return kept.Finish(c);
}

// Calls the function for each element at once, since the size of the result depends on what it
// returns. An array must give arrays, whose own elements stay lazy; a string must give strings.
Value FlatMap(Call& c) {
  Value func = Function(c, 0, "std.flatMap first param must be function, got ");
  Value arr = c[1];
  if (arr.type == Type::kArray) {
    ArrayBuilder out(c.heap());
    for (std::uint32_t i = 0; i < arr.a->size; ++i) {
      Value part = c.CallBack(func, "func", {arr.a->elements[i]}, {"thunk <array_element>"});
      if (part.type != Type::kArray)
        c.Fail("binary operator + requires matching types, got array and " + TypeOf(part) + ".",
               {"function <func>", "thunk <running>", "function <aux>", "function <aux>", "function <anonymous>",
                "function <anonymous>"});
      out.Append(part.a);
      if (out.size() > kMaxLength) c.Fail("array too long");
    }
    return out.Finish(c);
  }
  if (arr.type == Type::kString) {
    const Array* a = Elements(c, arr);
    TextBuffer out(c.in);
    for (std::uint32_t i = 0; i < a->size; ++i) {
      Value part = c.CallBack(func, "func", {a->elements[i]}, {"thunk <array_element>"});
      // Null adds nothing when a string is mapped. In the array case above it is an error like any
      // other type that is not an array.
      if (part.type == Type::kNull) continue;
      if (part.type != Type::kString) c.Fail("expected string but arr[" + std::to_string(i) + "] was " + TypeOf(part));
      out->append(part.s->View());
    }
    return out.Finish(c);
  }
  c.Fail("std.flatMap second param must be array / string, got " + TypeOf(arr));
}

Value Filter(Call& c) {
  Value func = c[0], arr = c[1];
  Expect(c, {func, arr}, {Type::kFunction, Type::kArray});
  if (func.f->Arity() != 1) c.Fail("filter function takes 1 parameter.");
  ArrayBuilder kept(c.heap());
  for (std::uint32_t i = 0; i < arr.a->size; ++i) {
    Thunk* e = arr.a->elements[i];
    // The filter gets the thunk itself. An element it ignores stays unevaluated, even when it is
    // kept.
    Value r = c.CallBack(func, "func", {e});
    if (r.type != Type::kBoolean) c.Fail("filter function must return boolean, got: " + TypeOf(r));
    if (r.b) kept.Push(e);
  }
  return kept.Finish(c);
}

Value Foldl(Call& c) {
  Value func = c[0];
  Value arr = c[1];
  // Fails for values without a length. Objects and functions pass this line and are turned down by
  // the next check, whatever their length.
  LengthOf(c, arr);
  if (arr.type != Type::kArray && arr.type != Type::kString)
    c.Fail(arr.type == Type::kObject ? "object index must be string, got number." : "can only index objects, strings, and arrays, got function.");
  const Array* a = Elements(c, arr);
  // Taken as a thunk and not forced: the initial value is evaluated if the function uses it, or at
  // the end when the array is empty.
  Thunk* acc = c.Arg(2);
  // Over [1, 2] with the initial value 0 this computes func(func(0, 1), 2). Each result is
  // finished before the next call, so long arrays do not build a chain of pending calls.
  for (std::uint32_t i = 0; i < a->size; ++i)
    acc = c.Ready(c.CallBack(func, "func", {acc, a->elements[i]},
                             {"thunk <running>", "function <aux>", "function <aux>"}));
  return c.Force(acc);
}

Value Foldr(Call& c) {
  Value func = c[0];
  Value arr = c[1];
  LengthOf(c, arr);
  if (arr.type != Type::kArray && arr.type != Type::kString)
    c.Fail(arr.type == Type::kObject ? "object index must be string, got number." : "can only index objects, strings, and arrays, got function.");
  const Array* a = Elements(c, arr);
  Thunk* acc = c.Arg(2);
  // From the last element down, with the accumulator as the second argument: [1, 2] and 0 give
  // func(1, func(2, 0)). The decrement inside the condition lets the unsigned counter reach 0
  // without wrapping.
  for (std::uint32_t i = a->size; i-- > 0;)
    acc = c.Ready(c.CallBack(func, "func", {a->elements[i], acc},
                             {"thunk <running>", "function <aux>", "function <aux>"}));
  return c.Force(acc);
}

// Both ends belong to the result, so 2 and 5 give the four numbers 2, 3, 4, 5. An end below the
// start gives an empty array.
Value Range(Call& c) {
  Value from = c[0], to = c[1];
  Expect(c, {from, to}, {Type::kNumber, Type::kNumber});
  std::int64_t f = ToInt64(from.n), t = ToInt64(to.n);
  if (t < f) return Value::Arr(NewArray(c.heap(), 0));
  // Computed in 128 bits, because the distance between two 64-bit numbers may not fit in 64. Once
  // this has passed, the narrower sum on the next line cannot overflow.
  if (static_cast<__int128>(t) - f + 1 > static_cast<__int128>(kMaxLength)) c.Fail("array too long");
  std::size_t n = static_cast<std::size_t>(t - f + 1);
  Array* a = NewArray(c.heap(), n);
  for (std::size_t i = 0; i < n; ++i) a->elements[i] = c.Ready(Value::Number(static_cast<double>(f + static_cast<std::int64_t>(i))));
  return Value::Arr(a);
}

Value Repeat(Call& c) {
  Value what = c[0];
  if (what.type != Type::kArray && what.type != Type::kString)
    c.Fail("std.repeat first argument must be an array or a string", {"thunk <joiner>", ""});
  Value count = c[1];
  if (count.type != Type::kNumber)
    c.Fail("Builtin function makeArray expected (number, function) but got (" + TypeOf(count) + ", function)", {""});
  std::int64_t n = ToInt64(count.n);
  if (n < 0) c.Fail("makeArray requires size >= 0, got " + std::to_string(n), {""});
  if (what.type == Type::kString) {
    // The product is taken in 128 bits and compared with the limit before any memory is reserved.
    if (static_cast<__int128>(what.s->size) * n > static_cast<__int128>(kMaxLength)) c.Fail("string too long");
    TextBuffer out(c.in);
    out->reserve(static_cast<std::size_t>(what.s->size * n));
    for (std::int64_t i = 0; i < n; ++i) out->append(what.s->View());
    return out.Finish(c);
  }
  if (static_cast<__int128>(what.a->size) * n > static_cast<__int128>(kMaxLength)) c.Fail("array too long");
  Array* a = NewArray(c.heap(), static_cast<std::size_t>(what.a->size * n));
  // Copies pointers, so the repeats of an element share one thunk and it is computed once. Two
  // elements repeated 3 times fill 6 slots, with copy `i` starting at `i * 2`.
  for (std::int64_t i = 0; i < n; ++i) std::copy(what.a->elements, what.a->elements + what.a->size, a->elements + i * what.a->size);
  return Value::Arr(a);
}

Value Slice(Call& c) {
  // The reference reads the index first, then the end (the indexable's
  // length when none is given), then the step, then what it slices.
  auto part = [&](std::size_t i, double fallback, bool* given) {
    Value p = c[i];
    *given = p.type != Type::kNull;
    // Null means that the part was left out.
    if (!*given) return fallback;
    if (p.type != Type::kNumber) c.Fail("binary operator >= requires matching types, got " + TypeOf(p) + " and number.");
    return p.n;
  };
  bool given;
  double index = part(1, 0, &given);
  Value endArg = c[2];
  double end;
  Value v;
  // Without an end the length is needed now, so the sliced value is read here. With one, it is
  // read after all three numbers have been checked.
  if (endArg.type == Type::kNull) {
    v = c[0];
    if (v.type != Type::kArray && v.type != Type::kString && v.type != Type::kObject && v.type != Type::kFunction)
      c.Fail("length operates on strings, objects, and arrays, got " + TypeOf(v), {"object <invar>"});
    end = LengthOf(c, v);
  } else {
    end = part(2, 0, &given);
  }
  double step = part(3, 1, &given);
  // Refused before the casts below, as a negative double does not convert to an unsigned integer.
  if (index < 0 || end < 0 || step < 0)
    c.Fail("got [" + NumberText(index) + ":" + NumberText(end) + ":" + NumberText(step) +
           "] but negative index, end, and steps are not supported");
  if (step == 0) c.Fail("got " + NumberText(step) + " but step must be greater than 0");
  if (endArg.type != Type::kNull) v = c[0];
  if (v.type != Type::kArray && v.type != Type::kString)
    c.Fail("std.slice accepts a string or an array, but got: " + TypeOf(v));
  const double length = v.type == Type::kArray ? v.a->size : v.s->length;
  // Clamped to the length before they become integers.
  end = std::min(end, length);
  index = std::min(index, length);
  // A step between 0 and 1 becomes 1, so the loops always advance. A step beyond the length
  // becomes length + 1, which still takes just the first element and keeps `i += by` from
  // overflowing.
  step = std::min(std::max(step, 1.0), length + 1);
  const std::uint64_t from = static_cast<std::uint64_t>(index), to = static_cast<std::uint64_t>(std::max(end, 0.0));
  const std::uint64_t by = static_cast<std::uint64_t>(step);
  if (v.type == Type::kString) {
    if (from >= to) return c.String("");
    // A step of 1 needs no array of characters: the two codepoint positions become byte offsets,
    // and the text between them is copied.
    if (by == 1) {
      std::size_t b = OffsetOf(v.s, from), e = OffsetOf(v.s, to);
      return c.String(v.s->View().substr(b, e - b));
    }
    const Array* chars = Elements(c, v);
    TextBuffer out(c.in);
    // Reads `value` directly, which works because Elements makes finished thunks for a string.
    for (std::uint64_t i = from; i < to; i += by) out->append(chars->elements[i]->value.s->View());
    return out.Finish(c);
  }
  if (from >= to) return Value::Arr(NewArray(c.heap(), 0));
  // The division rounds up. Five elements with index 1, end 10 and step 2 are clamped to the range
  // 1 to 5, and (5 - 1 + 2 - 1) / 2 gives 2 slots, for the elements at 1 and 3.
  Array* a = NewArray(c.heap(), (to - from + by - 1) / by);
  std::size_t k = 0;
  for (std::uint64_t i = from; i < to; i += by) a->elements[k++] = v.a->elements[i];
  return Value::Arr(a);
}

Value Join(Call& c) {
  Value sep = c[0], arr = c[1];
  return JoinValues(c, sep, arr);
}

Value DeepJoin(Call& c) {
  Value v = c[0];
  if (v.type == Type::kString) return v;
  if (v.type != Type::kArray) c.Fail("Expected string or array, got " + TypeOf(v));
  TextBuffer out(c.in);
  DeepJoinInto(c, v, *out);
  return out.Finish(c);
}

// Puts a newline after every string, the last one included, unlike Join, which writes between
// them. Nulls add neither text nor an empty line.
Value Lines(Call& c) {
  Value arr = c[0];
  if (arr.type == Type::kString) c.Fail("join second parameter should be array, got string");
  if (arr.type != Type::kArray)
    c.Fail("binary operator + requires matching types, got " + TypeOf(arr) + " and array.", {""});
  TextBuffer out(c.in);
  for (std::uint32_t i = 0; i < arr.a->size; ++i) {
    Value e = c.Force(arr.a->elements[i]);
    if (e.type == Type::kNull) continue;
    if (e.type != Type::kString) c.Fail("expected string but arr[" + std::to_string(i) + "] was " + TypeOf(e));
    out->append(e.s->View());
    out->push_back('\n');
  }
  return out.Finish(c);
}

// Appends the inner arrays in one pass as long as every element is an array. The first one of
// another type switches the rest over to repeated `+`, so results and errors are those of the
// operator.
Value FlattenArrays(Call& c) {
  Value arrs = c[0];
  LengthOf(c, arrs);
  if (arrs.type == Type::kArray) {
    ArrayBuilder out(c.heap());
    for (std::uint32_t i = 0; i < arrs.a->size; ++i) {
      Value e = c.Force(arrs.a->elements[i]);
      if (e.type != Type::kArray) {
        // The reference adds the elements up with `+`, whatever they are.
        Value acc = out.Finish(c);
        // Starts again at `i`, the element that did not fit, with everything gathered so far as
        // the left operand. From there a string turns the result into a string, and a number
        // fails.
        for (std::uint32_t k = i; k < arrs.a->size; ++k) {
          std::size_t depth = c.in.Depth();
          c.PushChain(std::vector<std::string_view>{"function <func>", "thunk <running>", "function <aux>", "function <aux>",
                                                   "function <anonymous>"});
          acc = c.in.BinaryAt(syntax::BinaryOp::kPlus, acc, c.Force(arrs.a->elements[k]), nullptr, c.Place());
          // Takes off the frames pushed for this addition. When it fails they stay and become part
          // of the trace.
          c.in.PopTo(depth);
        }
        return acc;
      }
      out.Append(e.a);
      if (out.size() > kMaxLength) c.Fail("array too long");
    }
    return out.Finish(c);
  }
  if (arrs.type != Type::kString) {
    // An object or a function with a length: the reference indexes it.
    if (LengthOf(c, arrs) == 0) return Value::Arr(NewArray(c.heap(), 0));
    c.Fail(arrs.type == Type::kObject ? "object index must be string, got number."
                                      : "can only index objects, strings, and arrays, got function.");
  }
  // Adding a character to the empty array concatenates text, so a string that is not empty gives a
  // string, while the empty string gives an empty array.
  const Array* a = Elements(c, arrs);
  Value acc = Value::Arr(NewArray(c.heap(), 0));
  for (std::uint32_t k = 0; k < a->size; ++k)
    acc = c.in.BinaryAt(syntax::BinaryOp::kPlus, acc, c.Force(a->elements[k]), nullptr, c.Place());
  return acc;
}

Value FlattenDeepArray(Call& c) {
  ArrayBuilder out(c.heap());
  FlattenInto(c, c[0], out);
  return out.Finish(c);
}

// Lays out the elements from the back without forcing any. An object or a function gives an empty
// array when its length is 0 and fails otherwise.
Value Reverse(Call& c) {
  Value v = c[0];
  double n = LengthOf(c, v);
  if (v.type == Type::kObject || v.type == Type::kFunction) {
    if (n == 0) return Value::Arr(NewArray(c.heap(), 0));
    c.Fail(v.type == Type::kObject ? "object index must be string, got number."
                                   : "can only index objects, strings, and arrays, got function.");
  }
  const Array* a = Elements(c, v);
  Array* out = NewArray(c.heap(), a->size);
  // Each element reads the original's when used, as the reference's does.
  for (std::uint32_t i = 0; i < a->size; ++i) {
    Thunk* e = a->elements[a->size - 1 - i];
    // A finished thunk is reused as it is. A pending one gets a wrapper that forces it from
    // std.reverse's place, so a failure shows that step in its trace.
    out->elements[i] = e->state == Thunk::State::kDone ? e : c.heap().Deferred(&kElement, ReversedElement, nullptr, e);
  }
  return Value::Arr(out);
}

Value Sort(Call& c) {
  Value v = c[0];
  double n = LengthOf(c, v);
  // Up to one element there is nothing to order: the value is returned as it came, keyF is not
  // called, and objects and functions that short pass too. A string always goes on, because the
  // result has to be an array of its characters.
  if (n <= 1 && v.type != Type::kString) return v;
  if (v.type != Type::kArray && v.type != Type::kString)
    c.Fail(v.type == Type::kObject ? "object index must be string, got number."
                                   : "can only index objects, strings, and arrays, got function.");
  return Sorted(c, Elements(c, v), 1);
}

// Removes repeats that stand side by side and does no sorting, so the caller's array must be
// sorted if every duplicate is to go.
Value Uniq(Call& c) {
  Value v = c[0];
  const Array* a = Sized(c, v);
  TracedVector<Value> keys = Keys(c, a, 1);
  return Unique(c, a, keys);
}

// Stops at the first false; the elements after it are neither forced nor checked for their type.
// An empty array gives true.
Value All(Call& c) {
  const Array* a = ArrayArg(c, 0);
  for (std::uint32_t i = 0; i < a->size; ++i) {
    Value e = c.Force(a->elements[i]);
    if (e.type != Type::kBoolean) c.Fail("Element " + std::to_string(i) + " of the provided array was not a boolean");
    if (!e.b) return Value::Bool(false);
  }
  return Value::Bool(true);
}

// The mirror image of All: the first true ends the search, and an empty array gives false.
Value Any(Call& c) {
  const Array* a = ArrayArg(c, 0);
  for (std::uint32_t i = 0; i < a->size; ++i) {
    Value e = c.Force(a->elements[i]);
    if (e.type != Type::kBoolean) c.Fail("Element " + std::to_string(i) + " of the provided array was not a boolean");
    if (e.b) return Value::Bool(true);
  }
  return Value::Bool(false);
}

Value Sum(Call& c) { return Sum(c, ArrayArg(c, 0), nullptr); }

Value Avg(Call& c) {
  const Array* a = ArrayArg(c, 0);
  if (a->size == 0) c.Fail("std.avg expected a non-empty array, got an empty one");
  std::size_t n = 0;
  // The sum is checked before the division, so numbers whose total overflows fail even if their
  // average would fit. For [1, 2, 6] this is 9 / 3.
  Value total = Sum(c, a, &n);
  return Value::Number(total.n / static_cast<double>(n));
}

Value MinArray(Call& c) { return Extreme(c, false); }
Value MaxArray(Call& c) { return Extreme(c, true); }

// Takes arrays alone, while Member also searches strings, and reads the second argument even when
// the array is empty.
Value Contains(Call& c) {
  const Array* a = ArrayArg(c, 0);
  Value x = c[1];
  for (std::uint32_t i = 0; i < a->size; ++i)
    if (Equal(c, c.Force(a->elements[i]), x)) return Value::Bool(true);
  return Value::Bool(false);
}

// Removes the first match and leaves later ones in place. The comparison ends there, so elements
// after the match are not forced. Without a match the original array is returned.
Value Remove(Call& c) {
  const Array* a = ArrayArg(c, 0);
  Value x = c[1];
  for (std::uint32_t i = 0; i < a->size; ++i) {
    if (!Equal(c, c.Force(a->elements[i]), x)) continue;
    Array* out = NewArray(c.heap(), a->size - 1);
    std::copy(a->elements, a->elements + i, out->elements);
    // With a match at 1 among four elements, those at 2 and 3 move to slots 1 and 2.
    std::copy(a->elements + i + 1, a->elements + a->size, out->elements + i);
    return Value::Arr(out);
  }
  return c[0];
}

Value RemoveAt(Call& c) {
  Value arr = c[0], idx = c[1];
  Expect(c, {arr, idx}, {Type::kArray, Type::kNumber});
  if (idx.n != std::floor(idx.n)) c.Fail("std.removeAt index must be an integer, got " + NumberText(idx.n));
  const Array* a = arr.a;
  // An index outside the array is no error; the array comes back unchanged. The test has to come
  // before the cast, which needs a value that fits.
  if (idx.n < 0 || idx.n >= a->size) return arr;
  std::uint32_t i = static_cast<std::uint32_t>(idx.n);
  Array* out = NewArray(c.heap(), a->size - 1);
  std::copy(a->elements, a->elements + i, out->elements);
  std::copy(a->elements + i + 1, a->elements + a->size, out->elements + i);
  return Value::Arr(out);
}

// Sorts by key, then drops neighbours with equal keys. The sort is stable, so of several elements
// with one key the first in the original array survives. Objects and functions of length 0 or 1
// are returned as they are.
Value Set(Call& c) {
  Value v = c[0];
  double n = LengthOf(c, v);
  if (v.type != Type::kArray && v.type != Type::kString) {
    if (n <= 1) return v;
    c.Fail(v.type == Type::kObject ? "object index must be string, got number."
                                   : "can only index objects, strings, and arrays, got function.");
  }
  const Array* a = Elements(c, v);
  TracedVector<Value> keys = Keys(c, a, 1);
  std::vector<std::uint32_t> order = SortedOrder(c, keys);
  Array* sorted = NewArray(c.heap(), a->size);
  TracedVector<Value> sortedKeys(a->size);
  for (std::uint32_t i = 0; i < a->size; ++i) {
    sorted->elements[i] = a->elements[order[i]];
    // The keys are moved along with their elements, so Unique can compare them without calling
    // keyF again.
    sortedKeys[i] = keys[order[i]];
  }
  return Unique(c, sorted, sortedKeys);
}

// The walk of two sorted arrays that std.setInter, std.setUnion and
// std.setDiff share, as the reference makes it (a's length first, b's when
// it is needed).
Value SetWalk(Call& c, bool keepOnlyA, bool keepOnlyB, bool keepBoth, std::size_t keyArg) {
  // Walks both arrays in step and relies on each being sorted by key without duplicates, which is
  // not checked. The three flags say what is kept: keys found in `a` alone, in `b` alone, or in
  // both.
  Walked a(c, c[0]);
  std::optional<Walked> b;
  ArrayBuilder out(c.heap());
  std::uint32_t i = 0, j = 0;
  for (;;) {
    // When `a` runs out, the rest of `b` matters to the union alone. An empty `a` thus settles the
    // intersection and the difference without reading the second argument.
    if (i >= a.length) {
      if (keepOnlyB) {
        if (!b) b.emplace(c, c[1]);
        b->From(j, out);
      }
      break;
    }
    if (!b) b.emplace(c, c[1]);
    if (j >= b->length) {
      if (keepOnlyA) a.From(i, out);
      break;
    }
    Thunk* x = a.At(i);
    Thunk* y = b->At(j);
    // Both keys are computed anew in every round, so keyF may run several times for an element
    // that waits while the other side advances.
    Value kx = KeyOf(c, keyArg, x);
    Value ky = KeyOf(c, keyArg, y);
    if (Equal(c, kx, ky)) {
      // The element of `a` stands for both. The union of [1, 3] and [2, 3] pushes 1, then 2, then
      // the 3 of `a`, and steps past the 3 of `b`.
      if (keepBoth) out.Push(x);
      ++i;
      ++j;
    } else if (Less(c, kx, ky)) {
      if (keepOnlyA) out.Push(x);
      ++i;
    } else {
      if (keepOnlyB) out.Push(y);
      ++j;
    }
  }
  return out.Finish(c);
}

// Keeps what both sides have, taking the elements from the first array.
Value SetInter(Call& c) { return SetWalk(c, false, false, true, 2); }
// Keeps everything, with one element for each key the two sides share.
Value SetUnion(Call& c) { return SetWalk(c, true, true, true, 2); }
// Keeps the elements of the first array whose keys the second one lacks.
Value SetDiff(Call& c) { return SetWalk(c, true, false, false, 2); }

Value SetMember(Call& c) {
  Walked arr(c, c[1]);
  if (arr.length == 0) return Value::Bool(false);
  // Taken before `x` is evaluated, so an object or function with a length fails here ahead of any
  // error in `x`.
  Thunk* first = arr.At(0);
  Value x = KeyOf(c, 2, c.Arg(0));
  // The reference's walk of the intersection with [x].
  for (std::uint32_t j = 0; j < arr.length; ++j) {
    Value y = KeyOf(c, 2, j == 0 ? first : arr.At(j));
    if (Equal(c, x, y)) return Value::Bool(true);
    // The array is sorted, so once `x` is below the current key it cannot come later. In [1, 3, 5]
    // the search for 2 ends at 3, and 5 is not looked at.
    if (Less(c, x, y)) return Value::Bool(false);
  }
  return Value::Bool(false);
}

Value ObjectFlatMerge(Call& c) { return c.in.ObjectFlatMerge(c[0], c.where); }

}  // namespace quorvex::evaluator::stdlib
