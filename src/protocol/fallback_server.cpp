/*
 * Answers each operation of the server interface with the same method-not-found error. The bodies
 * read neither the context nor the params and touch no state, so they can run in any order and on
 * any thread. One helper makes the error, and the return type of each method decides what it
 * becomes: a Status, a failed Result, or a Deferred that is already answered. Connection then
 * sends the error as the reply to a request, or drops it for a notification.
 */
#include "protocol/fallback_server.hpp"

#include "protocol/json_rpc.hpp"

namespace quorvex::protocol {

namespace {
// Returns the bare failure rather than a Result of some type, which is what lets one helper serve
// return types with different values. A fresh error is built on each call, so nothing is shared
// between replies.
auto NotFound() { return support::Fail(ErrMethodNotFound()); }
}  // namespace

// A client whose handshake ends here gets an error reply and no InitializeResult, hence no
// capabilities.
Result<InitializeResult> FallbackServer::Initialize(const Context&, const InitializeParams&) { return NotFound(); }
Status FallbackServer::Initialized(const Context&, const InitializedParams&) { return NotFound(); }
// Shutdown is a request in the protocol, so unlike the notifications around it this error does
// reach the client, though a Status carries no value on success.
Status FallbackServer::Shutdown(const Context&) { return NotFound(); }
// The context is left uncancelled: an exit that ends here does not make Connection::Stopped true,
// so it does not end the reader loop.
Status FallbackServer::Exit(const Context&) { return NotFound(); }
Status FallbackServer::DidChangeConfiguration(const Context&, const DidChangeConfigurationParams&) { return NotFound(); }
// Nothing is stored for the document here or in the change, save and close bodies below, and the
// client is not told, since OnNotify discards the returned Status.
Status FallbackServer::DidOpen(const Context&, const DidOpenTextDocumentParams&) { return NotFound(); }
Status FallbackServer::DidChange(const Context&, const DidChangeTextDocumentParams&) { return NotFound(); }
Status FallbackServer::DidSave(const Context&, const DidSaveTextDocumentParams&) { return NotFound(); }
Status FallbackServer::DidClose(const Context&, const DidCloseTextDocumentParams&) { return NotFound(); }
// The failure converts through Deferred's constructor from std::unexpected. Without that
// constructor the return would need two user-defined conversions in a row and would not compile.
// The answer is known at once, so TakeIfReady finds it and the reply goes out on the reader
// thread, with no sink installed.
Deferred<nlohmann::json> FallbackServer::ExecuteCommand(const Context&, const ExecuteCommandParams&) { return NotFound(); }
Deferred<CompletionList> FallbackServer::Completion(const Context&, const CompletionParams&) { return NotFound(); }
// An error is not the same as an empty optional: the latter is a successful answer meaning there
// is no hover at that position.
Deferred<std::optional<protocol::Hover>> FallbackServer::Hover(const Context&, const HoverParams&) { return NotFound(); }
Deferred<protocol::SignatureHelp> FallbackServer::SignatureHelp(const Context&, const SignatureHelpParams&) { return NotFound(); }
// Likewise, an empty vector would tell the client that the search ran and found no definition.
Deferred<std::vector<Location>> FallbackServer::Definition(const Context&, const DefinitionParams&) { return NotFound(); }
Deferred<std::vector<protocol::DocumentSymbol>> FallbackServer::DocumentSymbol(const Context&, const DocumentSymbolParams&) { return NotFound(); }
Deferred<std::vector<TextEdit>> FallbackServer::Formatting(const Context&, const DocumentFormattingParams&) { return NotFound(); }
Deferred<std::vector<Location>> FallbackServer::References(const Context&, const ReferenceParams&) { return NotFound(); }
Deferred<std::vector<protocol::DocumentHighlight>> FallbackServer::DocumentHighlight(const Context&, const DocumentHighlightParams&) { return NotFound(); }
// In the protocol a null result says the position cannot be renamed; the error says the operation
// itself is not served.
Deferred<std::optional<Range>> FallbackServer::PrepareRename(const Context&, const PrepareRenameParams&) { return NotFound(); }
Deferred<std::optional<WorkspaceEdit>> FallbackServer::Rename(const Context&, const RenameParams&) { return NotFound(); }
Deferred<std::vector<protocol::CodeAction>> FallbackServer::CodeAction(const Context&, const CodeActionParams&) { return NotFound(); }
Deferred<std::vector<FoldingRange>> FallbackServer::FoldingRanges(const Context&, const FoldingRangeParams&) { return NotFound(); }
// From here on the answers are plain Results or Statuses, which must be complete on return. A
// method that needs to answer later from a worker has to return a Deferred, as the ones above do.
// The failure becomes the error side of the Result, not a JSON value.
Result<nlohmann::json> FallbackServer::CodeLens(const Context&, const UnservedParams&) { return NotFound(); }
Result<nlohmann::json> FallbackServer::CodeLensRefresh(const Context&) { return NotFound(); }
// The item sent for resolving is not echoed back; the client gets the error in its place.
Result<nlohmann::json> FallbackServer::CodeLensResolve(const Context&, const UnservedParams&) { return NotFound(); }
Result<nlohmann::json> FallbackServer::ColorPresentation(const Context&, const UnservedParams&) { return NotFound(); }
Result<nlohmann::json> FallbackServer::CompletionResolve(const Context&, const UnservedParams&) { return NotFound(); }
Result<nlohmann::json> FallbackServer::Declaration(const Context&, const UnservedParams&) { return NotFound(); }
// File and folder events are notifications, so they return a Status with no value to send.
Status FallbackServer::DidChangeWatchedFiles(const Context&, const UnservedParams&) { return NotFound(); }
Status FallbackServer::DidChangeWorkspaceFolders(const Context&, const UnservedParams&) { return NotFound(); }
Status FallbackServer::DidCreateFiles(const Context&, const UnservedParams&) { return NotFound(); }
Status FallbackServer::DidDeleteFiles(const Context&, const UnservedParams&) { return NotFound(); }
Status FallbackServer::DidRenameFiles(const Context&, const UnservedParams&) { return NotFound(); }
Result<nlohmann::json> FallbackServer::DocumentColor(const Context&, const UnservedParams&) { return NotFound(); }
Result<nlohmann::json> FallbackServer::DocumentLink(const Context&, const UnservedParams&) { return NotFound(); }
Result<nlohmann::json> FallbackServer::DocumentLinkResolve(const Context&, const UnservedParams&) { return NotFound(); }
Result<nlohmann::json> FallbackServer::Implementation(const Context&, const UnservedParams&) { return NotFound(); }
Result<nlohmann::json> FallbackServer::IncomingCalls(const Context&, const UnservedParams&) { return NotFound(); }
Result<nlohmann::json> FallbackServer::LinkedEditingRange(const Context&, const UnservedParams&) { return NotFound(); }
Status FallbackServer::LogTrace(const Context&, const UnservedParams&) { return NotFound(); }
Result<nlohmann::json> FallbackServer::Moniker(const Context&, const UnservedParams&) { return NotFound(); }
Result<nlohmann::json> FallbackServer::OnTypeFormatting(const Context&, const UnservedParams&) { return NotFound(); }
Result<nlohmann::json> FallbackServer::OutgoingCalls(const Context&, const UnservedParams&) { return NotFound(); }
Result<nlohmann::json> FallbackServer::PrepareCallHierarchy(const Context&, const UnservedParams&) { return NotFound(); }
Result<nlohmann::json> FallbackServer::RangeFormatting(const Context&, const UnservedParams&) { return NotFound(); }
Result<nlohmann::json> FallbackServer::SemanticTokensFull(const Context&, const UnservedParams&) { return NotFound(); }
Result<nlohmann::json> FallbackServer::SemanticTokensFullDelta(const Context&, const UnservedParams&) { return NotFound(); }
Result<nlohmann::json> FallbackServer::SemanticTokensRange(const Context&, const UnservedParams&) { return NotFound(); }
Result<nlohmann::json> FallbackServer::SemanticTokensRefresh(const Context&) { return NotFound(); }
Status FallbackServer::SetTrace(const Context&, const UnservedParams&) { return NotFound(); }
Result<nlohmann::json> FallbackServer::ShowDocument(const Context&, const UnservedParams&) { return NotFound(); }
Result<nlohmann::json> FallbackServer::Symbols(const Context&, const UnservedParams&) { return NotFound(); }
Result<nlohmann::json> FallbackServer::TypeDefinition(const Context&, const UnservedParams&) { return NotFound(); }
// The "will" file operations are requests that the client may wait on before touching its files,
// hence a Result here where the "did" counterparts return a Status.
Result<nlohmann::json> FallbackServer::WillCreateFiles(const Context&, const UnservedParams&) { return NotFound(); }
Result<nlohmann::json> FallbackServer::WillDeleteFiles(const Context&, const UnservedParams&) { return NotFound(); }
Result<nlohmann::json> FallbackServer::WillRenameFiles(const Context&, const UnservedParams&) { return NotFound(); }
Status FallbackServer::WillSave(const Context&, const UnservedParams&) { return NotFound(); }
Result<nlohmann::json> FallbackServer::WillSaveWaitUntil(const Context&, const UnservedParams&) { return NotFound(); }
// No running work is stopped by this body.
Status FallbackServer::WorkDoneProgressCancel(const Context&, const UnservedParams&) { return NotFound(); }
// Takes the method by name with raw JSON. Neither is read, so the error does not say which method
// was asked for.
Result<nlohmann::json> FallbackServer::Request(const Context&, const std::string&, const nlohmann::json&) { return NotFound(); }

}  // namespace quorvex::protocol
