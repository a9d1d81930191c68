// Checked decoding of JSON values into typed records. The rules follow what
// clients expect of a strict reader: a member that is absent or null keeps
// the record's zero value, unknown members are ignored, and a value of the
// wrong JSON type (or a number out of the field's range, a negative number
// for an unsigned field, a fraction for an integer) fails the whole decode
// with a DecodeError naming the member's path. Records provide
// `void from_json(const nlohmann::json&, Record&)` written with DecodeField.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvex::protocol {

// The decoder's failure; what() is the reader message, for example
// "cannot unmarshal string into diag.linter of type boolean".
class DecodeError : public std::exception {
 public:
  DecodeError(std::string got, std::string want, std::string path = "");
  const char* what() const noexcept override { return text_.c_str(); }
  // The same failure one level further out ("diag" + "linter" -> "diag.linter").
  DecodeError Within(std::string_view segment) const;

 private:
  std::string got_, want_, path_, text_;
};

// "object", "array", "string", "number", "boolean" or "null".
std::string JsonTypeName(const nlohmann::json& j);

// The message of a JSON library exception without its "[json.exception...] " tag.
std::string ReaderMessage(const std::exception& e);

[[noreturn]] void ThrowMismatch(const nlohmann::json& j, std::string_view want);

void Decode(const nlohmann::json& j, bool& out);
void Decode(const nlohmann::json& j, std::int32_t& out);
void Decode(const nlohmann::json& j, std::uint32_t& out);
void Decode(const nlohmann::json& j, std::int64_t& out);
void Decode(const nlohmann::json& j, double& out);
void Decode(const nlohmann::json& j, std::string& out);
void Decode(const nlohmann::json& j, nlohmann::json& out);

// Records: anything with an ADL from_json. Null keeps the zero value.
template <typename T>
void Decode(const nlohmann::json& j, T& out) {
  if (j.is_null()) return;
  from_json(j, out);
}

template <typename T>
void Decode(const nlohmann::json& j, std::optional<T>& out) {
  if (j.is_null()) return;
  T v{};
  Decode(j, v);
  out = std::move(v);
}

template <typename T>
void Decode(const nlohmann::json& j, std::vector<T>& out) {
  if (j.is_null()) return;
  if (!j.is_array()) ThrowMismatch(j, "array");
  out.clear();
  out.reserve(j.size());
  for (size_t i = 0; i < j.size(); ++i) {
    T v{};
    try {
      Decode(j[i], v);
    } catch (const DecodeError& e) {
      throw e.Within("[" + std::to_string(i) + "]");
    }
    out.push_back(std::move(v));
  }
}

// An object whose members all decode as T, by member name.
template <typename T>
void Decode(const nlohmann::json& j, std::map<std::string, T>& out) {
  if (j.is_null()) return;
  if (!j.is_object()) ThrowMismatch(j, "object");
  out.clear();
  for (auto it = j.begin(); it != j.end(); ++it) {
    T v{};
    try {
      Decode(it.value(), v);
    } catch (const DecodeError& e) {
      throw e.Within(it.key());
    }
    out.emplace(it.key(), std::move(v));
  }
}

// Checks that `j` can hold a record's members: an object (null was handled
// by the caller).
inline void RequireObject(const nlohmann::json& j) {
  if (!j.is_object()) ThrowMismatch(j, "object");
}

// Decodes member `key` of the object `j` into `out` when it is present.
template <typename T>
void DecodeField(const nlohmann::json& j, const char* key, T& out) {
  auto it = j.find(key);
  if (it == j.end()) return;
  try {
    Decode(*it, out);
  } catch (const DecodeError& e) {
    throw e.Within(key);
  }
}

// Decodes a whole value into a new zero-valued record; a failure is the
// reader message.
template <typename T>
std::optional<std::string> DecodeInto(const nlohmann::json& j, T& out) {
  try {
    Decode(j, out);
  } catch (const DecodeError& e) {
    return std::string(e.what());
  } catch (const nlohmann::json::exception& e) {
    return ReaderMessage(e);
  }
  return std::nullopt;
}

namespace internal {
// Set while DecodeFrom consumes a value it owns: string members are then
// moved out of the JSON value instead of copied (a document's text can be
// megabytes).
extern thread_local bool consuming;
}  // namespace internal

// Like DecodeInto, but takes the value and may leave its strings empty.
template <typename T>
std::optional<std::string> DecodeFrom(nlohmann::json&& j, T& out) {
  struct Consuming {
    Consuming() { internal::consuming = true; }
    ~Consuming() { internal::consuming = false; }
  } scope;
  return DecodeInto(j, out);
}

}  // namespace quorvex::protocol
