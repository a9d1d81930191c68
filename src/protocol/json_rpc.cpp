#include "protocol/json_rpc.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "protocol/json_decode.hpp"

namespace quorvex::protocol {

using nlohmann::json;
using support::Error;

json IDToJson(const ID& id) {
  if (const auto* n = std::get_if<std::int32_t>(&id)) return *n;
  return std::get<std::string>(id);
}

Error ErrInvalidRequest() { return Error::JsonRpc(kCodeInvalidRequest, "JSON-RPC invalid request"); }
Error ErrMethodNotFound() { return Error::JsonRpc(kCodeMethodNotFound, "JSON-RPC method not found"); }
Error ErrInvalidParams() { return Error::JsonRpc(kCodeInvalidParams, "JSON-RPC invalid params"); }
Error ErrRequestCancelled() { return Error::JsonRpc(kCodeRequestCancelled, "cancelled JSON-RPC"); }

namespace {

Error Unmarshal(const std::string& what) { return Error("unmarshaling jsonrpc message: " + what); }

// Deeper values are refused: copying, printing and decoding a JSON value
// recurse once per level, and no protocol message comes near this depth.
constexpr int kMaxDepth = 512;

// Whether `j` nests arrays and objects deeper than kMaxDepth. Walks the
// tree without recursion.
bool TooDeep(const json& j) {
  std::vector<std::pair<const json*, int>> todo{{&j, 1}};
  while (!todo.empty()) {
    const auto [v, depth] = todo.back();
    todo.pop_back();
    if (!v->is_structured()) continue;
    if (depth > kMaxDepth) return true;
    for (const json& child : *v) {
      if (child.is_structured()) todo.emplace_back(&child, depth + 1);
    }
  }
  return false;
}

// The length of the well-formed UTF-8 sequence at the start of `s`, or 0.
size_t ValidSequence(std::string_view s) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const auto cont = [&](size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && b(1) < 0xA0) return 0;  // overlong
    if (c == 0xED && b(1) > 0x9F) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xF0 && b(1) < 0x90) return 0;  // overlong
    if (c == 0xF4 && b(1) > 0x8F) return 0;  // beyond U+10FFFF
    return 4;
  }
  return 0;
}

// `s` with every byte that does not start a well-formed sequence replaced
// by U+FFFD.
std::string ReplaceInvalidUTF8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    const size_t n = ValidSequence(s);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      s.remove_prefix(1);
    } else {
      out.append(s.substr(0, n));
      s.remove_prefix(n);
    }
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of the escape "\uXXXX" starting at `s[i]`, or -1.
int EscapedUnit(std::string_view s, size_t i) {
  if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return -1;
  int v = 0;
  for (size_t k = i + 2; k < i + 6; ++k) {
    const int h = HexValue(s[k]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

// `s` with every escaped UTF-16 surrogate that lacks its partner ("\ud83d"
// alone, as an editor may send when a text holds half an emoji) written as
// "\ufffd". Only escapes inside JSON strings are looked at.
std::string ReplaceLoneSurrogateEscapes(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool inString = false;
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (!inString) {
      inString = c == '"';
      out += c;
      ++i;
      continue;
    }
    if (c == '"') {
      inString = false;
      out += c;
      ++i;
      continue;
    }
    if (c != '\\' || i + 1 >= s.size()) {
      out += c;
      ++i;
      continue;
    }
    const int unit = EscapedUnit(s, i);
    if (unit < 0xD800 || unit > 0xDFFF) {  // any other escape, kept whole
      out.append(s.substr(i, 2));
      i += 2;
      continue;
    }
    if (unit <= 0xDBFF) {
      const int low = EscapedUnit(s, i + 6);
      if (low >= 0xDC00 && low <= 0xDFFF) {  // a proper pair
        out.append(s.substr(i, 12));
        i += 12;
        continue;
      }
    }
    out += "\\ufffd";
    i += 6;
  }
  return out;
}

support::Result<ID> DecodeID(const json& j) {
  if (j.is_number_integer()) {
    if (j.is_number_unsigned()) {
      const auto v = j.get<std::uint64_t>();
      if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        return ID(static_cast<std::int32_t>(v));
      }
    } else {
      const auto v = j.get<std::int64_t>();
      if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max()) {
        return ID(static_cast<std::int32_t>(v));
      }
    }
  } else if (j.is_string()) {
    return ID(j.get<std::string>());
  }
  return support::Fail(Unmarshal("cannot unmarshal " + JsonTypeName(j) + " " + j.dump() +
                                 " into id of type int32 or string"));
}

}  // namespace

