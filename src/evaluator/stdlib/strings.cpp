// String manipulation: conversion, codepoints, substrings, prefixes,
// stripping, splitting, replacing, case, the escapes for other languages,
// std.resolvePath. Strings are UTF-8 counted in codepoints; offsets given
// and returned are codepoints.
#include <algorithm>

#include "evaluator/stdlib/call.hpp"
#include "evaluator/stdlib/natives.hpp"

namespace quorvex::evaluator::stdlib {

namespace {

using evaluator::Type;

// `message` is a prefix that the name of the actual type completes. The result is the argument's
// own string, not a copy.
const Str* StringArg(const Call& c, std::size_t i, const std::string& message) {
  Value v = c[i];
  if (v.type != Type::kString) c.Fail(message + TypeOf(v));
  return v.s;
}

// std.toString's string of a value, failing at this function's place.
const Str* AsString(const Call& c, Value v) {
  // A string is passed through as it is, without quotes around it.
  if (v.type == Type::kString) return v.s;
  return c.in.ToString(v, nullptr, c.Place(), "a");
}

// The codepoint index of each byte offset, counted as the scan goes.
class CodepointCounter {
 public:
  explicit CodepointCounter(std::string_view s) : s_(s) {}
  // Offsets must not decrease from one call to the next: the position only moves forward, so a
  // smaller offset would get the count of the largest one so far. In return a whole scan reads the
  // string once.
  std::size_t At(std::size_t byte) {
    // Bytes of the form 10xxxxxx continue a codepoint and are not counted. In "éa" (bytes C3 A9
    // 61) offset 2 gives 1.
    for (; pos_ < byte; ++pos_) count_ += (static_cast<unsigned char>(s_[pos_]) & 0xC0) != 0x80;
    return count_;
  }

