// The Server: the one object every protocol handler works on. It derives
// from FallbackServer and overrides the operations it serves; any routed
// method it does not override is answered "method not found".
//
// Each served operation is declared below and defined in the file of its
// feature (lifecycle and configuration in server.cpp).
//
// Threads: operations run on the protocol reader thread, one at a time.
// Overlay workers and background requests read `config` (Config()) and
// `importer` (Importer()) while the reader thread may replace them; both are
// shared slots (support/shared_slot.hpp) holding immutable or internally
// locked objects. `vm` is guarded by `vmlock`. Every request about a document
// answers for the text it followed: it marks the document on the reader
// thread and, when the changes before it are not parsed yet, waits for them
// on a background thread of its own and answers from there (the evaluate
// command and the requests that may take long always do); the destructor
// waits for such threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "evaluation/formatter.hpp"
#include "evaluation/root_fs.hpp"
#include "evaluation/vm_cache.hpp"
#include "overlay/entry.hpp"
#include "overlay/overlay.hpp"
#include "protocol/context.hpp"
#include "protocol/fallback_server.hpp"
#include "protocol/notifier.hpp"
#include "protocol/protocol.hpp"
#include "server/configuration.hpp"
#include "server/dependency_graph.hpp"
#include "server/evaluate_command.hpp"
#include "server/last_lints.hpp"
#include "server/last_trees.hpp"
#include "server/parse_result.hpp"
#include "server/request_snapshot.hpp"
#include "server/value_resolver.hpp"
#include "syntax/parse.hpp"
#include "support/shared_slot.hpp"


namespace quorvex::evaluation {
class OverlayImporter;
}

namespace quorvex::server {

// The server is where the protocol's records meet the evaluation adapter;
// both vocabularies are used unqualified in its operations.
using namespace ::quorvex::protocol;
using namespace ::quorvex::evaluation;

class Server : public FallbackServer {
 public:
  // `cancel` is the context whose cancellation stops the server (Exit).
  // `workerProgram` is the binary started for the Jsonnet worker processes
  // (this program); empty, every evaluation and formatting fails.
  Server(std::shared_ptr<overlay::Overlay> overlay, Context cancel, Notifier notifier,
         std::string workerProgram = {});
  ~Server() override;

  // ---- Lifecycle (server.cpp) ----------------------------------------------
  Result<InitializeResult> Initialize(const Context& ctx, const InitializeParams& params) override;
  Status Initialized(const Context& ctx, const InitializedParams& params) override;
  Status Shutdown(const Context& ctx) override;
  Status Exit(const Context& ctx) override;

  // ---- Configuration (server.cpp) ------------------------------------------
  Status DidChangeConfiguration(const Context& ctx, const DidChangeConfigurationParams& params) override;

  // ---- Further served operations -------------------------------------------
  // Declare each one here as an override and define it in its own file.

  // Document synchronisation (document_sync.cpp).
  Status DidOpen(const Context& ctx, const DidOpenTextDocumentParams& params) override;
  Status DidChange(const Context& ctx, const DidChangeTextDocumentParams& params) override;
  Status DidSave(const Context& ctx, const DidSaveTextDocumentParams& params) override;
  Status DidClose(const Context& ctx, const DidCloseTextDocumentParams& params) override;

  // The diagnostics callback of one document (diagnostics.cpp): runs on the
  // document's overlay worker and publishes the complete list; when
  // `textChanged`, the open documents that import it are re-checked after.
  overlay::UpdateFunc processFileUpdateFn(const Context& ctx, std::string uri, bool textChanged = false);
  // The same list again for the document's unchanged text (something it
  // imports changed, or the settings did); superseded by its own updates.
  // `stale`, when given, says that what triggered the recheck changed again.
  overlay::UpdateFunc recheckFn(std::string uri, std::function<bool()> stale = {});
  // Queues a recheck of every open document that imports `uri`, directly or
  // through other files.
  void recheckDependents(const std::string& uri, const std::function<bool()>& stale = {});
  // Queues a recheck of every open document.
  void recheckAll();

  // The evaluate command (evaluate_command.cpp): answered from a background
  // thread when the evaluation ends.
  Deferred<nlohmann::json> ExecuteCommand(const Context& ctx, const ExecuteCommandParams& params) override;
  Deferred<EvaluateResult> Evaluate(const EvaluateParams& params);

