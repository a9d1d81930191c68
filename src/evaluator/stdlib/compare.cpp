// Values compared: deep equality (`==`, std.equals), the order of `<` on
// arrays (std.__compare and its kin), std.primitiveEquals.
#include "evaluator/stdlib/call.hpp"
#include "evaluator/stdlib/natives.hpp"

namespace quorvex::evaluator {

namespace {

// The node wins over the named place: `special` is read only when `where` is null, which is how
// callers from the library, passing no node and their entry's place, get the failure placed there.
// Being [[noreturn]], it lets the switch cases below end on it without a break.
[[noreturn]] void FailHere(Interpreter& in, const Node* where, const char* special, std::string message) {
  if (!where && special) in.FailAt(syntax::LocationRange{special, {}, {}}, std::move(message));
  in.Fail(where, std::move(message));
}

// Names are matched by position, so two objects with the same fields compare equal only because
// FieldNames lists both in the same order.
bool SameNames(const TracedVector<std::string_view>& a, const TracedVector<std::string_view>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!SameName(a[i], b[i])) return false;
  return true;
}

// The table is searched on the first call only and the pointer kept. Find's result is dereferenced
// directly, so the library must keep an entry named "equals".
const char* EqualsPlace() {
  static const char* place = stdlib::PlaceOf(*stdlib::Find("equals"));
  return place;
}

}  // namespace

// Values of different types are unequal, not an error, so the failure for functions needs a
// function on both sides.
bool Interpreter::Equals(Value a, Value b, const Node* where, const char* special) {
  if (a.type != b.type) return false;
  switch (a.type) {
    case Type::kNull: return true;
    case Type::kBoolean: return a.b == b.b;
    case Type::kNumber: return a.n == b.n;
    // Two values sharing one Str are settled by the pointer test without reading their bytes.
    case Type::kString: return a.s == b.s || a.s->View() == b.s->View();
    case Type::kFunction: FailHere(*this, where, special, "cannot test equality of functions");
    case Type::kArray: {
      // Lengths are compared before anything is forced, so arrays of different sizes are unequal
      // even when an element would fail.
      if (a.a->size != b.a->size) return false;
      // Each level of nesting recurses on the native stack, hence the check before going deeper.
      CheckNativeStack(where);
      for (std::uint32_t i = 0; i < a.a->size; ++i) {
        Value x = Force(a.a->elements[i], where, special);
        Value y = Force(b.a->elements[i], where, special);
        // The first difference ends the walk, so later elements stay unforced: [1, error 'x'] ==
        // [2, 0] is false and raises nothing.
        if (!Equals(x, y, where, special)) return false;
      }
      return true;
    }
    case Type::kObject: {
      TracedVector<std::string_view> names = FieldNames(a.o, false);
      // Past this test both objects have the same names, so looking up each name of `a` in `b`
      // below finds a field.
      if (!SameNames(names, FieldNames(b.o, false))) return false;
      CheckNativeStack(where);
      for (std::string_view name : names) {
        // An object's asserts are checked before its field is read, `a` entirely before `b`. Two
        // objects with no listed fields skip the loop and compare equal without this check.
        CheckAsserts(a.o, where, special);
        Value x = Field(a.o, name, where, special);
        CheckAsserts(b.o, where, special);
        Value y = Field(b.o, name, where, special);
        if (!Equals(x, y, where, special)) return false;
      }
      return true;
    }
  }
  return false;
}

// The same comparison, with the frames the library's std.equals shows: its
// comparison of arrays and objects walks them in a helper called in tail
// position (which takes the place of a tail call's frame: `tail`), one more
// frame from the second element on, and each pair of elements is compared
// by a call of its own, whose thunks `a` and `b` index the two values.
bool Interpreter::EqualsTraced(Value a, Value b, bool tail) {
  const char* place = EqualsPlace();
  if (a.type != b.type) return false;
  switch (a.type) {
    case Type::kNull:
    case Type::kBoolean:
    case Type::kNumber:
    // Primitives force nothing, so they need no frames and the plain comparison answers for them.
    case Type::kString: return Equals(a, b, nullptr, place);
    case Type::kFunction: FailIn(place, {}, "cannot test equality of functions");
    default: break;
  }
  CheckNativeStack(nullptr);
  const bool arrays = a.type == Type::kArray;
  TracedVector<std::string_view> names;
  std::size_t n;
  if (arrays) {
    if (a.a->size != b.a->size) return false;
    n = a.a->size;
  } else {
    names = FieldNames(a.o, false);
    if (!SameNames(names, FieldNames(b.o, false))) return false;
    n = names.size();
  }
  // In the tail case the helper overwrites the last frame and the size stays the same, so
  // PopTo(depth) leaves the helper standing; the caller's own PopTo(pair) then removes it.
  const std::size_t depth = frames_.size();
  const Frame helper{nullptr, place, FrameKind::kLabel, tail ? "function <anonymous>" : "function <aux>", false};
  if (tail && !frames_.empty() && frames_.back().tail) frames_.back() = helper;
  else frames_.push_back(helper);
  const std::size_t walking = frames_.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Pushed once, at the second element, and kept under all later pairs until the final PopTo, so
    // the trace does not grow with the array's length.
    if (i == 1) frames_.push_back(Frame{nullptr, place, FrameKind::kLabel, "function <aux>", false});
    const std::size_t pair = frames_.size();
    // The `true` marks this frame as a tail call, which is what allows the recursive call below to
    // replace it with its helper.
    frames_.push_back(Frame{nullptr, place, FrameKind::kLabel, "function <anonymous>", true});
    Value x, y;
    for (int side = 0; side < 2; ++side) {
      Value v = side == 0 ? a : b;
      frames_.push_back(Frame{nullptr, place, FrameKind::kLabel, side == 0 ? "thunk <a>" : "thunk <b>", false});
      Value got;
      if (arrays) {
        got = Force(v.a->elements[i], nullptr, place);
      } else {
        CheckAsserts(v.o, nullptr, place);
        frames_.push_back(Frame{nullptr, place, FrameKind::kLabel, side == 0 ? "object <a>" : "object <b>", false});
        got = Field(v.o, names[i], nullptr, place, false);
      }
      // Drops the frames of this side but keeps the pair's, which must be on top when the next
      // side or the recursion starts.
      PopTo(pair + 1);
      (side == 0 ? x : y) = got;
    }
    bool same = EqualsTraced(x, y, true);
    PopTo(pair);
    if (!same) {
      PopTo(depth);
      return false;
    }
    (void)walking;
  }
  PopTo(depth);
  return true;
}

