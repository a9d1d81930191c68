// Operators, equality, indexing and the string forms of values.
#include "evaluator/interpreter.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace quorvex::evaluator {

namespace {

// A double as `std::ostream` prints it by default (6 significant digits).
std::string StreamDouble(double d) {
  std::ostringstream ss;
  // 2.5 prints as 2.5, but 1234567 as 1.23457e+06. IndexValue uses this form in its messages.
  ss << d;
  return ss.str();
}

}  // namespace


// Gives the text used when a value meets a string: strings pass through as they are, numbers take
// the form of UnparseNumber, and the rest is written as JSON, which can force thunks and therefore
// fail.
const Str* Interpreter::ToString(Value v, const Node* where, const char* special, std::string_view name) {
  if (v.type == Type::kString) return v.s;
  if (v.type == Type::kNumber) return heap_.MakeString(UnparseNumber(v.n));
  std::string out;
  AppendJson(v, out, where, special, name);
  return heap_.MakeString(out);
}

// Wraps values that are already computed in finished thunks, so reading an element of the result
// runs no code.
Value Interpreter::MakeArray(const TracedVector<Value>& values) {
  Array* a = heap_.Make<Array>();
  a->size = static_cast<std::uint32_t>(values.size());
  a->elements = heap_.MakeArray<Thunk*>(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) a->elements[i] = heap_.Ready(values[i]);
  return Value::Arr(a);
}

Value Interpreter::BinaryValues(syntax::BinaryOp op, Value l, Value r, const Node* where) {
  return BinaryAt(op, l, r, where, nullptr);
}

