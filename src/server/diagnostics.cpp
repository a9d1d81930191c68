// The diagnostics pipeline that runs on an overlay worker after each batch of
// updates of a document: the syntax and static errors of the newest text,
// the linter's findings when the linter is on (outside what did not parse),
// followed by the evaluation's runtime error when evaluation is on and
// neither found an error; the
// complete list is published every time, so an empty list clears what the
// editor shows. A run whose document changed again while it evaluated stops
// the evaluation and leaves the publishing to the newer run.
#include "server/diagnostics.hpp"

#include <algorithm>
#include <chrono>
#include <set>

#include "evaluation/runtime_error.hpp"
#include "evaluation/vm_cache.hpp"
#include "linter/lint.hpp"
#include "overlay/overlay.hpp"
#include "server/external_args_options.hpp"
#include "server/parse_result.hpp"
#include "server/position_conversion.hpp"
#include "server/server.hpp"
#include "server/worker_limits_options.hpp"
#include "support/go_text.hpp"
#include "support/log.hpp"
#include "support/uri.hpp"

namespace quorvex::server {

namespace {

// A document's lint reads its own current text when it imports itself: then
// no kept lint of an earlier text holds.
bool ReadsItself(const std::set<std::string>& reads, const std::string& uri) {
  const auto path = support::URIToPath(uri);
  return !path || reads.contains(*path);
}

}  // namespace

void Server::lintForDiagnostics(const std::string& uri, const syntax::Tree& tree, std::vector<Diagnostic>& diags,
                                std::set<std::string>& reads) {
  // A resolver lives for one lint; its imports make this document the
  // current one of the machine cache.
  const auto resolverOf = [this, &uri](const syntax::Tree& root) {
    auto resolver = std::make_unique<valueResolver>(uri, [this, uri] { return getVM(uri); });
    resolver->SetRoot(root);
    return resolver;
  };
  const auto importsOf = [](const valueResolver& resolver) {
    return std::set<std::string>(resolver.ImportedFiles().begin(), resolver.ImportedFiles().end());
  };
  const std::uint64_t stamp = lastLints_.Stamp(uri);
  const syntax::Tree whole = tree.Whole();
  std::optional<LastLints::Kept> base = lastLints_.Get(uri, whole);
  if (!base) {
    // The whole parse is linted once; the trees parsed again from it by one
    // field then start from its findings.
    auto resolver = resolverOf(whole);
    base = LastLints::Kept{std::make_shared<const linter::WholeLint>(whole, *resolver), importsOf(*resolver)};
    lastLints_.Set(uri, stamp, *base);
  }
  std::optional<std::vector<Diagnostic>> found;
  std::set<std::string> read;
  if (whole == tree) {
    found = base->lint->Diagnostics();
  } else if (!ReadsItself(base->reads, uri)) {
    const syntax::ReadingTree reading(tree);
    auto resolver = resolverOf(tree);
    found = base->lint->OfPartial(tree, *resolver);
    read = importsOf(*resolver);
  }
  if (found) {
    read.insert(base->reads.begin(), base->reads.end());
  } else {
    const syntax::ReadingTree reading(tree);
    auto resolver = resolverOf(tree);
    found = linter::LintAST(resolver->Root(), *resolver);
    read = importsOf(*resolver);
  }
  for (auto& d : *found) diags.push_back(std::move(d));
  reads.insert(read.begin(), read.end());
}

overlay::UpdateFunc Server::processFileUpdateFn(const Context& ctx, std::string uri, bool textChanged) {
  Generation generation = documentGeneration(uri);
  const std::uint64_t mine = ++*generation;
  return [this, uri = std::move(uri), generation, mine, textChanged](const overlay::UpdateResult& result) {
    // The document's text is new: every machine reads it afresh when it is
    // imported next.
    if (auto path = support::URIToPath(uri)) vm.Forget(*path);
    // Only after its own list, and only when it was the newest: the documents
    // that import it must not delay it, and a superseded run leaves the
    // rechecks to the newer one.
    if (publishDiagnostics(uri, result, generation, mine) && textChanged) {
      recheckDependents(uri, [generation, mine] { return generation->load() != mine; });
    }
  };
}

overlay::UpdateFunc Server::recheckFn(std::string uri, std::function<bool()> stale) {
  Generation generation = documentGeneration(uri);
  // Not a new generation: the document's own edits supersede a recheck, never
  // the other way round.
  const std::uint64_t mine = generation->load();
  // Something its lint reads changed: its kept lint no longer holds, also for
  // the edit this recheck may be coalesced into.
  lastLints_.Invalidate(uri);
  return [this, uri = std::move(uri), generation, mine, stale = std::move(stale)](const overlay::UpdateResult& result) {
    // The changed document moved on meanwhile: its newer run rechecks again,
    // and this one would only take the processor from it.
    if (stale && stale()) return;
    publishDiagnostics(uri, result, generation, mine);
  };
}

void Server::recheckDependents(const std::string& uri, const std::function<bool()>& stale) {
  const std::string path = support::URIToPath(uri).value_or(uri);
  for (const std::string& dependent : dependencies_.DependentsOf(path)) {
    support::tracef("rechecking {}: it imports {}", dependent, uri);
    overlay->Recheck(dependent, recheckFn(dependent, stale));
  }
}

void Server::recheckAll() {
  for (const std::string& uri : overlay->OpenDocuments()) overlay->Recheck(uri, recheckFn(uri));
}

bool Server::publishDiagnostics(const std::string& uri, const overlay::UpdateResult& result,
                                const Generation& generation, std::uint64_t mine) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<Diagnostic> diags;
  const std::function<bool()> superseded = [generation, mine] { return generation->load() != mine; };
  const bool publish = result.Current && !superseded() && collectDiagnostics(uri, result, diags, superseded);
  if (publish) {
    // Every finding lies in the newest text (lint and evaluation run only
    // when it is the parsed one); the protocol counts its columns in UTF-16.
    if (!diags.empty()) {
      // Those of the parse of this very text, else counted here.
      const ParseResultPtr own = ParseResultOf(result.Current->Data);
      const auto lines = own && own->Root && own->Lines ? own->Lines
                                                        : std::make_shared<const support::TextLines>(*result.Current->Contents);
      for (auto& d : diags) d.range = Utf16Range(d.range, *lines);
    }
    PublishDiagnosticsParams params;
    params.uri = uri;
    params.version = static_cast<std::int32_t>(result.Current->Version);  // widened from the client's int32
    params.diagnostics = std::move(diags);
    (void)notifier.PublishDiagnostics(params);
  }
  support::tracef("linting {} done diags in {}", uri, support::FormatDuration(std::chrono::steady_clock::now() - start));
  return publish;
}