 private:
  // Only a view, so the string must outlive the counter.
  std::string_view s_;
  std::size_t pos_ = 0, count_ = 0;
};

Value StringValue(const Call& c, std::string_view bytes) { return c.String(bytes); }

// The parts of `str` split at `sep` (not empty), at most `max` splits (-1
// or below: all), from the left or from the right.
Value SplitParts(const Call& c, const Str* str, const Str* sep, double maxSplits, bool fromRight) {
  std::string_view s = str->View(), p = sep->View();
  const std::int64_t max = ToInt64(maxSplits);
  ArrayBuilder parts(c.heap());
  std::vector<std::pair<std::size_t, std::size_t>> pieces;  // byte ranges
  // std.split refuses an empty separator beforehand, but the two limited splits do not; for them
  // the whole string comes back as the only part.
  if (p.empty()) {
    pieces.emplace_back(0, s.size());
  } else if (!fromRight) {
    std::size_t start = 0;
    for (;;) {
      // Each piece stored so far stands for one split. "a,b,c" with a limit of 1 stores "a",
      // stops, and the rest "b,c" becomes the last part; a limit of 0 leaves the string whole.
      if (max >= 0 && pieces.size() >= static_cast<std::size_t>(max)) break;
      std::size_t at = s.find(p, start);
      if (at == std::string_view::npos) break;
      pieces.emplace_back(start, at);
      start = at + p.size();
    }
    // The rest is added even when empty, so "a," splits into "a" and "".
    pieces.emplace_back(start, s.size());
  } else {
    std::size_t end = s.size();
    std::size_t splits = 0;
    std::vector<std::pair<std::size_t, std::size_t>> reversed;
    for (;;) {
      if (max >= 0 && splits >= static_cast<std::size_t>(max)) break;
      // Without this test the unsigned `end - p.size()` below would wrap around and search the
      // whole string again.
      if (end < p.size()) break;
      // The start position makes a match finish at or before `end`, so it can't overlap a
      // separator already used. "a,b,c" with a limit of 1 matches at 3, giving "a,b" and "c". The
      // direction shows with overlaps: "aaa" split at "aa" is "a", "" from here, but "", "a" from
      // the left.
      std::size_t at = s.rfind(p, end - p.size());
      if (at == std::string_view::npos) break;
      reversed.emplace_back(at + p.size(), end);
      end = at;
      ++splits;
    }
    reversed.emplace_back(0, end);
    // The parts were found last to first; this restores the order of the text.
    pieces.assign(reversed.rbegin(), reversed.rend());
  }
  for (auto [b, e] : pieces) parts.Push(c.Ready(StringValue(c, s.substr(b, e - b))));
  return parts.Finish(c);
}

// The prefix or suffix test of std.startsWith and std.endsWith, with the
// reference's checks: both have a length, then both are strings.
Value Affix(Call& c, bool suffix) {
  Value a = c[0];
  // The first argument is measured before the second is read, so when both are unsuitable the
  // first one's error is reported.
  double la = LengthOf(c, a);
  Value b = c[1];
  double lb = LengthOf(c, b);
  // Lengths are compared before types, so a short array against a longer string is false rather
  // than an error.
  if (la < lb) return Value::Bool(false);
  if (a.type != Type::kString)
    c.Fail("Builtin function substr expected (string, number, number) but got (" + TypeOf(a) + ", number, number)",
           {"thunk <a>", "function <anonymous>"});
  if (b.type != Type::kString) return Value::Bool(false);
  std::string_view x = a.s->View(), y = b.s->View();
  return Value::Bool(suffix ? x.ends_with(y) : x.starts_with(y));
}

// Whether one codepoint of a string is one of `chars` (std.member's test:
// a substring of a string, an element == of an array).
bool StripSet(const Call& c, Value chars, std::string_view ch) {
  // `ch` is one whole codepoint, so for UTF-8 the byte search can't match in the middle of another
  // character.
  if (chars.type == Type::kString) return chars.s->View().find(ch) != std::string_view::npos;
  return MemberOf(c, chars, c.String(ch));
}

// What is left of a string (or an array) after stripping the members of
// `chars` from the left and/or the right: the reference strips from the
// right first.
Value Strip(Call& c, bool left, bool right) {
  Value str = c[0];
  double length = LengthOf(c, str);
  // Returned before the second argument is read, so unsuitable `chars` go unnoticed for an empty
  // string or array.
  if (length == 0) return str;
  if (str.type == Type::kArray) {
    Value chars = c[1];
    // std.member reads its array (or string) before the element it looks for.
    if (chars.type != Type::kArray && chars.type != Type::kString)
      c.Fail("std.member first argument must be an array or a string", {"function <anonymous>"});
    std::uint32_t begin = 0, end = str.a->size;
    // Forces an element only when the stripping reaches it; those between the two stopping points
    // stay as they were.
    auto member = [&](std::uint32_t i) { return MemberOf(c, chars, c.Force(str.a->elements[i])); };
    if (right)
      while (end > begin && member(end - 1)) --end;
    if (left)
      while (begin < end && member(begin)) ++begin;
    // The kept elements go to a new array and `str` is unchanged: [1, 2, 1] without [1] leaves
    // begin 1 and end 2, so [2].
    Array* a = NewArray(c.heap(), end - begin);
    std::copy(str.a->elements + begin, str.a->elements + end, a->elements);
    return Value::Arr(a);
  }
  // LengthOf above has refused values without a length, so what passes this test and the next is a
  // string, as `str.s` below requires.
  if (str.type == Type::kObject) c.Fail("object index must be string, got number.");
  if (str.type == Type::kFunction) c.Fail("can only index objects, strings, and arrays, got function.");
  std::string_view s = str.s->View();
  Value chars = c[1];
  std::size_t begin = 0, end = s.size();
  if (right) {
    while (end > begin) {
      // Steps back from the last byte to the first byte of its codepoint. In "aé" (three bytes)
      // `start` goes from 2 to 1, so both bytes of "é" are tested and removed together.
      std::size_t start = end - 1;
      while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
      if (!StripSet(c, chars, s.substr(start, end - start))) break;
      end = start;
    }
  }
  if (left) {
    while (begin < end) {
      // The same walk forwards: `n` ends just past the codepoint that starts at `begin`, and never
      // beyond the `end` left by the right side.
      std::size_t n = begin + 1;
      while (n < end && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) ++n;
      if (!StripSet(c, chars, s.substr(begin, n - begin))) break;
      begin = n;
    }
  }
  if (begin == 0 && end == s.size()) return str;
  return c.String(s.substr(begin, end - begin));
}

// `escape` answers an empty view for a character to keep, so it can't be used to delete one.
// Working byte by byte is enough because the escaped characters are ASCII, and those bytes don't
// occur inside longer UTF-8 sequences.
Value Escape(Call& c, std::string_view (*escape)(char), bool quote) {
  const Str* s = AsString(c, c[0]);
  TextBuffer out(c.in);
  if (quote) out->push_back('\'');
  for (char ch : s->View()) {
    std::string_view e = escape(ch);
    if (e.empty()) out->push_back(ch);
    else out->append(e);
  }
  if (quote) out->push_back('\'');
  return out.Finish(c);
}

// A single quote can't stand inside single quotes in a shell, so this closes the quotes, adds the
// quote in double quotes and opens them again: it's becomes 'it'"'"'s'.
std::string_view BashEscape(char ch) { return ch == '\'' ? std::string_view("'\"'\"'") : std::string_view(); }
std::string_view DollarEscape(char ch) { return ch == '$' ? std::string_view("$$") : std::string_view(); }
std::string_view XmlEscape(char ch) {
  switch (ch) {
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '&': return "&amp;";
    case '"': return "&quot;";
    case '\'': return "&apos;";
    default: return {};
  }
}

// ASCII only: a no-break space, for example, is not trimmed.
bool AsciiSpace(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r'; }

Value ChangeCase(Call& c, bool upper) {
  Value v = c[0];
  Expect(c, {v}, {Type::kString});
  std::string_view s = v.s->View();
  // Only ASCII letters change; the bytes of "é" fall outside both ranges and stay.
  auto needs = [upper](char ch) { return upper ? ch >= 'a' && ch <= 'z' : ch >= 'A' && ch <= 'Z'; };
  if (std::none_of(s.begin(), s.end(), needs)) return v;
  TextBuffer out(c.in);
  // Changing case keeps the byte length, so the copy can be edited in place.
  out->assign(s);
  for (char& ch : *out)
    if (needs(ch)) ch = static_cast<char>(ch + (upper ? 'A' - 'a' : 'a' - 'A'));
  return out.Finish(c);
}

}  // namespace

Value ToString(Call& c) { return Value::String(AsString(c, c.Force(c.Arg(0), kTypeTest))); }

Value Codepoint(Call& c) {
  Value v = c[0];
  Expect(c, {v}, {Type::kString});
  // Length is in codepoints, so "é" passes although it has two bytes, and "" fails with length 0.
  if (v.s->length != 1) c.Fail("codepoint takes a string of length 1, got length " + std::to_string(v.s->length));
  return Value::Number(Decode(v.s->View())[0]);
}

Value Char(Call& c) {
  Value v = c[0];
  Expect(c, {v}, {Type::kNumber});
  std::int64_t n = ToInt64(v.n);
  if (n < 0) c.Fail("codepoints must be >= 0, got " + std::to_string(n));
  // The last Unicode codepoint is 0x10FFFF.
  if (n >= 0x110000) c.Fail("invalid unicode codepoint, got " + std::to_string(n));
  std::string s;
  Encode(static_cast<char32_t>(n), s);
  return c.String(s);
}

Value Substr(Call& c) {
  Value str = c[0], from = c[1], len = c[2];
  Expect(c, {str, from, len}, {Type::kString, Type::kNumber, Type::kNumber});
  std::int64_t f = ToInt64(from.n), l = ToInt64(len.n);
  if (f < 0) c.Fail("substr second parameter should be greater than zero, got " + std::to_string(f));
  if (l < 0) c.Fail("substr third parameter should be greater than zero, got " + std::to_string(l));
  std::size_t size = str.s->length;
  // A start at or past the end gives "" rather than an error. The cast relies on the check above
  // that `f` is not negative.
  if (static_cast<std::uint64_t>(f) >= size || l == 0) return c.String("");
  // Comparing `l` with what remains avoids adding f + l, which could overflow for a huge length.
  // With size 5 and f = 2, l = 10 exceeds 3 and ends at 5, while l = 2 ends at 4.
  std::size_t end = static_cast<std::uint64_t>(l) > size - f ? size : f + l;
  // Up to here positions are codepoints; the view below needs bytes.
  std::size_t b = OffsetOf(str.s, f), e = OffsetOf(str.s, end);
  if (b == 0 && e == str.s->size) return str;
  return c.String(str.s->View().substr(b, e - b));
}

Value FindSubstr(Call& c) {
  const Str* pat = StringArg(c, 0, "findSubstr first parameter should be a string, got ");
  const Str* str = StringArg(c, 1, "findSubstr second parameter should be a string, got ");
  ArrayBuilder out(c.heap());
  std::string_view p = pat->View(), s = str->View();
  // An empty pattern would match everywhere; it gives an empty array instead.
  if (!p.empty()) {
    CodepointCounter at(s);
    // Searching on from `i + 1`, not from past the match, finds overlapping matches: "aa" in "aaa"
    // gives 0 and 1. The offsets only grow, as the counter requires.
    for (std::size_t i = s.find(p); i != std::string_view::npos; i = s.find(p, i + 1)) {
      out.Push(c.Ready(Value::Number(static_cast<double>(at.At(i)))));
      // The next match starts at a later codepoint.
      while (i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) ++i;
    }
  }
  return out.Finish(c);
}

Value StartsWith(Call& c) { return Affix(c, false); }
Value EndsWith(Call& c) { return Affix(c, true); }
Value StripChars(Call& c) { return Strip(c, true, true); }
Value LstripChars(Call& c) { return Strip(c, true, false); }
Value RstripChars(Call& c) { return Strip(c, false, true); }

Value Split(Call& c) {
  const Str* str = StringArg(c, 0, "std.split first parameter should be a string, got ");
  const Str* sep = StringArg(c, 1, "std.split second parameter should be a string, got ");
  if (sep->size == 0) c.Fail("std.split second parameter should not be empty");
  return SplitParts(c, str, sep, -1, false);
}

// Unlike std.split this accepts an empty separator, which gives the whole string as one part.
Value SplitLimit(Call& c) {
  Value str = c[0], sep = c[1], max = c[2];
  Expect(c, {str, sep, max}, {Type::kString, Type::kString, Type::kNumber});
  return SplitParts(c, str.s, sep.s, max.n, false);
}

Value SplitLimitR(Call& c) {
  Value str = c[0], sep = c[1], max = c[2];
  Expect(c, {str, sep, max}, {Type::kString, Type::kString, Type::kNumber});
  return SplitParts(c, str.s, sep.s, max.n, true);
}

Value StrReplace(Call& c) {
  Value str = c[0], from = c[1], to = c[2];
  Expect(c, {str, from, to}, {Type::kString, Type::kString, Type::kString});
  std::string_view s = str.s->View(), f = from.s->View(), t = to.s->View();
  // An empty `from` would be found at `pos` again and again without moving it, and the loop below
  // would not end.
  if (f.empty()) c.Fail("'from' string must not be zero length.");
  std::size_t at = s.find(f);
  if (at == std::string_view::npos) return str;
  TextBuffer out(c.in);
  std::size_t pos = 0;
  // The search resumes behind the match in the source, so inserted text is not searched again.
  // Replacing "aa" by "b" in "aaa" matches at 0, continues at 2 and gives "ba".
  for (; at != std::string_view::npos; at = s.find(f, pos)) {
    out->append(s, pos, at - pos);
    out->append(t);
    pos = at + f.size();
  }
  out->append(s, pos);
  return out.Finish(c);
}

Value IsEmpty(Call& c) {
  Value v = c[0];
  Expect(c, {v}, {Type::kString});
  return Value::Bool(v.s->size == 0);
}

Value Trim(Call& c) {
  Value v = c[0];
  Expect(c, {v}, {Type::kString});
  std::string_view s = v.s->View();
  // For a string of spaces alone the first loop takes `b` up to `e`, the second has nothing left
  // to do, and the result is "".
  std::size_t b = 0, e = s.size();
  while (b < e && AsciiSpace(s[b])) ++b;
  while (e > b && AsciiSpace(s[e - 1])) --e;
  if (b == 0 && e == s.size()) return v;
  return c.String(s.substr(b, e - b));
}

Value EqualsIgnoreCase(Call& c) {
  Value a = c[0], b = c[1];
  Expect(c, {a, b}, {Type::kString, Type::kString});
  std::string_view x = a.s->View(), y = b.s->View();
  auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; };
  // The sizes must be compared first, since std::equal reads as many bytes of `y` as `x` has.
  // Lowering ASCII letters doesn't change sizes.
  return Value::Bool(x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(),
                                                        [&](char p, char q) { return lower(p) == lower(q); }));
}

