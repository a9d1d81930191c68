// The diagnostics the pipeline publishes for a document besides the linter's
// findings, under the server's names (see features/document_diagnostics.hpp).
#pragma once

#include "features/document_diagnostics.hpp"

namespace quorvex::server {

using features::kSeverityError;
using features::kSeverityWarning;
using features::RuntimeErrorDiagnostics;
using features::StaticErrorDiagnostic;
using features::WorkerFailureDiagnostic;

}  // namespace quorvex::server