// Applies an operator to two evaluated values. Equality comes first because it takes mixed types,
// then `+` with a string on either side, and after that both types must match. Both operands exist
// by now, so the skipping of the right side of `&&` and `||` has to happen before, in EvalBinary.
Value Interpreter::BinaryAt(syntax::BinaryOp op, Value l, Value r, const Node* where, const char* special) {
  using syntax::BinaryOp;
  // Named only in messages: no string is made on the way to a result.
  auto opText = [op] { return std::string(syntax::BinaryOpText(op)); };
  if (op == BinaryOp::kEqual) return Value::Bool(Equals(l, r, where, special));
  if (op == BinaryOp::kNotEqual) return Value::Bool(!Equals(l, r, where, special));
  // One string is enough: "a" + 1 gives "a1", and 1 + "a" gives "1a".
  if (op == BinaryOp::kPlus && (l.type == Type::kString || r.type == Type::kString)) {
    const Str* s = heap_.Concat(ToString(l, where, special), ToString(r, where, special));
    if (!s) FailPlace(where, special, "string too long");
    return Value::String(s);
  }
  if (l.type != r.type)
    FailPlace(where, special, "binary operator " + opText() + " requires matching types, got " + std::string(TypeName(l.type)) + " and " +
                    std::string(TypeName(r.type)) + ".");
  switch (l.type) {
    case Type::kArray:
      if (op == BinaryOp::kPlus) {
        // Widened to 64 bits before adding, as the sum of two 32-bit sizes could wrap and pass the
        // check.
        if (std::uint64_t{l.a->size} + r.a->size > 0xFFFFFFF0u) FailPlace(where, special, "array too long");
        // With an empty side the other array is returned itself, not a copy.
        if (r.a->size == 0) return l;
        if (l.a->size == 0) return r;
        Array* a = heap_.Make<Array>();
        a->size = l.a->size + r.a->size;
        ArrayBlock* block = l.a->block;
        // An array that has a block starts at the block's first slot, and `used` counts the slots
        // taken by the longest array in it. With `l` of 20 elements, `used` 20 and capacity 40,
        // adding one writes slot 20 and sets `used` to 21; `l` still reads its own 20. Adding to
        // `l` a second time finds 21 instead of 20 and copies, so the two results do not overwrite
        // each other.
        if (block && block->used == l.a->size && block->capacity - block->used >= r.a->size) {
          // Nothing was appended past `l` yet: append in its block.
          std::copy(r.a->elements, r.a->elements + r.a->size, block->slots + block->used);
          block->used = a->size;
          a->elements = block->slots;
          a->block = block;
          return Value::Arr(a);
        }
        // Smaller results get exactly their size. From 16 on the array gets room for twice its
        // elements, so a loop that appends to its last result copies now and then instead of every
        // time.
        if (a->size >= 16) {
          std::uint64_t capacity = std::min<std::uint64_t>(std::uint64_t{a->size} * 2, 0xFFFFFFF0u);
          // ArrayBlock already contains one slot, hence the minus one: 10 + 6 elements give a
          // capacity of 32, which needs 31 more pointers.
          block = static_cast<ArrayBlock*>(
              heap_.Allocate(sizeof(ArrayBlock) + sizeof(Thunk*) * (capacity - 1), alignof(ArrayBlock)));
          block->used = a->size;
          block->capacity = static_cast<std::uint32_t>(capacity);
          a->elements = block->slots;
          a->block = block;
        } else {
          a->elements = heap_.MakeArray<Thunk*>(a->size);
        }
        // Thunk pointers are copied, not values: no element is forced, and one that is forced
        // later is finished for both arrays.
        std::copy(l.a->elements, l.a->elements + l.a->size, a->elements);
        std::copy(r.a->elements, r.a->elements + r.a->size, a->elements + l.a->size);
        return Value::Arr(a);
      }
      if (op == BinaryOp::kLess || op == BinaryOp::kLessEq || op == BinaryOp::kGreater || op == BinaryOp::kGreaterEq) {
        int c = CompareArrays(l.a, r.a, where, special);
        return Value::Bool(op == BinaryOp::kLess ? c < 0 : op == BinaryOp::kLessEq ? c <= 0
                           : op == BinaryOp::kGreater ? c > 0 : c >= 0);
      }
      FailPlace(where, special, "binary operator " + opText() + " does not operate on arrays.");
    case Type::kBoolean:
      if (op == BinaryOp::kAnd) return Value::Bool(l.b && r.b);
      if (op == BinaryOp::kOr) return Value::Bool(l.b || r.b);
      FailPlace(where, special, "binary operator " + opText() + " does not operate on booleans.");
    case Type::kNumber: {
      double a = l.n, b = r.n;
      // Keeps NaN and infinity out of the results: 1e308 * 10 becomes infinite and fails as an
      // overflow. Shifts and bit operations skip it, because a 64-bit integer converts to a finite
      // double.
      auto check = [&](double v) {
        if (std::isnan(v)) FailPlace(where, special, "not a number");
        if (std::isinf(v)) FailPlace(where, special, "overflow");
        return Value::Number(v);
      };
      switch (op) {
        case BinaryOp::kPlus: return check(a + b);
        case BinaryOp::kMinus: return check(a - b);
        case BinaryOp::kMult: return check(a * b);
        case BinaryOp::kDiv:
          // Compared as doubles, so negative zero is caught too.
          if (b == 0) FailPlace(where, special, "division by zero.");
          return check(a / b);
        case BinaryOp::kShiftL: {
          if (b < 0) FailPlace(where, special, "shift by negative exponent.");
          // The shift count wraps at 64, since shifting a 64-bit integer by 64 or more is
          // undefined: 1 << 65 is computed as 1 << 1, which is 2.
          std::int64_t x = ToInt64(a), y = ToInt64(b) % 64;
          // Shifted as unsigned, where bits pushed out at the top are dropped by definition, then
          // read as signed again: 1 << 63 gives the lowest negative 64-bit integer.
          return Value::Number(static_cast<double>(static_cast<std::int64_t>(static_cast<std::uint64_t>(x) << y)));
        }
        case BinaryOp::kShiftR: {
          if (b < 0) FailPlace(where, special, "shift by negative exponent.");
          std::int64_t x = ToInt64(a), y = ToInt64(b) % 64;
          // The signed shift keeps the sign, so -8 >> 1 is -4.
          return Value::Number(static_cast<double>(x >> y));
        }
        case BinaryOp::kBitAnd: return Value::Number(static_cast<double>(ToInt64(a) & ToInt64(b)));
        case BinaryOp::kBitXor: return Value::Number(static_cast<double>(ToInt64(a) ^ ToInt64(b)));
        case BinaryOp::kBitOr: return Value::Number(static_cast<double>(ToInt64(a) | ToInt64(b)));
        case BinaryOp::kLess: return Value::Bool(a < b);
        case BinaryOp::kLessEq: return Value::Bool(a <= b);
        case BinaryOp::kGreater: return Value::Bool(a > b);
        case BinaryOp::kGreaterEq: return Value::Bool(a >= b);
        default: FailPlace(where, special, "binary operator " + opText() + " does not operate on numbers.");
      }
    }
    case Type::kFunction: FailPlace(where, special, "binary operator " + opText() + " does not operate on functions.");
    case Type::kNull: FailPlace(where, special, "binary operator " + opText() + " does not operate on null.");
    case Type::kObject: {
      if (op != BinaryOp::kPlus) FailPlace(where, special, "binary operator " + opText() + " does not operate on objects.");
      // The layers of `r` go above those of `l`, so its fields win, and both operands stay
      // unchanged. The result starts with no kept values and unchecked assertions, since fields of
      // either side may now see a different self.
      Object* o = heap_.Make<Object>();
      o->count = l.o->count + r.o->count;
      o->layers = heap_.MakeArray<Layer*>(o->count);
      std::copy(l.o->layers, l.o->layers + l.o->count, o->layers);
      std::copy(r.o->layers, r.o->layers + r.o->count, o->layers + l.o->count);
      o->hasAsserts = l.o->hasAsserts || r.o->hasAsserts;
      return Value::Obj(o);
    }
    case Type::kString: {
      // Compares bytes as unsigned values, which for UTF-8 is the same as ordering by codepoint.
      int c = l.s->View().compare(r.s->View());
      switch (op) {
        case BinaryOp::kLess: return Value::Bool(c < 0);
        case BinaryOp::kLessEq: return Value::Bool(c <= 0);
        case BinaryOp::kGreater: return Value::Bool(c > 0);
        case BinaryOp::kGreaterEq: return Value::Bool(c >= 0);
        default: FailPlace(where, special, "binary operator " + opText() + " does not operate on strings.");
      }
    }
  }
  return {};
}

