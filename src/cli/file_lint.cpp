#include "cli/file_lint.hpp"

#include <variant>

#include "server/value_resolver.hpp"
#include "features/document_diagnostics.hpp"
#include "linter/lint.hpp"
#include "support/uri.hpp"
#include "syntax/parse.hpp"

namespace quorvex::cli {

FileLinter::FileLinter(const LintWorkspace& workspace, EvaluationSettings evaluation)
    : workspace_(workspace),
      evaluation_(evaluation),
      machine_(std::make_shared<evaluation::vmCache>("", workspace.Importer, workspace.WorkerProgram,
                                                     workspace.Trees)) {}

namespace {

// The server's diagnostic of a syntax or static error with the message alone:
// the place before it in the server's text repeats the finding's own range,
// with the file's absolute path.
protocol::Diagnostic errorDiagnostic(const syntax::StaticError& e) {
  protocol::Diagnostic d = features::StaticErrorDiagnostic(e);
  d.message = e.Error();
  return d;
}

}  // namespace

bool EvaluatedFile(const std::string& fileName) { return fileName.ends_with(".jsonnet"); }

std::vector<protocol::Diagnostic> FileLinter::Lint(const std::string& fileName, const std::string& text) {
  std::vector<protocol::Diagnostic> diags;
  std::optional<syntax::Tree> tree = workspace_.Trees->Parse(fileName, text);
  if (!tree) {
    // No tree at all (too large): the cache keeps that, not the error.
    for (const syntax::StaticError& e : syntax::Parse(fileName, text).Errors()) {
      diags.push_back(errorDiagnostic(e));
    }
    return diags;
  }
  // As the server publishes them: the text's errors, then the lint of the
  // rest of its tree.
  for (const syntax::StaticError& e : tree->Errors()) diags.push_back(errorDiagnostic(e));
  const bool valid = diags.empty();
  {
    server::valueResolver resolver(support::PathToURI(fileName), [this] { return machine_; });
    resolver.SetRoot(*tree);
    for (auto& d : linter::LintAST(resolver.Root(), resolver)) diags.push_back(std::move(d));
  }
  if (valid && evaluation_.On && EvaluatedFile(fileName) && !linter::HasErrors(diags)) evaluate(*tree, diags);
  return diags;
}

void FileLinter::evaluate(const syntax::Tree& tree, std::vector<protocol::Diagnostic>& diags) {
  auto out = machine_->Evaluate(tree, evaluation_.Limits, {}, evaluation_.Args);
  if (out) return;
  if (const auto* err = std::get_if<evaluation::RuntimeError>(&out.error())) {
    auto found = features::RuntimeErrorDiagnostics(*err, tree.FileName());
    if (found.empty()) {
      // No frame lies in the file (a top-level function given no argument,
      // an error while manifesting): the editor shows nothing then, but a
      // check must not pass a file that fails. One error at its start.
      protocol::Diagnostic d = features::WorkerFailureDiagnostic({evaluation::WorkerFailure::Kind::kDied, err->Message});
      d.code = "RuntimeError";
      found.push_back(std::move(d));
    }
    for (auto& d : found) diags.push_back(std::move(d));
  } else if (const auto* failure = std::get_if<evaluation::WorkerFailure>(&out.error())) {
    diags.push_back(features::WorkerFailureDiagnostic(*failure));
  } else if (const auto* other = std::get_if<support::Error>(&out.error())) {
    // The library refused the evaluation (say, external code that does not
    // parse). The editor shows nothing; a check must not pass.
    diags.push_back(features::WorkerFailureDiagnostic({evaluation::WorkerFailure::Kind::kDied, other->message}));
  }
}

}  // namespace quorvex::cli