  // Formatting (formatting.cpp), answered from a background thread: it
  // waits for the document's queued changes and for the formatter's worker.
  Deferred<std::vector<TextEdit>> Formatting(const Context& ctx, const DocumentFormattingParams& params) override;
  Result<std::vector<TextEdit>> formatDocument(const DocumentFormattingParams& params,
                                               const overlay::Overlay::Mark& mark);

  // Editor features, each in its own file (completion.cpp, hover.cpp,
  // signature_help.cpp, definition.cpp, document_symbol.cpp,
  // folding_range.cpp): they answer from the tree of the text the request
  // followed (answerAfterParse), with positions in UTF-16 units.
  Deferred<CompletionList> Completion(const Context& ctx, const CompletionParams& params) override;
  Deferred<std::optional<protocol::Hover>> Hover(const Context& ctx, const HoverParams& params) override;
  Deferred<protocol::SignatureHelp> SignatureHelp(const Context& ctx, const SignatureHelpParams& params) override;
  Deferred<std::vector<Location>> Definition(const Context& ctx, const DefinitionParams& params) override;
  Deferred<std::vector<protocol::DocumentSymbol>> DocumentSymbol(const Context& ctx,
                                                                 const DocumentSymbolParams& params) override;
  Deferred<std::vector<protocol::FoldingRange>> FoldingRanges(const Context& ctx,
                                                              const FoldingRangeParams& params) override;

  // Features that point at the document's own text (references.cpp,
  // document_highlight.cpp, rename.cpp, code_action.cpp): they answer only
  // when the tree is of the document's current text itself, so that no
  // range lands in a text it was not computed for, and first wait until the
  // changes sent before them are applied (parsed): on a background thread,
  // never on the reader's.
  Deferred<std::vector<Location>> References(const Context& ctx, const ReferenceParams& params) override;
  Deferred<std::vector<protocol::DocumentHighlight>> DocumentHighlight(const Context& ctx,
                                                                    const DocumentHighlightParams& params) override;
  Deferred<std::optional<Range>> PrepareRename(const Context& ctx, const PrepareRenameParams& params) override;
  // A refused rename is a JSON-RPC error whose message says why.
  Deferred<std::optional<WorkspaceEdit>> Rename(const Context& ctx, const RenameParams& params) override;
  Deferred<std::vector<protocol::CodeAction>> CodeAction(const Context& ctx, const CodeActionParams& params) override;
  Result<std::vector<protocol::CodeAction>> quickFixes(const CodeActionParams& params,
                                                      const overlay::Overlay::Mark& mark);

  // Trees and the evaluation machine (document_access.cpp); any thread.
  // The newest tree of a document, or none; for tests: requests answer from
  // their snapshot instead.
  std::optional<syntax::Tree> getCurrentAST(const std::string& uri) const;
  // The machine for `uri`: the current one when it was made for `uri`, else
  // a fresh one that replaces it.
  std::shared_ptr<vmCache> getVM(const std::string& uri);
  // A value resolver over the document's newest usable tree, or null when it
  // has none. One per request; the diagnostics pipeline makes its own.
  std::unique_ptr<valueResolver> NewResolver(const std::string& uri);
  // The same over a tree the caller already holds.
  std::unique_ptr<valueResolver> NewResolver(const std::string& uri, const syntax::Tree& tree);
  // The parse of the document as it stood at a mark (what a request that
  // waited for the changes sent before it answers from), the tree of that
  // text itself; null when it has none.
  static ParseResultPtr exactParseOf(const overlay::Overlay::Snapshot& at);

  // The settings in force; never modified once published.
  std::shared_ptr<const Configuration> Config() const { return config.load(); }
  // The importer made by the latest `initialize`, or null before it.
  std::shared_ptr<OverlayImporter> Importer() const { return importer.load(); }

  // The workspace root chosen from the initialize parameters: the first
  // workspace folder, else rootUri, else rootPath, else the working
  // directory; with the first of "/.ijwb", "/.aswb", "/.clwb" that occurs
  // removed once.
  static std::string findRootDirectory(const InitializeParams& params);
  static std::string rootDirectoryFrom(const InitializeParams& params);

  // The capabilities answered to `initialize`.
  static nlohmann::json Capabilities();

