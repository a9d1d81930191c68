/*
 * Builds protocol diagnostics from three kinds of failure: static errors and runtime frames keep
 * their own source range, while a worker failure, of which just the message is used, is placed at
 * the document's start.
 */
#include "features/document_diagnostics.hpp"

#include "features/byte_range.hpp"

namespace quorvex::features {

protocol::Diagnostic StaticErrorDiagnostic(const syntax::StaticError& err) {
  protocol::Diagnostic d;
  d.range = ByteRange(err.Loc().begin, err.Loc().end);
  d.severity = kSeverityError;
  d.source = "jsonnet";
  d.message = err.Text();
  return d;
}

protocol::Diagnostic WorkerFailureDiagnostic(const evaluation::WorkerFailure& failure) {
  protocol::Diagnostic d;
  d.range = protocol::Range{{0, 0}, {0, 0}};
  d.severity = kSeverityError;
  d.source = "jsonnet";
  d.message = failure.Message;
  return d;
}

std::vector<protocol::Diagnostic> RuntimeErrorDiagnostics(const evaluation::RuntimeError& err,
                                                          const std::string& fileName) {
  std::vector<protocol::Diagnostic> out;
  for (const auto& frame : err.StackTrace) {
    if (frame.Loc.file != fileName) continue;
    protocol::Diagnostic d;
    d.range = ByteRange(frame.Loc.begin, frame.Loc.end);
    // Tests `out`, not the frame's index, so skipped frames do not use up the error: with frames
    // in `lib`, `main`, `main` and fileName `main`, the second frame gets severity 1 and the third
    // 2.
    d.severity = out.empty() ? kSeverityError : kSeverityWarning;
    d.code = "RuntimeError";
    d.source = "jsonnet";
    d.message = err.Message;
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace quorvex::features
