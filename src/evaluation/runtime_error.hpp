// Runtime errors of the Jsonnet library, read back from the text it reports,
// and the multi-line text the server shows for them. The library only hands
// out "RUNTIME ERROR: <message>\n" followed by one "\t<range>\t<name>\n" line
// per stack frame, the frame where the error arose first. Pure functions on
// plain values; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "evaluation/worker_failure.hpp"
#include "support/error.hpp"
#include "syntax/location.hpp"

namespace quorvex::evaluation {

struct StackFrame {
  // Empty for frames the library does not name ("During manifestation").
  std::string Name;
  // Unset (begin line 0) for frames without a source position; the file
  // name then holds the library's label, such as "During manifestation".
  syntax::LocationRange Loc;

  friend bool operator==(const StackFrame&, const StackFrame&) = default;
};

struct RuntimeError {
  std::string Message;
  // In the library's order: the place of the error first, outer frames after.
  std::vector<StackFrame> StackTrace;

  friend bool operator==(const RuntimeError&, const RuntimeError&) = default;
};

// Why an evaluation gave no JSON: a runtime error, the end of the worker
// process that ran the library (a crash, the time limit), or any other
// failure (a static error the library's own parser found, a text it cannot
// be given).
using EvaluationError = std::variant<RuntimeError, WorkerFailure, support::Error>;

// Reads the library's error text. A text that does not start with
// "RUNTIME ERROR: " is not a runtime error: none.
std::optional<RuntimeError> ParseRuntimeError(std::string_view text);

// The library's text form of a frame range: "file:L:C" for one byte,
// "file:L:C-E" on one line (E exclusive), "file:(L:C)-(L2:C2)" over several
// lines, the file name alone when unset, no "file:" when the name is empty.
std::string FrameRangeText(const syntax::LocationRange& r);

// "RUNTIME ERROR: <message>\n" then "    <range>: <name>\n" per frame, in the
// library's order, none left out; any other error is its message alone.
std::string formatRuntimeError(const EvaluationError& e);

}  // namespace quorvex::evaluation
