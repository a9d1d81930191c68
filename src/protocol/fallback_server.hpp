// FallbackServer: one virtual operation per routed protocol method, plus the
// catch-all `Request`. Every operation here answers the JSON-RPC "method not
// found" error; `Server` derives from it and overrides the operations it
// serves, so a method nobody overrides is answered by this class.
//
// Threads: operations run on the protocol reader thread, one at a time; one
// that returns a Deferred may give its answer later from any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/context.hpp"
#include "protocol/deferred.hpp"
#include "protocol/protocol.hpp"
#include "support/error.hpp"

namespace quorvex::protocol {

using support::Result;
using support::Status;

class FallbackServer {
 public:
  virtual ~FallbackServer() = default;

  // ---- Operations the server serves ----------------------------------------
  virtual Result<InitializeResult> Initialize(const Context& ctx, const InitializeParams& params);
  virtual Status Initialized(const Context& ctx, const InitializedParams& params);
  virtual Status Shutdown(const Context& ctx);
  virtual Status Exit(const Context& ctx);
  virtual Status DidChangeConfiguration(const Context& ctx, const DidChangeConfigurationParams& params);
  virtual Status DidOpen(const Context& ctx, const DidOpenTextDocumentParams& params);
  virtual Status DidChange(const Context& ctx, const DidChangeTextDocumentParams& params);
  virtual Status DidSave(const Context& ctx, const DidSaveTextDocumentParams& params);
  virtual Status DidClose(const Context& ctx, const DidCloseTextDocumentParams& params);
  // May answer later (the evaluate command runs off the reader thread).
  virtual Deferred<nlohmann::json> ExecuteCommand(const Context& ctx, const ExecuteCommandParams& params);
  // The requests about a document may answer later too: they wait for the
  // document's queued changes.
  virtual Deferred<CompletionList> Completion(const Context& ctx, const CompletionParams& params);
  // None answers null: nothing to show.
  virtual Deferred<std::optional<protocol::Hover>> Hover(const Context& ctx, const HoverParams& params);
  virtual Deferred<protocol::SignatureHelp> SignatureHelp(const Context& ctx, const SignatureHelpParams& params);
  virtual Deferred<std::vector<Location>> Definition(const Context& ctx, const DefinitionParams& params);
  virtual Deferred<std::vector<protocol::DocumentSymbol>> DocumentSymbol(const Context& ctx,
                                                                    const DocumentSymbolParams& params);
  virtual Deferred<std::vector<TextEdit>> Formatting(const Context& ctx, const DocumentFormattingParams& params);
  virtual Deferred<std::vector<Location>> References(const Context& ctx, const ReferenceParams& params);
  virtual Deferred<std::vector<protocol::DocumentHighlight>> DocumentHighlight(const Context& ctx,
                                                                            const DocumentHighlightParams& params);
  // None answers null: no renameable name at the position.
  virtual Deferred<std::optional<Range>> PrepareRename(const Context& ctx, const PrepareRenameParams& params);
  virtual Deferred<std::optional<WorkspaceEdit>> Rename(const Context& ctx, const RenameParams& params);
  virtual Deferred<std::vector<protocol::CodeAction>> CodeAction(const Context& ctx, const CodeActionParams& params);
  virtual Deferred<std::vector<FoldingRange>> FoldingRanges(const Context& ctx, const FoldingRangeParams& params);

  // ---- Operations no one serves yet ----------------------------------------
  // Requests answer a JSON result, notifications nothing.
  virtual Result<nlohmann::json> CodeLens(const Context& ctx, const UnservedParams& params);
  virtual Result<nlohmann::json> CodeLensRefresh(const Context& ctx);
  virtual Result<nlohmann::json> CodeLensResolve(const Context& ctx, const UnservedParams& params);
  virtual Result<nlohmann::json> ColorPresentation(const Context& ctx, const UnservedParams& params);
  virtual Result<nlohmann::json> CompletionResolve(const Context& ctx, const UnservedParams& params);
  virtual Result<nlohmann::json> Declaration(const Context& ctx, const UnservedParams& params);
  virtual Status DidChangeWatchedFiles(const Context& ctx, const UnservedParams& params);
  virtual Status DidChangeWorkspaceFolders(const Context& ctx, const UnservedParams& params);
  virtual Status DidCreateFiles(const Context& ctx, const UnservedParams& params);
  virtual Status DidDeleteFiles(const Context& ctx, const UnservedParams& params);
  virtual Status DidRenameFiles(const Context& ctx, const UnservedParams& params);
  virtual Result<nlohmann::json> DocumentColor(const Context& ctx, const UnservedParams& params);
  virtual Result<nlohmann::json> DocumentLink(const Context& ctx, const UnservedParams& params);
  virtual Result<nlohmann::json> DocumentLinkResolve(const Context& ctx, const UnservedParams& params);
  virtual Result<nlohmann::json> Implementation(const Context& ctx, const UnservedParams& params);
  virtual Result<nlohmann::json> IncomingCalls(const Context& ctx, const UnservedParams& params);
  virtual Result<nlohmann::json> LinkedEditingRange(const Context& ctx, const UnservedParams& params);
  virtual Status LogTrace(const Context& ctx, const UnservedParams& params);
  virtual Result<nlohmann::json> Moniker(const Context& ctx, const UnservedParams& params);
  virtual Result<nlohmann::json> OnTypeFormatting(const Context& ctx, const UnservedParams& params);
  virtual Result<nlohmann::json> OutgoingCalls(const Context& ctx, const UnservedParams& params);
  virtual Result<nlohmann::json> PrepareCallHierarchy(const Context& ctx, const UnservedParams& params);
  virtual Result<nlohmann::json> RangeFormatting(const Context& ctx, const UnservedParams& params);
  virtual Result<nlohmann::json> SemanticTokensFull(const Context& ctx, const UnservedParams& params);
  virtual Result<nlohmann::json> SemanticTokensFullDelta(const Context& ctx, const UnservedParams& params);
  virtual Result<nlohmann::json> SemanticTokensRange(const Context& ctx, const UnservedParams& params);
  virtual Result<nlohmann::json> SemanticTokensRefresh(const Context& ctx);
  virtual Status SetTrace(const Context& ctx, const UnservedParams& params);
  virtual Result<nlohmann::json> ShowDocument(const Context& ctx, const UnservedParams& params);
  virtual Result<nlohmann::json> Symbols(const Context& ctx, const UnservedParams& params);
  virtual Result<nlohmann::json> TypeDefinition(const Context& ctx, const UnservedParams& params);
  virtual Result<nlohmann::json> WillCreateFiles(const Context& ctx, const UnservedParams& params);
  virtual Result<nlohmann::json> WillDeleteFiles(const Context& ctx, const UnservedParams& params);
  virtual Result<nlohmann::json> WillRenameFiles(const Context& ctx, const UnservedParams& params);
  virtual Status WillSave(const Context& ctx, const UnservedParams& params);
  virtual Result<nlohmann::json> WillSaveWaitUntil(const Context& ctx, const UnservedParams& params);
  virtual Status WorkDoneProgressCancel(const Context& ctx, const UnservedParams& params);

  // Every method name outside the routing table.
  virtual Result<nlohmann::json> Request(const Context& ctx, const std::string& method,
                                         const nlohmann::json& params);
};

}  // namespace quorvex::protocol