bool Server::collectDiagnostics(const std::string& uri, const overlay::UpdateResult& result,
                                std::vector<Diagnostic>& diags, const std::function<bool()>& superseded) {
  // The text's syntax and static errors first (the first as the language's
  // own parser reports it), then the lint of the rest of the tree.
  bool valid = true;
  if (auto current = ParseResultOf(result.Current->Data)) {
    if (current->Root) {
      for (const syntax::StaticError& err : current->Root->Errors()) diags.push_back(StaticErrorDiagnostic(err));
      valid = current->Root->Errors().empty();
    } else if (const auto* err = current->StaticErr()) {
      diags.push_back(StaticErrorDiagnostic(*err));
      return true;
    }
  }
  const auto config = Config();
  if (!result.Parsed || !config->Diag.Linter || result.Current->Version != result.Parsed->Version) return true;
  // A parsed entry made without the parse callback (a close and a reopening
  // in one batch) has no tree: nothing to lint or evaluate.
  const auto parsed = ParseResultOf(result.Parsed->Data);
  if (!parsed || !parsed->Root) return true;
  std::set<std::string> reads;
  lintForDiagnostics(uri, *parsed->Root, diags, reads);
  bool current = true;
  if (valid && !linter::HasErrors(diags) && config->Diag.Evaluate) {
    current = evaluateForDiagnostics(uri, *parsed->Root, diags, superseded, reads);
  }
  dependencies_.Record(uri, std::move(reads));
  return current;
}

bool Server::evaluateForDiagnostics(const std::string& uri, const syntax::Tree& root,
                                    std::vector<Diagnostic>& diags, const std::function<bool()>& superseded,
                                    std::set<std::string>& reads) {
  const auto config = Config();
  const WorkerLimits limits = WorkerLimitsOptions(config->Diag);
  const ExternalArgs args = ExternalArgsOptions(*config);
  auto machine = getVM(uri);
  const auto start = std::chrono::steady_clock::now();
  // A newer version may have arrived meanwhile.
  if (superseded()) return false;
  // An evaluate command of the same text running now answers this run too.
  auto run = machine->EvaluateOnce(root.FileName(), root.Source(), limits, superseded, args);
  reads.insert(run.Imports.begin(), run.Imports.end());
  bool current = true;
  if (!run.Output) {
    if (const auto* err = std::get_if<RuntimeError>(&run.Output.error())) {
      for (auto& d : RuntimeErrorDiagnostics(*err, root.FileName())) diags.push_back(std::move(d));
    } else if (const auto* failure = std::get_if<WorkerFailure>(&run.Output.error())) {
      if (failure->kind == WorkerFailure::Kind::kStopped) {
        current = false;
      } else {
        diags.push_back(WorkerFailureDiagnostic(*failure));
      }
    }
  }
  support::tracef("evaluation {} done diags in {}", uri,
                  support::FormatDuration(std::chrono::steady_clock::now() - start));
  return current;
}

}  // namespace quorvex::server