support::Result<Message> DecodeMessage(std::string_view body) {
  json j;
  try {
    j = json::parse(body.begin(), body.end());
  } catch (const json::exception& e) {
    // A stray byte that is not UTF-8 (a Latin-1 file, say) or an escaped
    // half of a surrogate pair must not end the session: both read as
    // U+FFFD, as clients' own JSON readers do.
    const std::string fixed = ReplaceLoneSurrogateEscapes(ReplaceInvalidUTF8(body));
    if (fixed.size() == body.size() && std::equal(fixed.begin(), fixed.end(), body.begin())) {
      return support::Fail(Unmarshal(ReaderMessage(e)));
    }
    try {
      j = json::parse(fixed);
    } catch (const json::exception& e2) {
      return support::Fail(Unmarshal(ReaderMessage(e2)));
    }
  }
  if (!j.is_object()) {
    return support::Fail(Unmarshal("cannot unmarshal " + JsonTypeName(j) + " into message of type object"));
  }
  if (TooDeep(j)) return support::Fail(Unmarshal("exceeded max depth"));
  Message msg;
  bool hasMethod = false;
  if (auto it = j.find("jsonrpc"); it != j.end()) {
    if (!it->is_string() || it->get_ref<const std::string&>() != "2.0") {
      return support::Fail(Unmarshal("invalid RPC version " + it->dump()));
    }
  }
  if (auto it = j.find("method"); it != j.end() && !it->is_null()) {
    if (!it->is_string()) {
      return support::Fail(Unmarshal("cannot unmarshal " + JsonTypeName(*it) + " into method of type string"));
    }
    msg.method = std::move(it->get_ref<std::string&>());
    hasMethod = true;
  }
  if (auto it = j.find("id"); it != j.end() && !it->is_null()) {
    auto id = DecodeID(*it);
    if (!id) return support::Fail(id.error());
    msg.id = std::move(*id);
  }
  if (hasMethod) {
    msg.kind = msg.id ? MessageKind::kRequest : MessageKind::kNotification;
    if (auto it = j.find("params"); it != j.end()) msg.params = std::move(*it);
    return msg;
  }
  if (!msg.id) return support::Fail(ErrInvalidRequest());
  msg.kind = MessageKind::kResponse;
  if (auto it = j.find("result"); it != j.end()) msg.result = std::move(*it);
  if (auto it = j.find("error"); it != j.end() && it->is_object()) {
    Error e(it->value("message", std::string()));
    if (auto c = it->find("code"); c != it->end() && c->is_number_integer()) e = Error::JsonRpc(c->get<int>(), e.message);
    msg.error = std::move(e);
  }
  return msg;
}

namespace {

// Compact JSON text; invalid UTF-8 in strings is replaced rather than thrown on.
std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string IDText(const ID& id) { return Dump(IDToJson(id)); }

}  // namespace

// The envelopes are written as text around the dumped payload: building a
// JSON object for them only to serialise it again costs more than the
// framing and routing together.
std::string EncodeResponse(const ID& id, const support::Result<json>& result) {
  std::string out = R"({"jsonrpc":"2.0","id":)";
  out += IDText(id);
  if (result) {
    out += R"(,"result":)";
    out += Dump(*result);
  } else {
    out += R"(,"error":{"code":)";
    out += std::to_string(result.error().code.value_or(0));
    out += R"(,"message":)";
    out += Dump(json(result.error().ReplyMessage()));
    out += '}';
  }
  out += '}';
  return out;
}

std::string EncodeNotification(std::string_view method, const json& params) {
  std::string out = R"({"jsonrpc":"2.0","method":)";
  out += Dump(json(method));
  out += R"(,"params":)";
  out += Dump(params);
  out += '}';
  return out;
}

std::string EncodeRequest(const ID& id, std::string_view method, const json& params) {
  std::string out = R"({"jsonrpc":"2.0","id":)";
  out += IDText(id);
  out += R"(,"method":)";
  out += Dump(json(method));
  out += R"(,"params":)";
  out += Dump(params);
  out += '}';
  return out;
}

}  // namespace quorvex::protocol
