// Mathematical utilities: the C library's functions on doubles with the
// language's checks (no NaN, no infinity), std.mod's number and string
// cases, and the booleans' xor and xnor.
#include <cmath>
#include <numbers>

#include "evaluator/stdlib/call.hpp"
#include "evaluator/stdlib/natives.hpp"

namespace quorvex::evaluator::stdlib {

namespace {

using evaluator::Type;

// The C function is a template argument, so each wrapper below compiles to its own copy of this
// one body.
template <double (*F)(double)>
Value Unary(Call& c) {
  Value x = c[0];
  Expect(c, {x}, {Type::kNumber});
  // F gets the number without any test of its domain: the square root of -1 gives NaN and the
  // logarithm of 0 minus infinity, and it is left to Checked to refuse them.
  return Checked(c, F(x.n));
}

// These wrappers give each function exactly one double(double) form. The names in std are
// overloaded, and the address of a library function may not portably be taken as a template
// argument.
double Floor_(double x) { return std::floor(x); }
double Ceil_(double x) { return std::ceil(x); }
double Sqrt_(double x) { return std::sqrt(x); }
double Sin_(double x) { return std::sin(x); }
double Cos_(double x) { return std::cos(x); }
double Tan_(double x) { return std::tan(x); }
double Asin_(double x) { return std::asin(x); }
double Acos_(double x) { return std::acos(x); }
double Atan_(double x) { return std::atan(x); }
double Log_(double x) { return std::log(x); }
double Log2_(double x) { return std::log2(x); }
double Log10_(double x) { return std::log10(x); }
double Exp_(double x) { return std::exp(x); }
// 180 degrees give pi; the multiplication comes first, then the division.
double Deg2Rad_(double x) { return x * std::numbers::pi / 180; }
double Rad2Deg_(double x) { return x * 180 / std::numbers::pi; }
// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
double Round_(double x) { return std::round(x); }

// The reference's functions written in Jsonnet check with their own words.
double Number(const Call& c, std::size_t i, const char* message) {
  Value v = c.Force(c.Arg(i), kParamTypeTest);
  // The type's name is appended to the message, so a caller's text has to end in "got " with its
  // space.
  if (v.type != Type::kNumber) c.Fail(message + TypeOf(v));
  return v.n;
}

// The integral part, as std.isEven and std.isOdd read a number.
Value Parity(Call& c, bool odd) {
  Value x = c[0];
  Expect(c, {x}, {Type::kNumber});
  // fmod keeps the sign of its first operand, so -3 gives -1, and the test is therefore for not
  // zero rather than for 1. The fraction is cut first: 3.7 counts as 3 and is odd.
  return Value::Bool((std::fmod(std::trunc(x.n), 2) != 0) == odd);
}

}  // namespace

Value Floor(Call& c) { return Unary<Floor_>(c); }
Value Ceil(Call& c) { return Unary<Ceil_>(c); }
Value Sqrt(Call& c) { return Unary<Sqrt_>(c); }
Value Sin(Call& c) { return Unary<Sin_>(c); }
Value Cos(Call& c) { return Unary<Cos_>(c); }
Value Tan(Call& c) { return Unary<Tan_>(c); }
Value Asin(Call& c) { return Unary<Asin_>(c); }
Value Acos(Call& c) { return Unary<Acos_>(c); }
Value Atan(Call& c) { return Unary<Atan_>(c); }
Value Log(Call& c) { return Unary<Log_>(c); }
Value Log2(Call& c) { return Unary<Log2_>(c); }
Value Log10(Call& c) { return Unary<Log10_>(c); }
Value Exp(Call& c) { return Unary<Exp_>(c); }
Value Deg2Rad(Call& c) { return Unary<Deg2Rad_>(c); }
Value Rad2Deg(Call& c) { return Unary<Rad2Deg_>(c); }
Value Round(Call& c) { return Unary<Round_>(c); }

Value Pow(Call& c) {
  Value x = c[0], n = c[1];
  Expect(c, {x, n}, {Type::kNumber, Type::kNumber});
  return Checked(c, std::pow(x.n, n.n));
}

Value Atan2(Call& c) {
  Value y = c[0], x = c[1];
  Expect(c, {y, x}, {Type::kNumber, Type::kNumber});
  return Checked(c, std::atan2(y.n, x.n));
}

Value Hypot(Call& c) {
  Value a = c[0], b = c[1];
  Expect(c, {a, b}, {Type::kNumber, Type::kNumber});
  return Checked(c, std::hypot(a.n, b.n));
}

Value Mantissa(Call& c) {
  Value x = c[0];
  Expect(c, {x}, {Type::kNumber});
  int exp;
  return Checked(c, std::frexp(x.n, &exp));
}

Value Exponent(Call& c) {
  Value x = c[0];
  Expect(c, {x}, {Type::kNumber});
  int exp;
  std::frexp(x.n, &exp);
  return Value::Number(exp);
}

Value Modulo(Call& c) {
  Value a = c[0], b = c[1];
  Expect(c, {a, b}, {Type::kNumber, Type::kNumber});
  // fmod by zero would give NaN, so the test has to come first for the error to name the division.
  if (b.n == 0) c.Fail("division by zero.");
  // The result takes the sign of the first operand: -7 and 3 give -1, not 2.
  return Checked(c, std::fmod(a.n, b.n));
}

Value Mod(Call& c) {
  Value a = c[0];
  if (a.type == Type::kNumber) {
    Value b = c[1];
    if (b.type == Type::kNumber) {
      if (b.n == 0) c.Fail("division by zero.");
      return Checked(c, std::fmod(a.n, b.n));
    }
  } else if (a.type == Type::kString) {
    // The second argument is handed on as a thunk, not yet read, because a string on the left
    // means formatting.
    return FormatValues(c, a.s, c.Arg(1));
  }
  // Reached for a number with something else on its right, and for any other left operand. The
  // second argument is read here just for its type.
  c.Fail("Operator % cannot be used on types " + TypeOf(a) + " and " + TypeOf(c[1]) + ".");
}

Value Abs(Call& c) {
  double n = Number(c, 0, "std.abs expected number, got ");
  // The inner test turns a zero of either sign into plain 0, since -n of 0 would be -0. So -3
  // gives 3 and -0 gives 0.
  return Value::Number(n > 0 ? n : -n == 0 ? 0 : -n);
}

Value Sign(Call& c) {
  double n = Number(c, 0, "std.sign expected number, got ");
  return Value::Number(n > 0 ? 1 : n < 0 ? -1 : 0);
}

Value Max(Call& c) {
  double a = Number(c, 0, "std.max first param expected number, got ");
  double b = Number(c, 1, "std.max second param expected number, got ");
  return Value::Number(a > b ? a : b);
}

Value Min(Call& c) {
  double a = Number(c, 0, "std.min first param expected number, got ");
  double b = Number(c, 1, "std.min second param expected number, got ");
  return Value::Number(a < b ? a : b);
}

Value Clamp(Call& c) {
  Value x = c[0], lo = c[1];
  // The comparison is the language's own, so the bounds are not limited to numbers by a check
  // here. The lower bound wins and hi is not even read then: 5 with bounds 10 and 1 gives 10.
  if (c.in.BinaryAt(syntax::BinaryOp::kLess, x, lo, nullptr, c.Place()).b) return lo;
  Value hi = c[2];
  if (c.in.BinaryAt(syntax::BinaryOp::kGreater, x, hi, nullptr, c.Place()).b) return hi;
  return x;
}

Value IsEven(Call& c) { return Parity(c, false); }
Value IsOdd(Call& c) { return Parity(c, true); }

Value IsInteger(Call& c) {
  Value x = c[0];
  Expect(c, {x}, {Type::kNumber});
  // A number equal to its floor has no fraction, so -2 passes and -2.5, whose floor is -3, does
  // not.
  return Value::Bool(std::floor(x.n) == x.n);
}

Value IsDecimal(Call& c) {
  Value x = c[0];
  Expect(c, {x}, {Type::kNumber});
  return Value::Bool(std::floor(x.n) != x.n);
}

Value Pi(Call&) { return Value::Number(std::numbers::pi); }

Value Xor(Call& c) {
  Value x = c[0], y = c[1];
  Expect(c, {x, y}, {Type::kBoolean, Type::kBoolean});
  return Value::Bool(x.b != y.b);
}

Value Xnor(Call& c) {
  Value x = c[0], y = c[1];
  Expect(c, {x, y}, {Type::kBoolean, Type::kBoolean});
  return Value::Bool(x.b == y.b);
}

}  // namespace quorvex::evaluator::stdlib
