// The diagnostics of a document beside the linter's findings: its syntax or
// static error, the frames of an evaluation's runtime error that lie in it,
// and the end of the worker that evaluated it. Ranges count bytes, like every
// feature's. The server publishes them and the lint command prints them (a
// syntax or static error's message without its range text there).
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "evaluation/runtime_error.hpp"
#include "protocol/protocol.hpp"
#include "syntax/static_error.hpp"

namespace quorvex::features {

inline constexpr std::int32_t kSeverityError = 1;
inline constexpr std::int32_t kSeverityWarning = 2;

// Severity 1, source "jsonnet", the range text and the message as its text.
protocol::Diagnostic StaticErrorDiagnostic(const syntax::StaticError& err);

// The end of the worker that evaluated the document (a crash, the time
// limit): one error at the start of the document, source "jsonnet", the
// failure's message.
protocol::Diagnostic WorkerFailureDiagnostic(const evaluation::WorkerFailure& failure);

// One diagnostic per frame of `err` that lies in the file `fileName`, in the
// library's order (the place of the error first): the first of severity 1,
// the others 2, all with the error's message and the code "RuntimeError".
std::vector<protocol::Diagnostic> RuntimeErrorDiagnostics(const evaluation::RuntimeError& err,
                                                          const std::string& fileName);

}  // namespace quorvex::features
