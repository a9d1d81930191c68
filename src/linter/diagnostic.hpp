// The record every lint finding is made of: a protocol Diagnostic with a
// range, a severity, an optional code and a message (never a source), the
// codes themselves, and the conversion of tree ranges to protocol ranges.
// Columns stay byte columns here; the server recounts them in UTF-16 when it
// publishes. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/source_range.hpp"
#include "analysis/value.hpp"
#include "protocol/protocol.hpp"
#include "syntax/location.hpp"
#include "syntax/node.hpp"

namespace quorvex::linter {

inline constexpr std::int32_t kSeverityError = 1;
inline constexpr std::int32_t kSeverityWarning = 2;

// The codes of lint findings; each is sent as its own name.
enum class DiagCode : std::uint8_t {
  UnusedVar,
  ImportNotFound,
  ArgumentCardinality,
  UnknownArgument,
  TypeMismatch,
  UnknownField,
};

// "UnusedVar", "ImportNotFound", ...
std::string_view String(DiagCode code);

// A 1-based location as a 0-based position: each value less one when greater
// than 0, so the unset location of a desugared node becomes 0:0.
protocol::Position posToProto(const syntax::Location& loc);
protocol::Range rangeToProto(const syntax::Range& range);
protocol::Range rangeToProto(const analysis::SourceRange& range);

// The protocol range of a node, worked out the first time a finding needs it
// (most checks find nothing). Lives within the check that makes it.
class NodeRange {
 public:
  explicit NodeRange(const syntax::Node& node) : node_(node) {}
  operator const protocol::Range&() const {
    if (!range_) range_ = rangeToProto(node_.range());
    return *range_;
  }

 private:
  const syntax::Node& node_;
  mutable std::optional<protocol::Range> range_;
};

// A finding; `code` absent leaves the member out.
protocol::Diagnostic newDiag(const protocol::Range& range, std::int32_t severity, std::optional<DiagCode> code,
                             std::string message);

// Where a finding about an operand or target is placed: the range of its
// inferred value (the expression a variable or field leads to), 0:0 when the
// value has no location. A value written in another file than `operand`
// (reached through an import) falls back to the operand's own range, since
// the list is shown on the operand's document.
protocol::Range valueRange(const analysis::Value& value, const syntax::Node* operand);

}  // namespace quorvex::linter