// The library runs `a == b` as the call std.equals(a, b) tailstrict (and
// `a != b` as its negation). Equality here is native without frames; only
// when it fails is it run again with the frames the library's call shows
// (a failed evaluation keeps no value, so the second run fails the same way).
Value Interpreter::EqualsAsLibrary(const syntax::Binary* node, Env* env, SelfRef self) {
  // Static because the thunks are given the addresses of these names, not the text.
  static const syntax::CompactString kA = "a", kB = "b";
  // Both operands are evaluated in the caller's scope, and become thunks so that forcing them
  // leaves the frames of call arguments.
  Thunk* args[2] = {heap_.Pending(&kA, node->left, env, self), heap_.Pending(&kB, node->right, env, self)};
  std::size_t depth = frames_.size();
  PushFrame(node, kCall, {});
  frames_.back().tail = true;
  Value a = Force(args[0], node);
  Value b = Force(args[1], node);
  bool same = EqualsTraced(a, b, true);
  // Drops the call's frame after success. A failure skips this line and leaves the frames for the
  // trace.
  PopTo(depth);
  return Value::Bool(node->op() == syntax::BinaryOp::kEqual ? same : !same);
}

// Evaluates the operands and applies the operator. Equality has a path of its own, which on
// failure runs the expression again to get the right trace; `&&` and `||` may stop after the left
// side.
Value Interpreter::EvalBinary(const syntax::Binary* node, Env* env, SelfRef self) {
  if (node->op() == syntax::BinaryOp::kEqual || node->op() == syntax::BinaryOp::kNotEqual) {
    // Inside a run again, every == runs as the library's: a failed == nested
    // in the failed one then runs once more, not twice per level (which grows
    // as two to the power of the nesting).
    if (equalsAsLibrary_) return EqualsAsLibrary(node, env, self);
    std::size_t depth = frames_.size();
    try {
      Value l = Eval(node->left, env, self);
      Value r = Eval(node->right, env, self);
      return BinaryValues(node->op(), l, r, node);
    } catch (const RuntimeError&) {
      // The failed run left its frames on the stack. They must go before the second run, or the
      // trace would show both.
      PopTo(depth);
      // Read by nested comparisons during the second run. Both ways out of that run have to clear
      // it, or later comparisons would all take the slow path.
      equalsAsLibrary_ = true;
      try {
        // Expected to throw, and its exception then replaces the first one. If it returns instead,
        // the original error is rethrown below.
        EqualsAsLibrary(node, env, self);
      } catch (...) {
        equalsAsLibrary_ = false;
        throw;
      }
      equalsAsLibrary_ = false;
      throw;
    }
  }
  Value l = Eval(node->left, env, self);
  // When the left side decides, the right side is neither evaluated nor checked for its type, so
  // `false && 1` is false while `true && 1` fails. A left side that is not a boolean goes on to
  // the type checks.
  if (l.type == Type::kBoolean) {
    if (node->op() == syntax::BinaryOp::kAnd && !l.b) return Value::Bool(false);
    if (node->op() == syntax::BinaryOp::kOr && l.b) return Value::Bool(true);
  }
  Value r = Eval(node->right, env, self);
  if (node->op() == syntax::BinaryOp::kPlus && (l.type == Type::kString || r.type == Type::kString)) {
    // Each side is made a string where it stands, as the library reports it.
    const Str* s = heap_.Concat(ToString(l, node->left), ToString(r, node->right));
    if (!s) Fail(node, "string too long");
    return Value::String(s);
  }
  return BinaryValues(node->op(), l, r, node);
}