// Gives exactly -1, 0 or 1. Unlike Equals, it treats different types as a failure, since they have
// no order.
int Interpreter::CompareValues(Value a, Value b, const Node* where, const char* special) {
  if (a.type != b.type)
    FailHere(*this, where, special,
             "Comparison requires matching types. Got " + std::string(TypeName(a.type)) + " and " +
                 std::string(TypeName(b.type)));
  switch (a.type) {
    case Type::kArray: return CompareArrays(a.a, b.a, where, special);
    case Type::kNumber: return a.n < b.n ? -1 : a.n > b.n ? 1 : 0;
    case Type::kString: {
      // The comparison goes byte by byte, which for UTF-8 is also the order of codepoints. Its
      // result may be any integer, so the next line reduces it to a sign.
      int c = a.s->View().compare(b.s->View());
      return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    case Type::kObject:
    case Type::kFunction:
      FailHere(*this, where, special, "Values of type " + std::string(TypeName(a.type)) + " are not comparable.");
    case Type::kBoolean: FailHere(*this, where, special, "binary operator < does not operate on booleans.");
    case Type::kNull: FailHere(*this, where, special, "binary operator < does not operate on null.");
  }
  return 0;
}

// Lexicographic order: the first unequal pair decides, and if none is found the shorter array
// comes first. [1, 5] against [2] gives -1 from the first pair, [1] against [1, 0] gives -1 from
// the sizes. Elements past the shorter length are never forced.
int Interpreter::CompareArrays(const Array* a, const Array* b, const Node* where, const char* special) {
  CheckNativeStack(where);
  std::uint32_t n = std::min(a->size, b->size);
  for (std::uint32_t i = 0; i < n; ++i) {
    Value x = Force(a->elements[i], where, special);
    Value y = Force(b->elements[i], where, special);
    if (int c = CompareValues(x, y, where, special)) return c;
  }
  return a->size < b->size ? -1 : a->size > b->size ? 1 : 0;
}

namespace stdlib {

namespace {

const Array* ArrayArgument(const Call& c, std::size_t i) {
  Value v = c[i];
  if (v.type == evaluator::Type::kArray) return v.a;
  c.Fail("length operates on strings, objects, and arrays, got " + TypeOf(v));
}

// The first argument is forced and checked before the second is touched, so when both are wrong
// the first one is reported.
int CompareArguments(const Call& c) {
  const Array* a = ArrayArgument(c, 0);
  const Array* b = ArrayArgument(c, 1);
  return c.in.CompareArrays(a, b, nullptr, c.Place());
}

}  // namespace

Value Equals(Call& c) {
  // The reference reads each argument's type first.
  Value a = c.Force(c.Arg(0), {"", "thunk <ta>", ""});
  Value b = c.Force(c.Arg(1), {"", "thunk <tb>", ""});
  // Taken after both arguments are forced, so unwinding a failed comparison removes just the
  // frames it left behind.
  std::size_t depth = c.in.Depth();
  try {
    return Value::Bool(c.in.Equals(a, b, nullptr, c.Place()));
  } catch (const RuntimeError&) {
    c.in.PopTo(depth);
  }
  // The quick walk above failed, so the comparison is repeated with the full frames, and the
  // failure met again here carries the complete trace.
  return Value::Bool(c.in.EqualsTraced(a, b, false));
}

Value PrimitiveEquals(Call& c) {
  Value a = c[0], b = c[1];
  // Only values of the same type reach the failures below: an array against a number is false, an
  // array against an array fails.
  if (a.type != b.type) return Value::Bool(false);
  switch (a.type) {
    case evaluator::Type::kArray:
    case evaluator::Type::kObject:
      c.Fail("primitiveEquals operates on primitive types, got " + TypeOf(a));
    case evaluator::Type::kFunction: c.Fail("cannot test equality of functions");
    default: return Value::Bool(c.in.Equals(a, b, c.where, c.at));
  }
}

Value Compare(Call& c) { return Value::Number(c.in.CompareValues(c[0], c[1], nullptr, c.Place())); }
Value CompareArray(Call& c) { return Value::Number(CompareArguments(c)); }
// The four tests read the sign of one comparison: [1, 2] against [1, 3] gives -1, so less and
// less-or-equal are true and the other two false.
Value ArrayLess(Call& c) { return Value::Bool(CompareArguments(c) < 0); }
Value ArrayGreater(Call& c) { return Value::Bool(CompareArguments(c) > 0); }
Value ArrayLessOrEqual(Call& c) { return Value::Bool(CompareArguments(c) <= 0); }
Value ArrayGreaterOrEqual(Call& c) { return Value::Bool(CompareArguments(c) >= 0); }

}  // namespace stdlib
}  // namespace quorvex::evaluator