Value AsciiUpper(Call& c) { return ChangeCase(c, true); }
Value AsciiLower(Call& c) { return ChangeCase(c, false); }

Value StringChars(Call& c) {
  Value v = c[0];
  if (v.type == Type::kArray) {
    Array* a = NewArray(c.heap(), v.a->size);
    // An array is accepted as well and comes back as a new array of the same elements, which are
    // not forced.
    std::copy(v.a->elements, v.a->elements + v.a->size, a->elements);
    return Value::Arr(a);
  }
  if (v.type != Type::kString) {
    // Called for its failure, not its result: a value without a length stops here, so only objects
    // and functions reach the choice of message below.
    LengthOf(c, v);
    c.Fail(v.type == Type::kObject ? "object index must be string, got number."
                                   : "can only index objects, strings, and arrays, got function.");
  }
  std::string_view s = v.s->View();
  // Sized in codepoints, while `at` and `n` move in bytes: "éa" gets two elements, from bytes 0 to
  // 2 and 2 to 3.
  Array* a = NewArray(c.heap(), v.s->length);
  std::size_t at = 0;
  for (std::uint32_t i = 0; i < a->size; ++i) {
    std::size_t n = at + 1;
    while (n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) ++n;
    a->elements[i] = c.Ready(c.in.CharString(s.substr(at, n - at)));
    at = n;
  }
  return Value::Arr(a);
}

