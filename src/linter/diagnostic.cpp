/*
 * Builds protocol diagnostics from the linter's findings and converts source positions to the
 * protocol's form. Both range conversions go through posToProto, so the shift and its lower bound
 * live in one place.
 */
#include "linter/diagnostic.hpp"

namespace quorvex::linter {

std::string_view String(DiagCode code) {
  switch (code) {
    case DiagCode::UnusedVar: return "UnusedVar";
    case DiagCode::ImportNotFound: return "ImportNotFound";
    case DiagCode::ArgumentCardinality: return "ArgumentCardinality";
    case DiagCode::UnknownArgument: return "UnknownArgument";
    case DiagCode::TypeMismatch: return "TypeMismatch";
    case DiagCode::UnknownField: return "UnknownField";
  }
  return "";
}

protocol::Position posToProto(const syntax::Location& loc) {
  return protocol::Position{static_cast<std::uint32_t>(loc.line > 0 ? loc.line - 1 : 0),
                            static_cast<std::uint32_t>(loc.column > 0 ? loc.column - 1 : 0)};
}

protocol::Range rangeToProto(const syntax::Range& range) {
  return protocol::Range{posToProto(range.begin), posToProto(range.end)};
}

protocol::Range rangeToProto(const analysis::SourceRange& range) {
  return protocol::Range{posToProto(range.begin()), posToProto(range.end())};
}

protocol::Diagnostic newDiag(const protocol::Range& range, std::int32_t severity, std::optional<DiagCode> code,
                             std::string message) {
  protocol::Diagnostic d;
  d.range = range;
  d.severity = severity;
  if (code) d.code = std::string(String(*code));
  d.message = std::move(message);
  return d;
}

protocol::Range valueRange(const analysis::Value& value, const syntax::Node* operand) {
  // A value may be defined in another file than the operand that refers to it. Its range would
  // then mark unrelated text in the operand's file, so the operand's own range is used.
  if (operand != nullptr && value.Range.IsSet()) {
    const std::string_view file = operand->File() != nullptr ? std::string_view(operand->File()->file) : std::string_view();
    if (value.Range.file != file) return rangeToProto(operand->range());
  }
  return rangeToProto(value.Range);
}

}  // namespace quorvex::linter
