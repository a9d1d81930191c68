// The diagnostics the pipeline publishes for a document, and how its own
// findings are built. Pure functions; any thread.
#pragma once

#include "lsp/protocol.hpp"
#include "syntax/static_error.hpp"

namespace quorvex::lsp {

inline constexpr std::int32_t kSeverityError = 1;
inline constexpr std::int32_t kSeverityWarning = 2;

// Severity 1, source "jsonnet", the range text and the message as its text.
Diagnostic StaticErrorDiagnostic(const syntax::StaticError& err);

}  // namespace quorvex::lsp