  // ---- State (set by RunServer, Initialize and the feature operations) -----
  std::string rootURI;
  std::shared_ptr<const RootFS> rootFS;  // null when the root is not a local directory
  std::vector<std::string> searchPaths;
  std::shared_ptr<overlay::Overlay> overlay;
  support::SharedSlot<OverlayImporter> importer;
  support::SharedSlot<const Configuration> config;
  VmHolder vm;  // the current machine, behind its own `vmlock`
  Formatter formatter;  // formatting's own worker
  // Whether the client renders markdown in hovers and in completion items'
  // documentation, and takes an InsertReplaceEdit as an item's edit, from
  // `initialize`.
  std::atomic<bool> hoverMarkdown{false};
  std::atomic<bool> completionMarkdown{false};
  std::atomic<bool> completionInsertReplace{false};
  // Set by `shutdown`: the `exit` that follows is the orderly end (status 0).
  std::atomic<bool> shutdownRequested{false};
  Context cancel;
  Notifier notifier;

 private:
  // An importer over the overlay and the root directory `fs` (none: every
  // read under the root fails).
  std::shared_ptr<OverlayImporter> makeImporter(const std::string& root, std::shared_ptr<const RootFS> fs,
                                                std::vector<std::string> paths) const;

  using Generation = std::shared_ptr<std::atomic<std::uint64_t>>;
  // Collects and publishes the document's list, unless the run of
  // generation `mine` was superseded; whether it published.
  bool publishDiagnostics(const std::string& uri, const overlay::UpdateResult& result,
                          const Generation& generation, std::uint64_t mine);
  // Collects the document's list; false when the run was superseded and
  // must publish nothing.
  bool collectDiagnostics(const std::string& uri, const overlay::UpdateResult& result,
                          std::vector<Diagnostic>& diags, const std::function<bool()>& superseded);
  // Appends the linter's findings for the document's tree and adds the files
  // its lint imported to `reads`. A tree parsed again by one field is linted
  // by that field alone when the kept lint of its whole parse allows.
  void lintForDiagnostics(const std::string& uri, const syntax::Tree& tree, std::vector<Diagnostic>& diags,
                          std::set<std::string>& reads);
  // Appends the runtime error of evaluating `root` (frames in the document
  // only), or the failure of the worker that ran it; false when superseded.
  bool evaluateForDiagnostics(const std::string& uri, const syntax::Tree& root, std::vector<Diagnostic>& diags,
                              const std::function<bool()>& superseded, std::set<std::string>& reads);

  // What each open document's diagnostics read.
  DependencyGraph dependencies_;
  // Each open document's last tree, which the next edit's parse starts from.
  std::shared_ptr<LastTrees> lastTrees_ = std::make_shared<LastTrees>();
  // The lint of each open document's last whole parse, which the lint of the
  // next edit's tree starts from.
  LastLints lastLints_;

  // Library paths of a configuration that arrived before the first
  // importer existed; handed to it when `initialize` creates it.
  std::optional<std::vector<std::string>> pendingJPaths_;

  // Counts the open, change and close notifications of each document. The
  // diagnostics of one notification are superseded once the count moves on:
  // their evaluation is stopped and nothing is published for them (the
  // newer run publishes). Entries are shared with the update callbacks.
  Generation documentGeneration(const std::string& uri);
  std::mutex generationsLock_;
  std::map<std::string, Generation> generations_;  // guarded by generationsLock_

  // Runs `task` on a thread of its own (inline when no thread can be made).
  void runInBackground(std::function<void()> task);
  // The answer of `work`, computed by runInBackground. An exception escaping
  // `work` leaves the promise unfulfilled, which answers an "invariant:" error.
  template <typename T>
  Deferred<T> answerInBackground(std::function<Result<T>()> work) {
    auto [reply, promise] = Deferred<T>::Make();
    runInBackground([promise, work = std::move(work)] { promise.Fulfil(work()); });
    return std::move(reply);
  }
  // The answer of `work` for the document as it stood right after the
  // changes sent before the request: the mark is taken here, on the reader
  // thread, in the order of the messages; `work` runs here too when those
  // changes are parsed already (the reader never waits for a parse), else on
  // a background thread once they are (not once they are linted).
  template <typename T>
  Deferred<T> answerAfterParse(const std::string& uri, std::function<Result<T>(const RequestSnapshot&)> work) {
    const overlay::Overlay::Mark mark = overlay->MarkQueued(uri);
    if (mark.Ready()) return work(SnapshotAt(overlay->WaitFor(mark)));
    return answerInBackground<T>(
        [this, mark, work = std::move(work)] { return work(SnapshotAt(overlay->WaitFor(mark))); });
  }
  std::mutex tasksLock_;
  std::condition_variable tasksDone_;
  int tasksRunning_ = 0;  // guarded by tasksLock_
};

}  // namespace quorvex::server
