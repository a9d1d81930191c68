// std.format and the `%` operator on strings: Python's conversion codes
// (`%[(key)][flags][width][.precision][hlL]type`, types d i u o x X e E f F
// g G c s %), with the reference's own arithmetic for numbers: digits come
// from repeated division of doubles, and fixed notation rounds half up from
// the number scaled by a power of ten. A format is parsed once and kept
// while the evaluation uses it.
#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "evaluator/stdlib/call.hpp"
#include "evaluator/stdlib/natives.hpp"

namespace quorvex::evaluator::stdlib {

namespace {

using evaluator::Type;

// Text and key are kept as byte offsets into the format, not as pointers, so that the codes can
// lie in heap memory the collector does not scan.
struct Code {
  std::uint32_t textBegin = 0, textEnd = 0;  // literal text before the code
  std::uint32_t keyBegin = 0, keyEnd = 0;
  // Needed beside the offsets because `%()s` has a key that is empty, which is not the same as
  // having none.
  bool key = false;
  bool alt = false, zero = false, left = false, blank = false, plus = false;
  // -1: none; -2: `*`, taken from the values.
  std::int64_t width = -1, precision = -1;
  char type = 0;  // none: the text after the last code
};

// The frames the reference's failures show, innermost first (names only).
using Names = std::vector<std::string_view>;

// Frames run innermost first, so appending always adds frames further out.
void Append(Names& to, std::initializer_list<std::string_view> names) { to.insert(to.end(), names); }

// Below the code's conversion: its padding, then the walk over the codes.
void Below(Names& chain, const Code& code, bool object) {
  if (code.left) Append(chain, {"thunk <s>", "thunk <str>", "function <pad_right>", "thunk <s_padded>", "thunk <v>"});
  else
    Append(chain, {"thunk <s>", "thunk <str>", "", "thunk <w>", "thunk <w>", "function <aux>", "function <padding>",
                   "function <pad_left>", "thunk <s_padded>", "thunk <v>"});
  if (object) Append(chain, {"function <format_codes_obj>", "function <format_codes_obj>"});
  else Append(chain, {"function <format_codes_arr>", "function <format_codes_arr>"});
}

// Above the conversion when a value is taken: its own thunks, and the test
// of its type (std.toString's for %s).
void Taking(Names& chain, const Code& code) {
  if (code.type == 's') Append(chain, {"thunk <val>", "thunk <val>", "thunk <a>", "", "thunk <a>", "function <anonymous>",
                                       "function <anonymous>"});
  else Append(chain, {"thunk <val>", "thunk <val>", "", "thunk <a>", "function <anonymous>"});
}

// Serves a single run. Run forces the values and settles `object_` first, then obtains the codes,
// then walks them, calling Star, Take and Convert for each. `object_` must be set before parsing
// because FailParse picks its frames by it.
class Formatter {
 public:
  Formatter(const Call& c, const Str* format, bool fromMod) : c_(c), format_(format), fromMod_(fromMod) {}

  Value Run(Thunk* vals);

 private:
  [[noreturn]] void Fail(std::string message, Names chain) const {
    chain.push_back("function <anonymous>");  // std.format's own
    // Called by `%` (std.mod), the frame of std.format is one more.
    if (!fromMod_) chain.pop_back();
    c_.Fail(std::move(message), chain);
  }
  // The codes of the format, parsed the first time it is used and kept.
  std::span<const Code> Codes();
  void Parse();
  [[noreturn]] void FailParse(std::string message, bool conversion) const {
    Names chain;
    if (conversion) Append(chain, {"function <parse_conv_type>", "thunk <ctype>", "object <r>", "thunk <i>"});
    else Append(chain, {"function <parse_code>", "thunk <r>", "thunk <i>"});
    Append(chain, {"function <parse_codes>", "function <parse_codes>", "thunk <codes>", "thunk <codes>", "",
                   object_ ? "function <format_codes_obj>" : "function <format_codes_arr>"});
    Fail(std::move(message), chain);
  }
  // A value for the code: the next one, or the object's field.
  Value Take(const Code& code, std::size_t& next);
  Value Force(Thunk* t, const Code& code);
  double Star(const Code& code, std::size_t& next, bool width);
  void Convert(const Code& code, Value v, std::size_t index, std::string& out);
  void Numeric(const Code& code, double v, std::int64_t width, std::string& out);

