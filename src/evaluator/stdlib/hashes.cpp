// Hashes and encodings: the digests (Nettle's MD5, SHA-1, SHA-256,
// SHA-512 and SHA3-512) of a string's UTF-8 bytes as lowercase hex, base64
// (Nettle's alphabet and encoder; the reference's reading of groups of four,
// whose bytes fail only when used), and UTF-8 to and from byte arrays.
#include <nettle/base64.h>
#include <nettle/md5.h>
#include <nettle/sha1.h>
#include <nettle/sha2.h>
#include <nettle/sha3.h>

#include <cmath>

#include "evaluator/stdlib/call.hpp"
#include "evaluator/stdlib/natives.hpp"

namespace quorvex::evaluator::stdlib {

namespace {

using evaluator::Type;

template <typename Context, void (*Init)(Context*), void (*Update)(Context*, std::size_t, const std::uint8_t*),
          void (*Digest)(Context*, std::size_t, std::uint8_t*), std::size_t Size>
Value Hash(Call& c) {
  Value v = c[0];
  Expect(c, {v}, {Type::kString});
  std::string_view s = v.s->View();
  Context ctx;
  Init(&ctx);
  Update(&ctx, s.size(), reinterpret_cast<const std::uint8_t*>(s.data()));
  std::uint8_t digest[Size];
  Digest(&ctx, Size, digest);
  static constexpr char kHex[] = "0123456789abcdef";
  char text[Size * 2];
  for (std::size_t i = 0; i < Size; ++i) {
    text[2 * i] = kHex[digest[i] >> 4];
    text[2 * i + 1] = kHex[digest[i] & 15];
  }
  return c.String(std::string_view(text, Size * 2));
}

const syntax::CompactString kElement = "array_element";

// A byte whose base64 character is not of the alphabet fails when used, as
// the reference's lookup of it does.
Value BadCharacter(Interpreter& in, const Thunk& t) {
  static const char* place = PlaceOf(*Find("base64DecodeBytes"));
  const Str* ch = static_cast<const Str*>(t.work.b);
  in.FailAt(syntax::LocationRange{place, {}, {}}, "field does not exist: " + std::string(ch->View()));
}

// The bytes of base64 text, in groups of four characters: "xy==" gives one
// byte, "xyz=" two, else three; a byte made of a character outside the
// alphabet is a thunk that fails.
const Array* DecodeBytes(const Call& c, const Str* text) {
  const std::u32string chars = Decode(text->View());
  if (chars.size() % 4 != 0) c.Fail("Not a base64 encoded string \"" + std::string(text->View()) + "\"");
  base64_decode_ctx ctx;
  base64_decode_init(&ctx);
  auto sextet = [&](char32_t ch) -> int { return ch < 128 ? ctx.table[ch] : -1; };
  ArrayBuilder out(c.heap());
  for (std::size_t i = 0; i < chars.size(); i += 4) {
    const char32_t* g = chars.data() + i;
    std::size_t bytes = g[2] == U'=' ? 1 : g[3] == U'=' ? 2 : 3;
    for (std::size_t k = 0; k < bytes; ++k) {
      int hi = sextet(g[k]), lo = sextet(g[k + 1]);
      if (hi < 0 || lo < 0) {
        std::string bad;
        Encode(hi < 0 ? g[k] : g[k + 1], bad);
        out.Push(c.heap().Deferred(&kElement, BadCharacter, nullptr, const_cast<Str*>(c.heap().MakeString(bad))));
        continue;
      }
      int byte = ((hi << (2 + 2 * k)) | (lo >> (4 - 2 * k))) & 0xFF;
      out.Push(c.Ready(Value::Number(byte)));
    }
  }
  Value v = out.Finish(c);
  return v.a;
}

// What the reference's decoding does with a value that is no string but has
// a length: none decodes to nothing; else it fails as its message or its
// indexing of the value does.
const Str* StringArgument(const Call& c, Value v) {
  if (v.type == Type::kString) return v.s;
  double n = LengthOf(c, v);
  if (n == 0) return c.heap().MakeString("");
  if (std::fmod(n, 4) != 0) {
    // Its message is made by `%` with the value as the values to format.
    if (v.type == Type::kObject) c.Fail("Mapping keys required.");
    if (v.type == Type::kArray && v.a->size > 1)
      c.Fail("Too many values to format: " + std::to_string(v.a->size) + ", expected 1");
    Value shown = v.type == Type::kArray ? c.Force(v.a->elements[0]) : v;
    c.Fail("Not a base64 encoded string \"" + std::string(c.in.ToString(shown, nullptr, c.Place())->View()) + "\"");
  }
  c.Fail(v.type == Type::kFunction ? "can only index objects, strings, and arrays, got function."
                                   : "object index must be string, got number.");
}

}  // namespace

Value Md5(Call& c) { return Hash<md5_ctx, md5_init, md5_update, md5_digest, MD5_DIGEST_SIZE>(c); }
Value Sha1(Call& c) { return Hash<sha1_ctx, sha1_init, sha1_update, sha1_digest, SHA1_DIGEST_SIZE>(c); }
Value Sha256(Call& c) { return Hash<sha256_ctx, sha256_init, sha256_update, sha256_digest, SHA256_DIGEST_SIZE>(c); }
Value Sha512(Call& c) { return Hash<sha512_ctx, sha512_init, sha512_update, sha512_digest, SHA512_DIGEST_SIZE>(c); }
Value Sha3(Call& c) { return Hash<sha3_512_ctx, sha3_512_init, sha3_512_update, sha3_512_digest, SHA3_512_DIGEST_SIZE>(c); }

Value Base64(Call& c) {
  Value input = c[0];
  std::string bytes;
  if (input.type == Type::kString) {
    // A string's codepoints are its bytes, each below 256.
    for (char32_t ch : Decode(input.s->View())) {
      if (ch >= 256) c.Fail("Can only base64 encode strings / arrays of single bytes.");
      bytes.push_back(static_cast<char>(ch));
    }
  } else {
    double n = LengthOf(c, input);
    if (input.type == Type::kArray) {
      for (std::uint32_t i = 0; i < input.a->size; ++i) {
        Value b = c.Force(input.a->elements[i]);
        if (b.type != Type::kNumber)
          c.Fail("binary operator < requires matching types, got " + TypeOf(b) + " and number.",
                 {"function <func>", "thunk <running>", "function <aux>", "function <aux>", "function <anonymous>",
                  "thunk <sanity>"});
        if (b.n >= 256) c.Fail("Can only base64 encode strings / arrays of single bytes.");
        bytes.push_back(static_cast<char>(ToInt64(b.n) & 0xFF));
      }
    } else if (n > 0) {
      c.Fail(input.type == Type::kObject ? "object index must be string, got number."
                                         : "can only index objects, strings, and arrays, got function.");
    }
  }
  std::string out(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
  base64_encode_raw(out.data(), bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  return c.String(out);
}

Value Base64DecodeBytes(Call& c) { return Value::Arr(const_cast<Array*>(DecodeBytes(c, StringArgument(c, c[0])))); }

Value Base64Decode(Call& c) {
  const Array* bytes = DecodeBytes(c, StringArgument(c, c[0]));
  // Each byte is the codepoint of one character.
  TextBuffer out(c.in);
  for (std::uint32_t i = 0; i < bytes->size; ++i) Encode(static_cast<char32_t>(c.Force(bytes->elements[i]).n), *out);
  return out.Finish(c);
}

Value EncodeUTF8(Call& c) {
  Value v = c[0];
  Expect(c, {v}, {Type::kString});
  std::string_view s = v.s->View();
  Array* a = NewArray(c.heap(), s.size());
  for (std::size_t i = 0; i < s.size(); ++i) a->elements[i] = c.Ready(Value::Number(static_cast<unsigned char>(s[i])));
  return Value::Arr(a);
}

Value DecodeUTF8(Call& c) {
  Value v = c[0];
  Expect(c, {v}, {Type::kArray});
  std::string bytes;
  for (std::uint32_t i = 0; i < v.a->size; ++i) {
    Value b = c.Force(v.a->elements[i]);
    if (b.type != Type::kNumber) c.Fail("Element " + std::to_string(i) + " of the provided array was not a number");
    if (b.n < 0 || b.n > 255 || b.n != std::floor(b.n))
      c.Fail("Element " + std::to_string(i) + " of the provided array was not an integer in range [0,255]");
    bytes.push_back(static_cast<char>(static_cast<int>(b.n)));
  }
  // A sequence its first byte announces, complete, reads as its codepoint
  // (written again as UTF-8, overlong ones and surrogates too, as the
  // reference reads them); past U+10FFFF it reads as U+FFFD; a byte that
  // starts no complete sequence reads as U+FFFD, and the next is read anew.
  TextBuffer out(c.in);
  for (std::size_t i = 0; i < bytes.size();) {
    unsigned char b0 = static_cast<unsigned char>(bytes[i]);
    std::size_t n = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 0;
    bool ok = n > 0 && i + n <= bytes.size();
    char32_t cp = n == 1 ? b0 : n == 2 ? b0 & 0x1F : n == 3 ? b0 & 0x0F : b0 & 0x07;
    for (std::size_t k = 1; ok && k < n; ++k) {
      unsigned char b = static_cast<unsigned char>(bytes[i + k]);
      ok = (b & 0xC0) == 0x80;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (!ok) {
      Encode(0xFFFD, *out);
      ++i;
      continue;
    }
    Encode(cp <= 0x10FFFF ? cp : 0xFFFD, *out);
    i += n;
  }
  return out.Finish(c);
}

}  // namespace quorvex::evaluator::stdlib