Value EscapeStringBash(Call& c) { return Escape(c, BashEscape, true); }
Value EscapeStringDollars(Call& c) { return Escape(c, DollarEscape, false); }
Value EscapeStringXml(Call& c) { return Escape(c, XmlEscape, false); }

Value EscapeStringJson(Call& c) {
  const Str* s = AsString(c, c[0]);
  TextBuffer out(c.in);
  EscapeJsonString(s->View(), *out);
  return out.Finish(c);
}

// The same escapes as for JSON serve for Python.
Value EscapeStringPython(Call& c) { return EscapeStringJson(c); }

Value ResolvePath(Call& c) {
  Value f = c[0];
  if (f.type != Type::kString)
    c.Fail("std.split first parameter should be a string, got " + TypeOf(f), {"function <anonymous>", "thunk <arr>", "", "", ""});
  Value r = c[1];
  // The directory's parts joined by "/" with `r` as the last part.
  std::string_view path = f.s->View();
  std::size_t slash = path.rfind('/');
  // Null stands for no last part, which leaves the directory without its slash: "a/b/c" gives
  // "a/b", and a path without a slash gives "".
  if (r.type == Type::kNull) return c.String(slash == std::string_view::npos ? "" : path.substr(0, slash));
  // The number of slashes is the index of the last part: 2 for "a/b/c".
  if (r.type != Type::kString)
    c.Fail("expected string but arr[" + std::to_string(std::count(path.begin(), path.end(), '/')) + "] was " + TypeOf(r));
  if (slash == std::string_view::npos) return r;
  TextBuffer out(c.in);
  // The slash is kept, so "a/b.txt" with "c" gives "a/c". `r` is appended as it stands, even when
  // it begins with a slash itself.
  out->assign(path.substr(0, slash + 1));
  out->append(r.s->View());
  return out.Finish(c);
}

}  // namespace quorvex::evaluator::stdlib