  const Call& c_;
  const Str* format_;
  bool fromMod_;
  bool object_ = false;
  // Set for an array or a lone value, while `fields_` is set for an object; the other one stays
  // null. For a lone value it points at a local of Run, so it must not be used after Run returns.
  const Array* values_ = nullptr;
  Object* fields_ = nullptr;
  // Scratch for Parse; it stays empty when the kept codes already belong to this format.
  std::vector<Code> parsed_;
};

std::span<const Code> Formatter::Codes() {
  Interpreter::KeptParse& kept = c_.in.KeptParseOf(format_);
  // The match is on the Str's address, not its text, so an equal format held in another Str is
  // parsed again.
  if (kept.key != format_) {
    // A malformed format throws here, before `kept` is assigned, so the slot never receives a
    // half-parsed format.
    Parse();
    // Codes hold no pointers: bytes the collector need not scan.
    auto* codes = reinterpret_cast<Code*>(c_.heap().AllocateBytes(sizeof(Code) * parsed_.size()));
    std::copy(parsed_.begin(), parsed_.end(), codes);
    kept = {format_, codes, static_cast<std::uint32_t>(parsed_.size())};
  }
  return {static_cast<const Code*>(kept.value), kept.size};
}

// Splits the format into codes, each carrying the literal text before it, and a last entry without
// a type for the text after them. "a%5d!" gives text [0,1) with width 5 and type d, then text
// [4,5). The last entry is added even for an empty format, so the list is never empty.
void Formatter::Parse() {
  std::string_view f = format_->View();
  std::size_t i = 0, textBegin = 0;
  while (i < f.size()) {
    // Scanning bytes is enough, since no byte of a multibyte UTF-8 sequence equals '%'.
    if (f[i] != '%') {
      ++i;
      continue;
    }
    Code code;
    code.textBegin = static_cast<std::uint32_t>(textBegin);
    code.textEnd = static_cast<std::uint32_t>(i);
    ++i;
    // Must run before each read of f[i] that could lie past the end. `conversion` only chooses the
    // frames shown: those of the type's parser or those of the parts before it.
    auto end = [&](bool conversion = false) {
      if (i >= f.size()) FailParse("Truncated format code.", conversion);
    };
    end();
    if (f[i] == '(') {
      // The key ends at the first ')', so a key cannot contain one; other characters, '%'
      // included, are taken as they are.
      std::size_t close = f.find(')', i + 1);
      if (close == std::string_view::npos) FailParse("Truncated format code.", false);
      code.key = true;
      code.keyBegin = static_cast<std::uint32_t>(i + 1);
      code.keyEnd = static_cast<std::uint32_t>(close);
      i = close + 1;
      end();
    }
    // Flags may come in any order and repeat. A leading 0 is consumed here, so a width starts at
    // the next digit: "%05d" gives `zero` and width 5.
    for (;; ++i) {
      end();
      char ch = f[i];
      if (ch == '#') code.alt = true;
      else if (ch == '0') code.zero = true;
      else if (ch == '-') code.left = true;
      else if (ch == ' ') code.blank = true;
      else if (ch == '+') code.plus = true;
      else break;
    }
    // Leaves `into` unchanged when there is neither a digit nor '*', so the caller's preset
    // stands: -1 for a missing width, 0 for a point with no digits after it.
    auto number = [&](std::int64_t& into) {
      if (f[i] == '*') {
        into = -2;
        ++i;
        return;
      }
      if (f[i] < '0' || f[i] > '9') return;
      std::int64_t n = 0;
      while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
        // The cap keeps a long run of digits from overflowing 64 bits. 2^40 is still above
        // kMaxLength, so a capped width is still refused as too long.
        n = std::min<std::int64_t>(n * 10 + (f[i] - '0'), std::int64_t{1} << 40);
        ++i;
      }
      into = n;
    };
    number(code.width);
    end();
    if (f[i] == '.') {
      ++i;
      end();
      code.precision = 0;
      number(code.precision);
      end();
    }
    // One length letter is accepted and dropped, so "%ld" means "%d", while the second l of "%lld"
    // is read as the type and fails.
    if (f[i] == 'h' || f[i] == 'l' || f[i] == 'L') {
      ++i;
      end(true);
    }
    char t = f[i];
    switch (t) {
      case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': case 'e': case 'E': case 'f': case 'F':
      case 'g': case 'G': case 'c': case 's': case '%':
        code.type = t;
        break;
      default: {
        std::string s;
        // Four bytes hold the longest UTF-8 sequence, so the message shows the whole character,
        // not just its first byte.
        Encode(Decode(f.substr(i, 4))[0], s);
        FailParse("Unrecognised conversion type: " + s, true);
      }
    }
    ++i;
    parsed_.push_back(code);
    textBegin = i;
  }
  Code last;
  last.textBegin = static_cast<std::uint32_t>(textBegin);
  last.textEnd = static_cast<std::uint32_t>(f.size());
  parsed_.push_back(last);
}

// The quick attempt pushes no extra frames, so values that succeed do not pay for building the
// chain; only a failure leads to the second, framed attempt.
Value Formatter::Force(Thunk* t, const Code& code) {
  if (t->state == Thunk::State::kDone) return t->value;
  // Without frames first; a failure runs again under the reference's.
  std::size_t depth = c_.in.Depth();
  try {
    return c_.in.Force(t, nullptr, c_.Place());
  } catch (const RuntimeError&) {
    // Frames left by the failed attempt must go before the chain is pushed, or they would appear
    // in the trace too.
    c_.in.PopTo(depth);
  }
  Names chain;
  Taking(chain, code);
  chain.push_back("function <format_code>");
  Below(chain, code, object_);
  chain.push_back("function <anonymous>");
  if (!fromMod_) chain.pop_back();
  c_.PushChain(chain);
  Value v = c_.in.Force(t, nullptr, c_.Place());
  c_.in.PopTo(depth);
  return v;
}

// For an array, hands out the value at `next` and advances it, ignoring any key in the code. For
// an object, looks the key up and leaves `next` alone, so one field can serve several codes.
Value Formatter::Take(const Code& code, std::size_t& next) {
  if (object_) {
    if (!code.key) {
      Names chain{"thunk <f>", "thunk <f>", "", "function <anonymous>"};
      Taking(chain, code);
      chain.push_back("function <format_code>");
      Below(chain, code, true);
      Fail("Mapping keys required.", chain);
    }
    std::string_view key = format_->View().substr(code.keyBegin, code.keyEnd - code.keyBegin);
    // Tested before the lookup so that a missing field fails with its own message and frames,
    // before the object's asserts are run.
    if (!c_.in.HasField(fields_, key, fields_->count)) {
      Names chain;
      Taking(chain, code);
      chain.push_back("function <format_code>");
      Below(chain, code, true);
      Fail("No such field: " + std::string(key), chain);
    }
    std::size_t depth = c_.in.Depth();
    try {
      c_.in.CheckAsserts(fields_, nullptr, c_.Place());
      return c_.in.Field(fields_, key, nullptr, c_.Place());
    } catch (const RuntimeError&) {
      c_.in.PopTo(depth);
    }
    Names chain{"object <obj>"};
    Taking(chain, code);
    chain.push_back("function <format_code>");
    Below(chain, code, true);
    chain.push_back("function <anonymous>");
    if (!fromMod_) chain.pop_back();
    c_.PushChain(chain);
    c_.in.CheckAsserts(fields_, nullptr, c_.Place());
    Value v = c_.in.Field(fields_, key, nullptr, c_.Place(), false);
    c_.in.PopTo(depth);
    return v;
  }
  // `next` also counts values used up by '*', so "%*d" needs two. With one value, "%d %d" fails at
  // the second code with "1, expected more than 1".
  if (next >= values_->size) {
    Names chain;
    Taking(chain, code);
    chain.push_back("function <format_code>");
    Below(chain, code, false);
    Fail("Not enough values to format: " + std::to_string(values_->size) + ", expected more than " +
             std::to_string(values_->size),
         chain);
  }
  return Force(values_->elements[next++], code);
}

// A '*' takes its number from the same sequence, ahead of the value it applies to: "%*d" with [5,
// 42] reads 5 as the width and then formats 42 as "   42". Objects have no such sequence, so they
// are refused.
double Formatter::Star(const Code& code, std::size_t& next, bool width) {
  if (object_) {
    Names chain;
    if (width) Append(chain, {"thunk <fw>", "thunk <w>", "thunk <w>", "thunk <w>", "function <aux>", "function <padding>",
                              "function <pad_left>", "thunk <s_padded>", "thunk <v>"});
    else Append(chain, {"thunk <prec>"});
    Append(chain, {"function <format_codes_obj>", "function <format_codes_obj>"});
    Fail(width ? "Cannot use * field width with object." : "Cannot use * precision with object.", chain);
  }
  Value v = Take(code, next);
  if (v.type != Type::kNumber) {
    if (width) {
      Names chain{"thunk <w>", "thunk <w>", "function <aux>", "function <padding>", "function <pad_left>",
                  "thunk <s_padded>", "thunk <v>", "function <format_codes_arr>", "function <format_codes_arr>"};
      Fail("binary operator - requires matching types, got " + TypeOf(v) + " and number.", chain);
    }
    // A precision that is not a number fails under other frames and with another message than a
    // width, because the two are used in different places of the traced code.
    Names chain{"function <anonymous>", "thunk <zp2>"};
    chain.push_back("function <format_code>");
    Below(chain, code, false);
    Fail("std.max second param expected number, got " + TypeOf(v), chain);
  }
  return v.n;
}

// The reference's digits of a non-negative number's integral part: each
// digit the remainder of a division of doubles, the rest the floor of the
// quotient.
void Digits(double n, int base, bool upper, std::string& out) {
  static constexpr char kLower[] = "0123456789abcdef";
  static constexpr char kUpper[] = "0123456789ABCDEF";
  const char* digits = upper ? kUpper : kLower;
  n = std::floor(n);
  // An infinite value would stay infinite under division and the loop below would never end.
  if (!std::isfinite(n)) n = 0;  // callers pass finite numbers
  // `out` may already hold text, so only what is added from here on is reversed.
  std::size_t start = out.size();
  // Digits come out lowest first: 42 in base 8 gives 2, then 5 from the final push, reversed to
  // "52". That push is outside the loop, so 0 still yields "0".
  while (n >= base) {
    out.push_back(digits[static_cast<int>(std::fmod(n, base))]);
    n = std::floor(n / base);
  }
  out.push_back(digits[static_cast<int>(n)]);
  std::reverse(out.begin() + static_cast<std::ptrdiff_t>(start), out.end());
}

// `from` is where the digits start, so a sign or prefix before it stays in front: "-7" with `from`
// 1 and width 3 becomes "-007". A width that is negative or already reached changes nothing.
void ZeroPad(std::string& s, std::size_t from, std::int64_t width) {
  std::int64_t have = static_cast<std::int64_t>(s.size() - from);
  if (width > have) s.insert(from, static_cast<std::size_t>(width - have), '0');
}

// Fixed notation of n >= 0 with `prec` decimals, its integral digits zero
// padded so that the whole is `zp` long; false when the number scaled by
// 10^prec overflows (the reference's arithmetic fails there).
bool Fixed(double n, std::int64_t prec, bool alt, std::int64_t zp, std::string& out) {
  // The number is rounded as one scaled integer and then split. 3.14159 with 2 decimals is scaled
  // to 314, giving whole 3 and fraction 14, so "3.14".
  double scale = std::pow(10.0, static_cast<double>(prec));
  double scaled = std::floor(n * scale + 0.5);
  // Returns before anything is written, so on false `out` is as the caller left it.
  if (!std::isfinite(scale) || !std::isfinite(scaled)) return false;
  double whole = std::floor(scaled / scale);
  double frac = std::fmod(scaled, scale);
  std::size_t start = out.size();
  Digits(whole, 10, false, out);
  std::string fraction;
  if (prec > 0) {
    fraction.push_back('.');
    std::size_t digits = fraction.size();
    if (std::isfinite(frac)) Digits(frac, 10, false, fraction);
    // Restores the leading zeros of the fraction: 1.05 with 2 decimals leaves a remainder of 5,
    // which must print as "05".
    ZeroPad(fraction, digits, prec);
  } else if (alt) {
    fraction.push_back('.');
  }
  // `zp` covers the point and decimals too, so their length is taken off before padding the
  // integral digits; a negative remainder means no padding.
  ZeroPad(out, start, zp - static_cast<std::int64_t>(fraction.size()));
  out += fraction;
  return true;
}

bool Scientific(double n, std::int64_t prec, bool alt, bool upper, std::int64_t zp, std::string& out) {
  double exponent = 0, mantissa = 0;
  // Zero has no logarithm, so exponent and mantissa stay 0 and it prints like "0.00e+00".
  if (n != 0) {
    exponent = std::floor(std::log(n) / std::log(10.0));
    double power = std::pow(10.0, exponent);
    // Below the doubles' least power of ten, scaled up first.
    mantissa = power != 0 ? n / power : n * 1e16 / std::pow(10.0, exponent + 16);
  }
  std::string suffix(1, upper ? 'E' : 'e');
  suffix.push_back(exponent < 0 ? '-' : '+');
  std::size_t digits = suffix.size();
  Digits(std::fabs(exponent), 10, false, suffix);
  // The exponent has at least two digits. 1234.5 with 2 decimals has exponent 3 and mantissa
  // 1.2345, giving "1.23e+03".
  ZeroPad(suffix, digits, 2);
  // The suffix is built first because its length has to be subtracted from the zero padding of the
  // mantissa.
  if (!Fixed(mantissa, prec, alt, zp - static_cast<std::int64_t>(suffix.size()), out)) return false;
  out += suffix;
  return true;
}

// Trailing zeros of a fraction, then its point, as %g drops them.
void StripZeros(std::string& s, std::size_t from, std::size_t to) {
  std::string_view part(s.data() + from, to - from);
  // Without a point the zeros belong to the integer, and stripping them would turn 100 into 1.
  if (part.find('.') == std::string_view::npos) return;
  std::size_t end = to;
  while (end > from && s[end - 1] == '0') --end;
  if (end > from && s[end - 1] == '.') --end;
  // Only the range up to `to` is cut, so an exponent after it survives: "1.50e+03" becomes
  // "1.5e+03", and "2.000" becomes "2".
  s.erase(end, to - end);
}

// Writes the sign, any prefix, zero padding and digits. Padding with blanks is left to Convert,
// which knows the length of the result.
void Formatter::Numeric(const Code& code, double v, std::int64_t width, std::string& out) {
  // The '-' flag cancels zero padding, since zeros added on the right would change the number.
  const std::int64_t zp = code.zero && !code.left ? width : 0;
  auto sign = [&](bool negative) {
    // A minus comes before the flags, and '+' wins over the blank when both are given.
    if (negative) out.push_back('-');
    else if (code.plus) out.push_back('+');
    else if (code.blank) out.push_back(' ');
  };
  const std::size_t start = out.size();
  const std::int64_t prec = code.precision;
  switch (code.type) {
    case 'd': case 'i': case 'u': case 'o': {
      double n = std::floor(std::fabs(v));
      // These types drop the fraction toward zero, and testing `n` as well keeps -0.5 from
      // printing as "-0".
      sign(v < 0 && n > 0);
      std::int64_t signWidth = static_cast<std::int64_t>(out.size() - start);
      std::size_t digits = out.size();
      Digits(n, code.type == 'o' ? 8 : 10, false, out);
      // The larger of precision and zero padding wins; a missing precision is -1 and so never
      // does. "%05d" of -42 pads the digits to 4 after the sign: "-0042".
      ZeroPad(out, digits, std::max<std::int64_t>(prec, zp - signWidth));
      // The octal mark is a single leading 0, added only if the digits do not start with one
      // already.
      if (code.type == 'o' && code.alt && out[digits] != '0') out.insert(digits, 1, '0');
      return;
    }
    case 'x': case 'X': {
      // Hexadecimal floors the signed value, so -3.5 becomes -4 here, while %d drops the fraction
      // and gives -3.
      double n = std::floor(v);
      sign(n < 0);
      std::int64_t signWidth = static_cast<std::int64_t>(out.size() - start);
      // The prefix goes in before `digits` is taken, so zeros land after it: "%#06x" of 255 pads
      // to 4 digits and gives "0x00ff".
      if (code.alt) out += code.type == 'X' ? "0X" : "0x";
      std::size_t digits = out.size();
      Digits(std::fabs(n), 16, code.type == 'X', out);
      ZeroPad(out, digits, std::max<std::int64_t>(prec, zp - signWidth - (code.alt ? 2 : 0)));
      return;
    }
    default: break;
  }
  double n = std::fabs(v);
  // The sign follows the value before rounding, so -0.001 with one decimal prints "-0.0".
  sign(v < 0);
  const std::int64_t rest = zp - static_cast<std::int64_t>(out.size() - start);
  const std::int64_t p = prec < 0 ? 6 : prec;
  // Ends in Fail and does not return, so the calls below need no handling after them.
  auto overflow = [&] {
    Names chain{"thunk <denominator>", "function <format_code>"};
    Below(chain, code, object_);
    Fail("overflow", chain);
  };
  switch (code.type) {
    case 'f': case 'F':
      if (!Fixed(n, p, code.alt, rest, out)) overflow();
      return;
    case 'e': case 'E':
      if (!Scientific(n, p, code.alt, code.type == 'E', rest, out)) overflow();
      return;
    default: break;
  }
  // %g and %G; the reference finds the exponent by a logarithm, which 0
  // does not have.
  if (n == 0) {
    Names chain{"", "thunk <exponent>", "function <format_code>"};
    Below(chain, code, object_);
    Fail("overflow", chain);
  }
  // A precision of 0 counts as 1, as in Python.
  const std::int64_t g = prec == 0 ? 1 : p;
  const double exponent = std::floor(std::log(n) / std::log(10.0));
  const std::size_t body = out.size();
  // With the default of 6 digits, 123456 (exponent 5) stays in fixed notation and 1234567
  // (exponent 6) turns to scientific.
  if (exponent < -4 || exponent >= static_cast<double>(g)) {
    // One digit stands before the point, so g - 1 decimals make g significant digits.
    if (!Scientific(n, g - 1, code.alt, code.type == 'G', rest, out)) overflow();
    if (!code.alt) StripZeros(out, body, out.find(code.type == 'G' ? 'E' : 'e', body));
    return;
  }
  // Digits before the point, at least one for numbers below 1. 12.5 with 6 digits has 2 before and
  // so 4 decimals, "12.5000", which the stripping cuts to "12.5". As the exponent is below g here,
  // the decimals cannot go negative.
  const double before = std::max(1.0, exponent + 1);
  if (!Fixed(n, g - static_cast<std::int64_t>(before), code.alt, rest, out)) overflow();
  if (!code.alt) StripZeros(out, body, out.size());
}

// Appends the converted value to `out`, then pads it to the width. Everything before `start`
// belongs to earlier codes and must stay untouched.
void Formatter::Convert(const Code& code, Value v, std::size_t index, std::string& out) {
  std::int64_t width = code.width < 0 ? 0 : code.width;
  const std::size_t start = out.size();
  std::size_t length;  // in codepoints
  switch (code.type) {
    case 's': {
      std::string_view text;
      const Str* s = nullptr;
      if (v.type == Type::kString) {
        s = v.s;
      } else if (v.type == Type::kNumber) {
        out += UnparseNumber(v.n);
        length = out.size() - start;
        break;
      } else {
        // Without frames first; a failure runs again under the reference's.
        std::size_t depth = c_.in.Depth();
        try {
          c_.in.AppendJson(v, out, nullptr, c_.Place());
        } catch (const RuntimeError&) {
          c_.in.PopTo(depth);
          // Removes what the failed attempt had already written, since the second attempt appends
          // from the beginning again.
          out.resize(start);
          Names chain{"function <anonymous>", "function <format_code>"};
          Below(chain, code, object_);
          chain.push_back("function <anonymous>");
          if (!fromMod_) chain.pop_back();
          c_.PushChain(chain);
          c_.in.AppendJson(v, out, nullptr, c_.Place(), "a");
          c_.in.PopTo(depth);
        }
        // Strings inside the JSON may hold multibyte characters, so the length is counted, not
        // taken from the size in bytes.
        length = CountCodepoints(std::string_view(out).substr(start));
        break;
      }
      text = s->View();
      out.append(text);
      length = s->length;
      break;
    }
    case 'c': {
      auto fail = [&](std::string message) {
        Names chain{"function <format_code>"};
        Below(chain, code, object_);
        Fail(std::move(message), chain);
      };
      if (v.type == Type::kNumber) {
        std::int64_t n = ToInt64(v.n);
        if (n < 0) fail("codepoints must be >= 0, got " + std::to_string(n));
        // 0x10FFFF is the last Unicode codepoint, so 0x110000 is the first value refused.
        if (n >= 0x110000) fail("invalid unicode codepoint, got " + std::to_string(n));
        Encode(static_cast<char32_t>(n), out);
      } else if (v.type == Type::kString) {
        // The length counts codepoints, so one multibyte character passes as a single one.
        if (v.s->length != 1) fail("%c expected 1-sized string got: " + std::to_string(v.s->length));
        out.append(v.s->View());
      } else {
        fail("%c expected number / string, got: " + TypeOf(v));
      }
      length = 1;
      break;
    }
    default: {
      if (v.type != Type::kNumber) {
        Names chain{"function <format_code>"};
        Below(chain, code, object_);
        std::string at = object_ ? std::string(format_->View().substr(code.keyBegin, code.keyEnd - code.keyBegin))
                                 : std::to_string(index);
        // Names the key for an object, or the value's index in the array. Values used by '*' count
        // in that index: "%*d" with [5, "x"] reports position 1.
        Fail("Format required number at " + at + ", got " + TypeOf(v), chain);
      }
      Numeric(code, v.n, width, out);
      length = out.size() - start;
    }
  }
  // The width counts codepoints, so "%3s" of a two-byte character gets two blanks, not one.
  if (static_cast<std::int64_t>(length) < width) {
    std::size_t pad = static_cast<std::size_t>(width - static_cast<std::int64_t>(length));
    // Checked before the blanks are added, so a huge width fails without a huge allocation.
    if (pad > kMaxLength) c_.Fail("string too long");
    if (code.left) out.append(pad, ' ');
    else out.insert(start, pad, ' ');
  }
}

// Forces the values as a whole, sorts them into an array or an object, then walks the codes,
// appending literal text and converted values to one buffer. The elements themselves are forced
// one at a time, when their code is reached.
Value Formatter::Run(Thunk* vals) {
  // The codes are read before any value.
  Value v;
  std::size_t depth = c_.in.Depth();
  if (vals->state == Thunk::State::kDone) {
    v = vals->value;
  } else {
    // std.isArray(vals) reads it first; through `%` the thunk is std.mod's.
    Names chain{"thunk <v>", "", "thunk <a>", "function <anonymous>", "function <anonymous>"};
    if (fromMod_) {
      chain.insert(chain.begin(), "thunk <vals>");
      chain.push_back("function <anonymous>");
    }
    c_.PushChain(chain);
    v = c_.in.Force(vals, nullptr, c_.Place());
    c_.in.PopTo(depth);
  }
  Array single{};
  Thunk* one = nullptr;
  if (v.type == Type::kArray) {
    values_ = v.a;
  } else if (v.type == Type::kObject) {
    object_ = true;
    fields_ = v.o;
  } else {
    // A value that is neither array nor object acts as an array of one, so "%d" % 5 equals "%d" %
    // [5]. `one` and `single` are locals that `values_` points to, and so must live as long as the
    // loop.
    one = c_.Ready(v);
    single.elements = &one;
    single.size = 1;
    values_ = &single;
  }
  std::span<const Code> codes = Codes();
  std::string_view f = format_->View();
  TextBuffer out(c_.in);
  std::size_t next = 0;
  for (const Code& code : codes) {
    out->append(f.substr(code.textBegin, code.textEnd - code.textBegin));
    if (!code.type) break;
    // Handled before Star and Take, so "%%" uses up no value and needs no key, even with an
    // object.
    if (code.type == '%') {
      std::int64_t width = code.width < 0 ? 0 : code.width;
      if (width > 1) {
        if (static_cast<std::size_t>(width) > kMaxLength) c_.Fail("string too long");
        if (!code.left) out->append(static_cast<std::size_t>(width - 1), ' ');
        out->push_back('%');
        if (code.left) out->append(static_cast<std::size_t>(width - 1), ' ');
      } else {
        out->push_back('%');
      }
      continue;
    }
    // The codes are kept for later uses of the same format, so widths and precisions taken from
    // the values go into a copy.
    Code resolved = code;
    if (code.width == -2) {
      double w = Star(code, next, true);
      // Limited before the cast, because converting a double beyond the 64-bit range is undefined.
      // 1e12 is still above kMaxLength, so such a width fails as too long.
      resolved.width = w < 0 ? 0 : static_cast<std::int64_t>(std::min(w, 1e12));
    }
    // The order of these steps fixes the order of the values: width, precision, then the value
    // itself. "%*.*f" with [8, 2, 3.14159] gives "    3.14".
    if (code.precision == -2) {
      double p = Star(code, next, false);
      resolved.precision = p < 0 ? 0 : static_cast<std::int64_t>(std::min(p, 1e12));
    }
    std::size_t index = next;
    Value value = Take(resolved, next);
    Convert(resolved, value, index, *out);
    if (out->size() > kMaxLength) c_.Fail("string too long");
  }
  // Each element of an array must have been used, but an object may have fields no code names.
  if (!object_ && next < values_->size)
    Fail("Too many values to format: " + std::to_string(values_->size) + ", expected " + std::to_string(next),
         Names{"function <format_codes_arr>", "function <format_codes_arr>"});
  return out.Finish(c_);
}

}  // namespace

// Shared by std.format and `%`. The entry's name tells them apart, and the difference affects only
// the frames of a failure.
Value FormatValues(const Call& c, const Str* format, Thunk* vals) {
  Formatter f(c, format, c.entry.name == "mod");
  return f.Run(vals);
}

// Only the format string is forced here. The values are passed on as a thunk so that Run can force
// them under the right frames.
Value Format(Call& c) {
  Value str = c[0];
  if (str.type != Type::kString)
    c.Fail("length operates on strings, objects, and arrays, got " + TypeOf(str),
           {"function <parse_codes>", "thunk <codes>", "thunk <codes>", "", "function <format_codes_arr>"});
  return FormatValues(c, str.s, c.Arg(1));
}

}  // namespace quorvex::evaluator::stdlib
