// The native functions of the standard library: the ones the library's own
// machine provides under `std`, with its messages.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "evaluator/interpreter.hpp"
#include "evaluator/md5.hpp"
#include "evaluator/yaml.hpp"

namespace quorvex::evaluator {

namespace {

using In = Interpreter;

// Arrays count their elements in 32 bits.
constexpr long kMaxArray = 0xFFFFFFF0L;

// Compares the arguments with `types` by position, so `args` must hold at least that many values.
// On a mismatch the message lists both whole signatures, not just the wrong argument. Callers read
// members such as `n` or `s` right after this without another check, so they rely on Fail not
// returning.
void Validate(In& in, const Node* where, std::string_view name, Value* args, std::initializer_list<Type> types) {
  std::size_t i = 0;
  bool ok = true;
  for (Type t : types) ok = ok && args[i++].type == t;
  if (ok) return;
  std::string msg = "Builtin function " + std::string(name) + " expected (";
  const char* prefix = "";
  for (Type t : types) {
    msg += prefix;
    msg += TypeName(t);
    prefix = ", ";
  }
  msg += ") but got (";
  prefix = "";
  for (i = 0; i < types.size(); ++i) {
    msg += prefix;
    msg += TypeName(args[i].type);
    prefix = ", ";
  }
  msg += ")";
  in.Fail(where, msg);
}

// Turns a result that is not finite into an evaluation error: sqrt(-1) fails as "not a number",
// exp(1000) and log(0) as "overflow", the last because negative infinity counts too.
Value Checked(In& in, const Node* where, double v) {
  if (std::isnan(v)) in.Fail(where, "not a number");
  if (std::isinf(v)) in.Fail(where, "overflow");
  return Value::Number(v);
}

// Copies the thunk pointers, not their values, so elements that are still unevaluated stay so. The
// size is checked before it is narrowed to 32 bits; the error has no source position because no
// call node is passed in.
Value ArrayOf(In& in, TracedVector<Thunk*>&& elements) {
  if (elements.size() > static_cast<std::size_t>(kMaxArray)) in.Fail(nullptr, "array too long");
  Array* a = in.heap().Make<Array>();
  a->size = static_cast<std::uint32_t>(elements.size());
  a->elements = in.heap().MakeArray<Thunk*>(elements.size());
  std::copy(elements.begin(), elements.end(), a->elements);
  return Value::Arr(a);
}

// Codepoints of UTF-8 text, and back.
std::u32string Decode(std::string_view s) {
  std::u32string out;
  // The byte count is an upper bound, since each codepoint takes at least one byte.
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp;
    int n;
    // The lead byte's high bits give the sequence length and its low bits the first part of the
    // codepoint. For the bytes C3 A9, 0xC3 >> 5 is 6, so n is 2 and cp starts as 3; the next step
    // makes it (3 << 6) | 0x29 = 0xE9.
    if (c < 0x80) { cp = c; n = 1; }
    else if ((c >> 5) == 6) { cp = c & 0x1F; n = 2; }
    else if ((c >> 4) == 14) { cp = c & 0x0F; n = 3; }
    else { cp = c & 0x07; n = 4; }
    // The text is expected to be valid UTF-8; the bound on i + k only keeps a sequence cut off at
    // the end from being read past it.
    for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

// Appends the shortest UTF-8 form: 0x20AC lies below 0x10000 and becomes E2 82 AC. There is no
// range check here; Char refuses values from 0x110000 up before it calls this.
void Encode(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string Encode(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) Encode(c, out);
  return out;
}

// Defines a builtin of one number. `#NAME + 1` skips the leading B of the stringized name, so
// Bfloor reports itself as "floor". EXPR is expanded where `x` is in scope, and its result goes
// through Checked, which is what rejects arguments outside a function's domain, such as asin(2).
#define UNARY_MATH(NAME, EXPR)                                    \
  Value NAME(In& in, const Node* w, Value* a) {                   \
    Validate(in, w, #NAME + 1, a, {Type::kNumber});               \
    double x = a[0].n;                                            \
    return Checked(in, w, EXPR);                                  \
  }

UNARY_MATH(Bfloor, std::floor(x))
UNARY_MATH(Bceil, std::ceil(x))
UNARY_MATH(Bsqrt, std::sqrt(x))
UNARY_MATH(Bsin, std::sin(x))
UNARY_MATH(Bcos, std::cos(x))
UNARY_MATH(Btan, std::tan(x))
UNARY_MATH(Basin, std::asin(x))
UNARY_MATH(Bacos, std::acos(x))
UNARY_MATH(Batan, std::atan(x))
UNARY_MATH(Blog, std::log(x))
UNARY_MATH(Bexp, std::exp(x))

Value Pow(In& in, const Node* w, Value* a) {
  Validate(in, w, "pow", a, {Type::kNumber, Type::kNumber});
  // A negative base with a fractional exponent gives NaN and 0 to a negative power gives infinity;
  // Checked turns both into errors.
  return Checked(in, w, std::pow(a[0].n, a[1].n));
}

// frexp splits x into m * 2^exp with |m| in [0.5, 1), and this returns m: 8 gives 0.5, where
// Exponent gives 4. Zero gives 0 for both.
Value Mantissa(In& in, const Node* w, Value* a) {
  Validate(in, w, "mantissa", a, {Type::kNumber});
  int exp;
  double m = std::frexp(a[0].n, &exp);
  return Checked(in, w, m);
}

Value Exponent(In& in, const Node* w, Value* a) {
  Validate(in, w, "exponent", a, {Type::kNumber});
  int exp;
  std::frexp(a[0].n, &exp);
  return Checked(in, w, exp);
}

// The result takes the sign of the dividend, as fmod does: -7 modulo 3 is -1.
Value Modulo(In& in, const Node* w, Value* a) {
  Validate(in, w, "modulo", a, {Type::kNumber, Type::kNumber});
  // Tested first, since fmod by zero would give NaN and the less helpful "not a number" from
  // Checked.
  if (a[1].n == 0) in.Fail(w, "division by zero.");
  return Checked(in, w, std::fmod(a[0].n, a[1].n));
}

Value TypeOf(In& in, const Node*, Value* a) { return in.MakeString(TypeName(a[0].type)); }

// Builds the array lazily for functions written in Jsonnet: each element is a pending thunk over
// the function's body, evaluated when it is needed. A size of 0 gives an empty array.
Value MakeArrayB(In& in, const Node* w, Value* a) {
  Validate(in, w, "makeArray", a, {Type::kNumber, Type::kFunction});
  long sz = ToInt64(a[0].n);
  if (sz < 0) in.Fail(w, "makeArray requires size >= 0, got " + std::to_string(sz));
  // Both size checks come before the vector is allocated, so an absurd size fails with a message
  // instead of asking for the memory.
  if (sz > kMaxArray) in.Fail(w, "array too long");
  Function* f = a[1].f;
  // The loop below binds only params[0], so any other parameter count has to be refused here.
  if (f->Arity() != 1) in.Fail(w, "makeArray function must take 1 param, got: " + std::to_string(f->Arity()));
  TracedVector<Thunk*> elements(static_cast<std::size_t>(sz));
  for (long i = 0; i < sz; ++i) {
    Thunk* index = in.heap().Ready(Value::Number(static_cast<double>(i)));
    // This branch calls a builtin at once rather than deferring it through a body and environment,
    // so an error in it surfaces while the array is being made.
    if (f->builtin) {
      elements[i] = in.heap().Ready(in.Call(a[1], w, std::span<Thunk* const>(&index, 1)));
      continue;
    }
    // Each element needs an environment of its own: the thunks run later, and with a shared one
    // they would not each see their own index.
    Env* env = in.heap().MakeEnv(f->env, 1);
    env->bindings[0] = {f->node->params[0].name, index};
    elements[i] = in.heap().Pending(&kArrayElementName, f->node->body, env, f->selfRef);
  }
  return ArrayOf(in, std::move(elements));
}

// The predicate runs for every element right away, but it is handed the element's thunk, and that
// same thunk is kept. An element the predicate doesn't look at therefore stays unevaluated. The
// order of the input is preserved.
Value Filter(In& in, const Node* w, Value* a) {
  Validate(in, w, "filter", a, {Type::kFunction, Type::kArray});
  if (a[0].f->Arity() != 1) in.Fail(w, "filter function takes 1 parameter.");
  TracedVector<Thunk*> kept;
  for (std::uint32_t i = 0; i < a[1].a->size; ++i) {
    Thunk* e = a[1].a->elements[i];
    Value r = in.Call(a[0], w, std::span<Thunk* const>(&e, 1));
    if (r.type != Type::kBoolean) in.Fail(w, "filter function must return boolean, got: " + std::string(TypeName(r.type)));
    if (r.b) kept.push_back(e);
  }
  return ArrayOf(in, std::move(kept));
}

Value ObjectHasEx(In& in, const Node* w, Value* a) {
  Validate(in, w, "objectHasEx", a, {Type::kObject, Type::kString, Type::kBoolean});
  Object* o = a[0].o;
  std::string_view name = a[1].s->View();
  // A missing field is false whatever the third argument says; inc_hidden matters only for a field
  // that exists.
  if (!in.HasField(o, name, o->count)) return Value::Bool(false);
  return Value::Bool(a[2].b || in.FieldVisible(o, name));
}

// Objects count only their visible fields (the `false` is the flag ObjectFieldsEx fills from
// inc_hidden), and functions count their parameters. Null, booleans and numbers end in the error.
Value Length(In& in, const Node* w, Value* a) {
  switch (a[0].type) {
    case Type::kObject: return Value::Number(static_cast<double>(in.FieldNames(a[0].o, false).size()));
    case Type::kArray: return Value::Number(a[0].a->size);
    case Type::kString: return Value::Number(a[0].s->length);
    case Type::kFunction: return Value::Number(a[0].f->Arity());
    default: in.Fail(w, "length operates on strings, objects, and arrays, got " + std::string(TypeName(a[0].type)));
  }
}

Value ObjectFieldsEx(In& in, const Node* w, Value* a) {
  Validate(in, w, "objectFieldsEx", a, {Type::kObject, Type::kBoolean});
  TracedVector<Thunk*> names;
  // The names are known already, so each is wrapped in a ready thunk; the array keeps the order in
  // which FieldNames lists them.
  for (std::string_view n : in.FieldNames(a[0].o, a[1].b)) names.push_back(in.heap().Ready(Value::String(in.heap().WrapString(n))));
  return ArrayOf(in, std::move(names));
}

Value Codepoint(In& in, const Node* w, Value* a) {
  Validate(in, w, "codepoint", a, {Type::kString});
  // Guarantees that the decoded text has an element 0 to read. "A" gives 65, and Char is the
  // inverse.
  if (a[0].s->length != 1) in.Fail(w, "codepoint takes a string of length 1, got length " + std::to_string(a[0].s->length));
  return Value::Number(Decode(a[0].s->View())[0]);
}

Value Char(In& in, const Node* w, Value* a) {
  Validate(in, w, "char", a, {Type::kNumber});
  long l = ToInt64(a[0].n);
  // Both bounds are checked on the wide integer before it is narrowed to char32_t, where a
  // negative value would turn into a large positive one. The highest codepoint accepted is
  // 0x10FFFF.
  if (l < 0) in.Fail(w, "codepoints must be >= 0, got " + std::to_string(l));
  if (l >= 0x110000) in.Fail(w, "invalid unicode codepoint, got " + std::to_string(l));
  std::string s;
  Encode(static_cast<char32_t>(l), s);
  return in.MakeString(s);
}

Value ExtVarB(In& in, const Node* w, Value* a) {
  Validate(in, w, "extVar", a, {Type::kString});
  return in.ExtVar(w, a[0].s->View());
}

// Values of different types are simply unequal, so an array against a number is false, not an
// error. Two arrays, two objects or two functions fail. The cases have no break and rely on Fail
// not returning.
Value PrimitiveEquals(In& in, const Node* w, Value* a) {
  if (a[0].type != a[1].type) return Value::Bool(false);
  switch (a[0].type) {
    case Type::kArray:
    case Type::kObject:
      in.Fail(w, "primitiveEquals operates on primitive types, got " + std::string(TypeName(a[0].type)));
    case Type::kFunction: in.Fail(w, "cannot test equality of functions");
    default: return Value::Bool(in.Equals(a[0], a[1], w));
  }
}

Value Native(In& in, const Node* w, Value* a) {
  Validate(in, w, "native", a, {Type::kString});
  // Gives null for any name: nothing is looked up.
  return Value::Null();
}

Value Md5(In& in, const Node* w, Value* a) {
  Validate(in, w, "md5", a, {Type::kString});
  // The hash is taken over the string's stored bytes, not its codepoints.
  return in.MakeString(Md5Hex(a[0].s->View()));
}

Value Trace(In& in, const Node* w, Value* a) {
  // Only the first argument has a required type, so Validate, which wants a type for each one, is
  // not used.
  if (a[0].type != Type::kString)
    in.Fail(w, "Builtin function trace expected string as first parameter but got " + std::string(TypeName(a[0].type)));
  // Without a trace callback or a call node nothing is reported, and the second argument is still
  // returned. The test of `w` also guards the file and line lookups.
  if (in.options().trace && w)
    in.options().trace("TRACE: " + w->File()->file + ":" + std::to_string(w->range().begin.line) + " " +
                       std::string(a[0].s->View()));
  return a[1];
}

// Splits by codepoints, comparing only the first codepoint of the separator. "a,b,c" with a limit
// of 1 gives "a" and "b,c"; neighbouring separators give empty strings between them.
Value SplitLimit(In& in, const Node* w, Value* a) {
  Validate(in, w, "splitLimit", a, {Type::kString, Type::kString, Type::kNumber});
  std::u32string str = Decode(a[0].s->View());
  std::u32string c = Decode(a[1].s->View());
  long maxsplits = ToInt64(a[2].n);
  TracedVector<Thunk*> parts;
  std::size_t start = 0, test = 0;
  // -1 means no limit. Each split adds one part, so parts.size() is also the number of splits made
  // so far.
  while (test < str.size() && (maxsplits == -1 || static_cast<std::size_t>(maxsplits) > parts.size())) {
    // An empty separator matches nowhere, which leaves the whole string as the single part.
    if (!c.empty() && c[0] == str[test]) {
      parts.push_back(in.heap().Ready(in.MakeString(Encode(str.substr(start, test - start)))));
      start = test + 1;
      test = start;
    } else {
      ++test;
    }
  }
  // The remainder is added in every case, so n splits give n + 1 parts, and a string that ends in
  // a separator gets a last empty one.
  parts.push_back(in.heap().Ready(in.MakeString(Encode(str.substr(std::min(start, str.size()))))));
  return ArrayOf(in, std::move(parts));
}

Value Substr(In& in, const Node* w, Value* a) {
  Validate(in, w, "substr", a, {Type::kString, Type::kNumber, Type::kNumber});
  long from = ToInt64(a[1].n);
  long len = ToInt64(a[2].n);
  if (from < 0) in.Fail(w, "substr second parameter should be greater than zero, got " + std::to_string(from));
  if (len < 0) in.Fail(w, "substr third parameter should be greater than zero, got " + std::to_string(len));
  std::u32string s = Decode(a[0].s->View());
  // Must come before the clamp and the substr call: a start past the end would make the remaining
  // length negative, and std::u32string::substr throws for it.
  if (static_cast<std::size_t>(from) > s.size()) return in.MakeString("");
  // Compared by subtraction, so that from + len cannot overflow. For "hello" from 3 with length
  // 10, the length becomes 5 - 3 = 2 and the result is "lo".
  if (len > static_cast<long>(s.size()) - from) len = static_cast<long>(s.size()) - from;
  return in.MakeString(Encode(s.substr(from, len)));
}

Value Range(In& in, const Node* w, Value* a) {
  Validate(in, w, "range", a, {Type::kNumber, Type::kNumber});
  long from = ToInt64(a[0].n), to = ToInt64(a[1].n);
  // Both ends are included, so 1 to 3 has 3 elements. The count is computed in 128 bits because to
  // - from can overflow a long, and it is checked before any element is made. An end below the
  // start gives an empty array.
  if (to >= from && static_cast<__int128>(to) - from + 1 > kMaxArray)
    in.Fail(w, "array too long");
  TracedVector<Thunk*> out;
  for (long i = from; i <= to; ++i) out.push_back(in.heap().Ready(Value::Number(static_cast<double>(i))));
  return ArrayOf(in, std::move(out));
}

Value StrReplace(In& in, const Node* w, Value* a) {
  Validate(in, w, "strReplace", a, {Type::kString, Type::kString, Type::kString});
  std::string_view from = a[1].s->View(), to = a[2].s->View();
  // An empty pattern would match at `pos` again and again without moving it, and the loop would
  // not end.
  if (from.empty()) in.Fail(w, "'from' string must not be zero length.");
  std::string s(a[0].s->View());
  std::string out;
  std::size_t pos = 0;
  // Searches the original text from left to right and never rescans what it inserted: replacing
  // "aa" by "b" in "aaa" gives "ba". Searching bytes is enough, since in valid UTF-8 one
  // character's bytes cannot match inside another's.
  for (;;) {
    std::size_t i = s.find(from, pos);
    if (i == std::string::npos) break;
    out.append(s, pos, i - pos);
    out.append(to);
    pos = i + from.size();
  }
  out.append(s, pos, std::string::npos);
  return in.MakeString(out);
}

Value AsciiLower(In& in, const Node* w, Value* a) {
  Validate(in, w, "asciiLower", a, {Type::kString});
  std::string s(a[0].s->View());
  // Only A to Z change. The bytes of longer UTF-8 sequences are all 0x80 or above, so other
  // letters pass through intact.
  for (char& c : s) if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return in.MakeString(s);
}

Value AsciiUpper(In& in, const Node* w, Value* a) {
  Validate(in, w, "asciiUpper", a, {Type::kString});
  std::string s(a[0].s->View());
  for (char& c : s) if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return in.MakeString(s);
}

// The separator's type decides whether strings or arrays are joined. Null elements are skipped
// together with their separator: "," with ["a", null, "b"] gives "a,b".
Value Join(In& in, const Node* w, Value* a) {
  if (a[0].type != Type::kString && a[0].type != Type::kArray)
    in.Fail(w, "join first parameter should be string or array, got " + std::string(TypeName(a[0].type)));
  if (a[1].type != Type::kArray) in.Fail(w, "join second parameter should be array, got " + std::string(TypeName(a[1].type)));
  Array* arr = a[1].a;
  if (a[0].type == Type::kString) {
    std::string out;
    // A flag rather than a test of i > 0, because the leading elements may be null and must not
    // leave a separator at the front.
    bool first = true;
    for (std::uint32_t i = 0; i < arr->size; ++i) {
      Value e = in.Force(arr->elements[i], w);
      if (e.type == Type::kNull) continue;
      if (e.type != Type::kString) in.Fail(w, "expected string but arr[" + std::to_string(i) + "] was " + std::string(TypeName(e.type)));
      if (!first) out.append(a[0].s->View());
      first = false;
      out.append(e.s->View());
    }
    return in.MakeString(out);
  }
  TracedVector<Thunk*> out;
  bool first = true;
  for (std::uint32_t i = 0; i < arr->size; ++i) {
    // The outer elements are evaluated to learn their type; the elements inside them are copied as
    // thunks and stay lazy.
    Value e = in.Force(arr->elements[i], w);
    if (e.type == Type::kNull) continue;
    if (e.type != Type::kArray) in.Fail(w, "expected array but arr[" + std::to_string(i) + "] was " + std::string(TypeName(e.type)));
    // Each repetition inserts the same thunks of the separator, not copies of them.
    if (!first) out.insert(out.end(), a[0].a->elements, a[0].a->elements + a[0].a->size);
    first = false;
    out.insert(out.end(), e.a->elements, e.a->elements + e.a->size);
  }
  return ArrayOf(in, std::move(out));
}

// Converts a parsed tree for both ParseJson and ParseYamlB. Unlike an array from makeArray the
// result is complete at once: every element and field is a ready thunk.
Value FromJson(In& in, const nlohmann::json& j, const Node* w) {
  // The function recurses once per nesting level, so the stack is checked on each entry against
  // deeply nested input.
  in.CheckNativeStack(w);
  switch (j.type()) {
    case nlohmann::json::value_t::null: return Value::Null();
    case nlohmann::json::value_t::boolean: return Value::Bool(j.get<bool>());
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    // All numbers become doubles, so integers beyond 2^53 may lose their lowest digits.
    case nlohmann::json::value_t::number_float: return Value::Number(j.get<double>());
    case nlohmann::json::value_t::string: return in.MakeString(j.get_ref<const std::string&>());
    case nlohmann::json::value_t::array: {
      TracedVector<Thunk*> elements;
      for (const auto& e : j) elements.push_back(in.heap().Ready(FromJson(in, e, w)));
      return ArrayOf(in, std::move(elements));
    }
    case nlohmann::json::value_t::object: {
      // A parsed object is a single layer holding all its fields; the Object made below has that
      // one layer and a count of 1.
      Layer* l = in.heap().Make<Layer>();
      l->size = static_cast<std::uint32_t>(j.size());
      l->fields = in.heap().MakeArray<FieldDef>(j.size());
      std::uint32_t i = 0;
      for (const auto& [k, v] : j.items()) {
        // The name is a view, so it has to point into a string on the interpreter's heap: `j` is
        // gone once the builtin returns.
        l->fields[i].name = in.heap().MakeString(k)->View();
        l->fields[i].ready = in.heap().Ready(FromJson(in, v, w));
        ++i;
      }
      // Only layers of more than 8 fields get a map from name to position, so a lookup has to cope
      // with a layer that has none. The keys are the same views as the field names.
      if (l->size > 8) {
        l->index = in.heap().Make<std::pmr::unordered_map<std::string_view, std::uint32_t>>(in.heap().Resource());
        for (std::uint32_t k = 0; k < l->size; ++k) (*l->index)[l->fields[k].name] = k;
      }
      Object* o = in.heap().Make<Object>();
      o->count = 1;
      o->layers = in.heap().MakeArray<Layer*>(1);
      o->layers[0] = l;
      return Value::Obj(o);
    }
    // Reached only by nlohmann's binary and discarded values.
    default: return Value::Null();
  }
}

Value ParseJson(In& in, const Node* w, Value* a) {
  Validate(in, w, "parseJson", a, {Type::kString});
  try {
    // The parsed temporary lives until the whole expression ends, so the reference FromJson works
    // on stays valid. Only parse errors are caught; anything else thrown during the conversion
    // passes through.
    return FromJson(in, nlohmann::json::parse(a[0].s->View()), w);
  } catch (const nlohmann::json::parse_error& e) {
    in.Fail(w, e.what());
  }
}

Value ParseYamlB(In& in, const Node* w, Value* a) {
  Validate(in, w, "parseYaml", a, {Type::kString});
  auto parsed = ParseYaml(a[0].s->View());
  // The YAML parser reports failure through its return value, so no try block is needed as in
  // ParseJson.
  if (!parsed) in.Fail(w, parsed.error());
  return FromJson(in, *parsed, w);
}

Value EncodeUTF8(In& in, const Node* w, Value* a) {
  Validate(in, w, "encodeUTF8", a, {Type::kString});
  TracedVector<Thunk*> bytes;
  // The loop variable must be unsigned: as a signed char, bytes from 0x80 up would become negative
  // numbers. The bytes C3 A9 give 195 and 169.
  for (unsigned char c : a[0].s->View()) bytes.push_back(in.heap().Ready(Value::Number(c)));
  return ArrayOf(in, std::move(bytes));
}

Value DecodeUTF8(In& in, const Node* w, Value* a) {
  Validate(in, w, "decodeUTF8", a, {Type::kArray});
  std::string bytes;
  for (std::uint32_t i = 0; i < a[0].a->size; ++i) {
    Value b = in.Force(a[0].a->elements[i], w);
    if (b.type != Type::kNumber) in.Fail(w, "Element " + std::to_string(i) + " of the provided array was not a number");
    double d = b.n;
    // The range tests come first because converting a double that does not fit an int is
    // undefined; the last test rejects fractions such as 1.5.
    if (d < 0 || d > 255 || d != static_cast<int>(d))
      in.Fail(w, "Element " + std::to_string(i) + " of the provided array was not an integer in range [0,255]");
    bytes.push_back(static_cast<char>(static_cast<int>(d)));
  }
  // Invalid sequences become U+FFFD, as the library decodes them.
  std::string out;
  for (std::size_t i = 0; i < bytes.size();) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    // The lead byte gives the sequence length; 0 marks a byte that cannot start one, such as a
    // stray continuation byte.
    int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool ok = n > 0 && i + n <= bytes.size();
    // Every following byte must have the form 10xxxxxx; `ok` is false already if the sequence
    // would run past the end, so nothing is read there.
    for (int k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
    if (ok) {
      out.append(bytes, i, n);
      i += n;
    } else {
      Encode(0xFFFD, out);
      // Skips one byte only, so that a valid character after a broken lead byte survives: C3 41
      // gives U+FFFD and then "A".
      ++i;
    }
  }
  return in.MakeString(out);
}

}  // namespace

// Maps each name to its function and parameter names. The functions read their arguments by
// position, so the order of the parameter names must match the indexes into `a`, and there must be
// as many as the function reads. The table is built on the first call and lives until the program
// ends, so the reference may be kept.
const std::vector<BuiltinEntry>& Builtins() {
  static const std::vector<BuiltinEntry> entries = {
      {"makeArray", MakeArrayB, {"sz", "func"}},
      {"pow", Pow, {"x", "n"}},
      {"floor", Bfloor, {"x"}},
      {"ceil", Bceil, {"x"}},
      {"sqrt", Bsqrt, {"x"}},
      {"sin", Bsin, {"x"}},
      {"cos", Bcos, {"x"}},
      {"tan", Btan, {"x"}},
      {"asin", Basin, {"x"}},
      {"acos", Bacos, {"x"}},
      {"atan", Batan, {"x"}},
      {"type", TypeOf, {"x"}},
      {"filter", Filter, {"func", "arr"}},
      {"objectHasEx", ObjectHasEx, {"obj", "f", "inc_hidden"}},
      {"length", Length, {"x"}},
      {"objectFieldsEx", ObjectFieldsEx, {"obj", "inc_hidden"}},
      {"codepoint", Codepoint, {"str"}},
      {"char", Char, {"n"}},
      {"log", Blog, {"n"}},
      {"exp", Bexp, {"n"}},
      {"mantissa", Mantissa, {"n"}},
      {"exponent", Exponent, {"n"}},
      {"modulo", Modulo, {"a", "b"}},
      {"extVar", ExtVarB, {"x"}},
      {"primitiveEquals", PrimitiveEquals, {"a", "b"}},
      {"native", Native, {"name"}},
      {"md5", Md5, {"str"}},
      {"trace", Trace, {"str", "rest"}},
      {"splitLimit", SplitLimit, {"str", "c", "maxsplits"}},
      {"substr", Substr, {"str", "from", "len"}},
      {"range", Range, {"from", "to"}},
      {"strReplace", StrReplace, {"str", "from", "to"}},
      {"asciiLower", AsciiLower, {"str"}},
      {"asciiUpper", AsciiUpper, {"str"}},
      {"join", Join, {"sep", "arr"}},
      {"parseJson", ParseJson, {"str"}},
      {"parseYaml", ParseYamlB, {"str"}},
      {"encodeUTF8", EncodeUTF8, {"str"}},
      {"decodeUTF8", DecodeUTF8, {"arr"}},
  };
  return entries;
}

}  // namespace quorvex::evaluator
