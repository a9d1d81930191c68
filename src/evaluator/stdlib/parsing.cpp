// Parsing: integers in base 10, 8 and 16 (digits added up in doubles, as
// the reference does), JSON (nlohmann's reader, its messages), YAML
// (libyaml, see yaml.hpp).
#include <nlohmann/json.hpp>

#include "evaluator/stdlib/call.hpp"
#include "evaluator/stdlib/natives.hpp"
#include "evaluator/stdlib/yaml.hpp"

namespace quorvex::evaluator::stdlib {

namespace {

using evaluator::Type;

// Anything that is not a hex digit gives 99, above all three bases used here, so the caller's one
// test `d >= base` refuses foreign characters and too large digits such as '8' in octal alike.
int DigitValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return 99;
}

// `empty` begins the message for input without digits. With `sign` a lone "-" counts as such
// input; without it the '-' stays among the digits and is refused as one.
Value ParseBase(Call& c, int base, const char* empty, bool sign) {
  Value v = c[0];
  if (v.type != Type::kString) c.Fail("Expected string, got " + TypeOf(v));
  std::string_view s = v.s->View();
  bool negative = sign && !s.empty() && s[0] == '-';
  std::string_view digits = negative ? s.substr(1) : s;
  if (digits.empty()) c.Fail(std::string(empty) + "\"" + std::string(s) + "\"");
  double n = 0;
  for (char ch : digits) {
    int d = DigitValue(ch);
    if (d >= base)
      c.Fail(std::string(digits) + " is not a base " + std::to_string(base) + " integer",
             {"function <func>", "thunk <running>", "function <aux>", "function <aux>", "function <anonymous>"});
    // "ff" in base 16 goes 15, then 15 * 16 + 15 = 255. Above 2^53 the sum rounds instead of
    // wrapping.
    n = n * base + d;
  }
  return Value::Number(negative ? -n : n);
}

// nlohmann's values as the evaluation's, nested as deep as the stack lets.
Value FromJson(const Call& c, const nlohmann::json& j) {
  // One native call per nesting level, so the depth is checked on entry, before the recursion
  // below.
  c.in.CheckNativeStack(c.where);
  switch (j.type()) {
    case nlohmann::json::value_t::boolean: return Value::Bool(j.get<bool>());
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    // All three number kinds end as doubles, so integers above 2^53 may lose their low digits.
    case nlohmann::json::value_t::number_float: return Value::Number(j.get<double>());
    case nlohmann::json::value_t::string: return c.String(j.get_ref<const std::string&>());
    case nlohmann::json::value_t::array: {
      Array* a = NewArray(c.heap(), j.size());
      std::uint32_t i = 0;
      for (const auto& e : j) a->elements[i++] = c.Ready(FromJson(c, e));
      return Value::Arr(a);
    }
    case nlohmann::json::value_t::object: {
      ObjectBuilder o(c);
      // The name handed over views a string made on the evaluation's heap, not `k`, because `j`
      // dies when the calling function returns.
      for (const auto& [k, v] : j.items()) o.Add(c.heap().MakeString(k)->View(), c.Ready(FromJson(c, v)));
      return o.Finish();
    }
    default: return Value::Null();
  }
}

}  // namespace

Value ParseInt(Call& c) { return ParseBase(c, 10, "Not an integer: ", true); }
Value ParseOctal(Call& c) { return ParseBase(c, 8, "Not an octal number: ", false); }
Value ParseHex(Call& c) { return ParseBase(c, 16, "Not hexadecimal: ", false); }

Value ParseJson(Call& c) {
  Value v = c[0];
  Expect(c, {v}, {Type::kString});
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(v.s->View());
  } catch (const nlohmann::json::exception& e) {
    c.Fail(e.what());
  }
  return FromJson(c, j);
}

Value ParseYaml(Call& c) {
  Value v = c[0];
  Expect(c, {v}, {Type::kString});
  // The qualified name reaches the reader in the enclosing namespace; plain ParseYaml would find
  // this function. Several documents arrive as one array, a stream with none as null.
  auto parsed = evaluator::ParseYaml(v.s->View());
  if (!parsed) c.Fail(parsed.error());
  return FromJson(c, *parsed);
}

}  // namespace quorvex::evaluator::stdlib
