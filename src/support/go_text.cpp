/*
 * Renders byte strings, durations and lists as message text. Quote walks its input one UTF-8
 * sequence at a time: DecodeRune tells valid sequences from stray bytes, and Printable then
 * chooses between copying a character and escaping it. FormatDuration picks a unit by magnitude
 * and leaves the digits to Decimal, which works in integers, so no floating-point rounding enters.
 * Nothing is kept between calls.
 */
#include "support/go_text.hpp"

#include <cstdint>

#include <fmt/format.h>

namespace quorvex::support {
namespace {

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 when invalid.
size_t DecodeRune(std::string_view s, size_t i, uint32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  // Includes the bounds check, so `at(k)` may be used only after `cont(k)` has held for the same
  // k.
  auto cont = [&](size_t k) {
    return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
  };
  auto at = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(s[i + k]) & 0x3F); };
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  // Lead bytes 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII
  // characters.
  if (b0 >= 0xC2 && b0 < 0xE0 && cont(1)) {
    cp = ((b0 & 0x1Fu) << 6) | at(1);
    return 2;
  }
  if (b0 >= 0xE0 && b0 < 0xF0 && cont(1) && cont(2)) {
    cp = ((b0 & 0x0Fu) << 12) | (at(1) << 6) | at(2);
    // Values below 0x800 have a shorter encoding, and surrogates are not valid in UTF-8: ED A0 80
    // decodes to 0xD800 and is refused here.
    if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return 3;
  }
  if (b0 >= 0xF0 && b0 < 0xF5 && cont(1) && cont(2) && cont(3)) {
    cp = ((b0 & 0x07u) << 18) | (at(1) << 12) | (at(2) << 6) | at(3);
    if (cp < 0x10000 || cp > 0x10FFFF) return 0;
    return 4;
  }
  return 0;
}

bool Printable(uint32_t cp) {
  if (cp < 0x20 || cp == 0x7F) return false;
  if (cp >= 0x80 && cp < 0xA0) return false;  // C1 controls
  if (cp == 0xAD) return false;               // soft hyphen
  if (cp >= 0x2028 && cp <= 0x2029) return false;
  if (cp == 0xFEFF) return false;
  if (cp >= 0xE000 && cp <= 0xF8FF) return false;  // private use
  // The mask ignores the plane, so this catches the last two code points of each one: 0xFFFE,
  // 0xFFFF, 0x1FFFE and so on.
  if ((cp & 0xFFFE) == 0xFFFE) return false;       // non-characters
  return true;
}

std::string TrimFraction(std::string s) {
  // Zeros at the end of a whole number carry value: "100" must not become "1".
  if (s.find('.') == std::string::npos) return s;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// `v` units of 10^-digits printed with the fraction's trailing zeros removed.
std::string Decimal(uint64_t v, int digits) {
  uint64_t scale = 1;
  for (int i = 0; i < digits; ++i) scale *= 10;
  // The remainder is padded with leading zeros to `digits` places, else 1050 with 3 digits would
  // read "1.50"; it gives "1.050", trimmed to "1.05".
  return TrimFraction(fmt::format("{}.{:0{}}", v / scale, v % scale, digits));
}

}  // namespace

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = 0;
    const size_t n = DecodeRune(s, i, cp);
    if (n == 0) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(s[i]));
      // Only the one bad byte is consumed, so a valid character right after a broken sequence is
      // still decoded as itself.
      ++i;
      continue;
    }
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (Printable(cp)) {
          out.append(s.substr(i, n));
        } else if (cp < 0x80) {
          out += fmt::format("\\x{:02x}", cp);
        } else if (cp < 0x10000) {
          out += fmt::format("\\u{:04x}", cp);
        } else {
          out += fmt::format("\\U{:08x}", cp);
        }
    }
    i += n;
  }
  out += '"';
  return out;
}

std::string FormatDuration(std::chrono::nanoseconds d) {
  int64_t ns = d.count();
  if (ns == 0) return "0s";
  std::string sign;
  uint64_t u;
  if (ns < 0) {
    sign = "-";
    // Negating the smallest int64 would overflow. Adding 1 first keeps the negation in range, and
    // the 1 is put back in unsigned arithmetic.
    u = static_cast<uint64_t>(-(ns + 1)) + 1;
  } else {
    u = static_cast<uint64_t>(ns);
  }
  if (u < 1000) return sign + fmt::format("{}ns", u);
  if (u < 1'000'000) return sign + Decimal(u, 3) + "µs";
  if (u < 1'000'000'000) return sign + Decimal(u, 6) + "ms";
  const uint64_t total_secs = u / 1'000'000'000;
  const uint64_t frac = u % 1'000'000'000;
  const uint64_t hours = total_secs / 3600;
  const uint64_t mins = (total_secs / 60) % 60;
  // Seconds within the minute and the fraction are joined as nanoseconds: 62.5 s leaves
  // 2'500'000'000, printed as "2.5s" after "1m".
  const std::string secs = Decimal((total_secs % 60) * 1'000'000'000 + frac, 9) + "s";
  if (hours > 0) return sign + fmt::format("{}h{}m", hours, mins) + secs;
  if (mins > 0) return sign + fmt::format("{}m", mins) + secs;
  return sign + secs;
}

std::string FormatList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ' ';
    out += items[i];
  }
  out += ']';
  return out;
}

}  // namespace quorvex::support
