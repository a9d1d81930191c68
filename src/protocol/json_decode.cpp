/*
 * Turns parsed JSON values into C++ scalars and words the error for a value that does not fit. The
 * scalar Decode overloads leave the target untouched on null, then check the JSON type and either
 * write the target or throw through ThrowMismatch. That error starts without a path; callers add
 * one segment at a time with Within as it travels outwards.
 */
#include "protocol/json_decode.hpp"

#include <cmath>
#include <limits>

namespace quorvex::protocol {

using nlohmann::json;

std::string JsonTypeName(const json& j) {
  switch (j.type()) {
    case json::value_t::object: return "object";
    case json::value_t::array: return "array";
    case json::value_t::string: return "string";
    case json::value_t::boolean: return "boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: return "number";
    case json::value_t::null: return "null";
    default: return "value";
  }
}

std::string ReaderMessage(const std::exception& e) {
  std::string_view m = e.what();
  if (m.starts_with("[json.exception.")) {
    // Cuts just past the first "] ", so "[json.exception.parse_error.101] parse error" becomes
    // "parse error"; a tag with no such end is kept whole.
    if (const size_t close = m.find("] "); close != std::string_view::npos) m.remove_prefix(close + 2);
  }
  return std::string(m);
}

DecodeError::DecodeError(std::string got, std::string want, std::string path)
    : got_(std::move(got)), want_(std::move(want)), path_(std::move(path)) {
  text_ = "cannot unmarshal " + got_ + " into " + (path_.empty() ? std::string("value") : path_) +
          " of type " + want_;
}

DecodeError DecodeError::Within(std::string_view segment) const {
  std::string path(segment);
  if (!path_.empty()) {
    // An index attaches without a dot: "linter" within "[3]" gives "[3].linter", and that within
    // "items" gives "items[3].linter".
    if (path_[0] != '[') path += '.';
    path += path_;
  }
  return DecodeError(got_, want_, std::move(path));
}

void ThrowMismatch(const json& j, std::string_view want) {
  std::string got = JsonTypeName(j);
  if (j.is_number() || j.is_boolean()) {
    got += ' ';
    got += j.dump();
  }
  throw DecodeError(std::move(got), std::string(want));
}

namespace {

template <typename Int>
Int DecodeInteger(const json& j, std::string_view name) {
  // Tested first because the library's is_number_integer is also true for unsigned values.
  if (j.is_number_unsigned()) {
    const auto v = j.get<std::uint64_t>();
    // Compared as 64-bit before narrowing, so 4294967296 is refused for uint32 rather than
    // wrapping to 0.
    if (v <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return static_cast<Int>(v);
  } else if (j.is_number_integer()) {
    const auto v = j.get<std::int64_t>();
    if constexpr (std::numeric_limits<Int>::is_signed) {
      if (v >= std::numeric_limits<Int>::min() && v <= std::numeric_limits<Int>::max()) return static_cast<Int>(v);
    }
  }
  // Reached by out-of-range integers, negatives for an unsigned Int, non-numbers and floats, even
  // 1.0.
  ThrowMismatch(j, name);
}

}  // namespace

void Decode(const json& j, bool& out) {
  if (j.is_null()) return;
  if (!j.is_boolean()) ThrowMismatch(j, "boolean");
  out = j.get<bool>();
}

void Decode(const json& j, std::int32_t& out) {
  if (j.is_null()) return;
  out = DecodeInteger<std::int32_t>(j, "int32");
}

void Decode(const json& j, std::uint32_t& out) {
  if (j.is_null()) return;
  out = DecodeInteger<std::uint32_t>(j, "uint32");
}

void Decode(const json& j, std::int64_t& out) {
  if (j.is_null()) return;
  out = DecodeInteger<std::int64_t>(j, "int64");
}

void Decode(const json& j, double& out) {
  if (j.is_null()) return;
  if (!j.is_number()) ThrowMismatch(j, "number");
  out = j.get<double>();
}

namespace internal {
thread_local bool consuming = false;
}  // namespace internal

void Decode(const json& j, std::string& out) {
  if (j.is_null()) return;
  if (!j.is_string()) ThrowMismatch(j, "string");
  if (internal::consuming) {
    // The value belongs to DecodeFrom's caller, who handed it over.
    out = std::move(const_cast<json&>(j).get_ref<std::string&>());
  } else {
    out = j.get_ref<const std::string&>();
  }
}

// Unlike the other overloads, this one stores null as a value.
void Decode(const json& j, json& out) { out = j; }

}  // namespace quorvex::protocol