// Evaluates the operand before looking at the operator, so an error inside the operand is reported
// ahead of a type that does not fit.
Value Interpreter::EvalUnary(const syntax::Unary* node, Env* env, SelfRef self) {
  Value v = Eval(node->operand, env, self);
  auto opText = [node] { return std::string(syntax::UnaryOpText(node->op())); };
  switch (v.type) {
    case Type::kBoolean:
      if (node->op() == syntax::UnaryOp::kNot) return Value::Bool(!v.b);
      Fail(node, "unary operator " + opText() + " does not operate on booleans.");
    case Type::kNumber:
      switch (node->op()) {
        case syntax::UnaryOp::kPlus: return v;
        case syntax::UnaryOp::kMinus: return Value::Number(-v.n);
        // Works on the 64-bit integer: ~5 is -6.
        case syntax::UnaryOp::kBitNot: return Value::Number(static_cast<double>(~ToInt64(v.n)));
        default: Fail(node, "unary operator " + opText() + " does not operate on numbers.");
      }
    default:
      Fail(node, "unary operator " + opText() + " does not operate on type " + std::string(TypeName(v.type)));
  }
}

// Indexes a value that is already evaluated. An object's assertions are not run on this path;
// EvalIndex, which handles indexing in source code, runs them itself before it reads the field.
Value Interpreter::IndexValue(Value target, Value index, const Node* where) {
  switch (target.type) {
    case Type::kArray: {
      if (index.type == Type::kString)
        Fail(where, "attempted index an array with string " + Quote(index.s->View()) + ".");
      if (index.type != Type::kNumber) Fail(where, "array index must be number, got " + std::string(TypeName(index.type)) + ".");
      // The bounds are tested on the rounded-down index, before the test for whole numbers. In an
      // array of 3, index 3.5 reports a bounds error for 3, 1.5 reports that it was not an
      // integer, and -0.5 rounds to -1 and is out of bounds.
      double i = std::floor(index.n);
      if (i < 0 || i >= target.a->size)
        Fail(where, "array bounds error: " + StreamDouble(i) + " not within [0, " + std::to_string(target.a->size) + ")");
      if (index.n != i) Fail(where, "array index was not integer: " + StreamDouble(index.n));
      // Forces this one element; its neighbours stay as they are.
      return Force(target.a->elements[static_cast<std::size_t>(i)], where);
    }
    case Type::kObject:
      if (index.type != Type::kString) Fail(where, "object index must be string, got " + std::string(TypeName(index.type)) + ".");
      return Field(target.o, index.s->View(), where);
    case Type::kString: {
      if (index.type != Type::kNumber) Fail(where, "string index must be a number, got " + std::string(TypeName(index.type)) + ".");
      // Counted in codepoints, not bytes, as the walk below steps over whole characters.
      long sz = target.s->length;
      long i = ToInt64(index.n);
      if (i < 0 || i >= sz) Fail(where, "string bounds error: " + std::to_string(i) + " not within [0, " + std::to_string(sz) + ")");
      std::string_view s = target.s->View();
      if (target.s->Ascii()) {
        // One string per ASCII character: loops over a string's characters
        // are common (the standard library's format parses this way).
        unsigned char c = static_cast<unsigned char>(s[static_cast<std::size_t>(i)]);
        // Made on first use and then shared by every later index that hits the same character.
        if (!asciiChars_[c]) asciiChars_[c] = heap_.MakeString(s.substr(static_cast<std::size_t>(i), 1));
        return Value::String(asciiChars_[c]);
      }
      // Walks from the start, so the cost grows with the index. Bytes of the form 10xxxxxx
      // continue a character and are skipped. In "né!" (bytes 6E C3 A9 21) index 2 moves `pos`
      // from 0 to 1 and then past C3 and A9 to 3, which is the "!".
      std::size_t pos = 0;
      for (long k = 0; k < i; ++k) {
        ++pos;
        while (pos < s.size() && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80) ++pos;
      }
      std::size_t end = pos + 1;
      while (end < s.size() && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) ++end;
      return MakeString(s.substr(pos, end - pos));
    }
    default:
      Fail(where, "can only index objects, strings, and arrays, got " + std::string(TypeName(target.type)) + ".");
  }
}

// Evaluates the target first and lets its type decide what follows. For an object the assertions
// run before the index is evaluated, so a failing assertion is reported ahead of an error in the
// index.
Value Interpreter::EvalIndex(const syntax::Index* node, Env* env, SelfRef self) {
  Value target = Eval(node->target, env, self);
  if (target.type == Type::kObject) {
    // The library checks an object's assertions whenever it is indexed.
    CheckAsserts(target.o, node);
    Value index = Eval(node->index, env, self);
    if (index.type != Type::kString) Fail(node, "object index must be string, got " + std::string(TypeName(index.type)) + ".");
    // Asks for a frame, with `env` as its scope, so that a failure inside the field's body shows
    // where the field was read.
    return Field(target.o, index.s->View(), node, nullptr, true, env);
  }
  // As in the library, a target that cannot be indexed fails before the
  // index is evaluated.
  if (target.type != Type::kArray && target.type != Type::kString)
    Fail(node, "can only index objects, strings, and arrays, got " + std::string(TypeName(target.type)) + ".");
  // Evaluated after the target proved to be an array or a string. IndexValue then checks the index
  // against that type.
  Value index = Eval(node->index, env, self);
  return IndexValue(target, index, node);
}

}  // namespace quorvex::evaluator
