/*
 * Maps a method name to a typed call on FallbackServer and turns what the call returns into a JSON
 * reply. Route looks the name up in a map built once from kTable; the handler found there is an
 * instance of Bound, which decodes the parameters, calls the operation and passes its result to a
 * ToReply overload. Other names go to Request with their JSON undecoded. All of this runs inside
 * Guard, so a std::exception thrown before Route returns becomes an error reply.
 */
#include "protocol/method_table.hpp"

#include <exception>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "protocol/json_decode.hpp"
#include "protocol/json_rpc.hpp"
#include "support/log.hpp"

namespace quorvex::protocol {

using nlohmann::json;
using support::Error;
using support::Fail;

namespace {

using Handler = Deferred<json> (*)(FallbackServer&, const Context&, std::optional<json>&);

// What an operation looks like: with or without a parameter record.
template <typename Op>
struct OpTraits;

// Matches a member function pointer and deduces the record type P from it. The primary template
// has no definition, so an operation of any other shape fails to compile when it is bound.
template <typename R, typename P>
struct OpTraits<R (FallbackServer::*)(const Context&, const P&)> {
  using Params = P;
  static constexpr bool kHasParams = true;
};

template <typename R>
struct OpTraits<R (FallbackServer::*)(const Context&)> {
  static constexpr bool kHasParams = false;
};

// An operation that yields only success or failure replies with null, so a request still gets a
// "result" member.
Result<json> ToReply(Status s) {
  if (!s) return Fail(s.error());
  return json(nullptr);
}

template <typename T>
Result<json> ToReply(Result<T> r) {
  if (!r) return Fail(r.error());
  return json(*r);
}

// An absent result is the protocol's null.
template <typename T>
Result<json> ToReply(Result<std::optional<T>> r) {
  // Two levels are checked: the outer Result for failure, then the optional for a value. Overload
  // resolution prefers this version to the plain Result<T> one because it is more specialised.
  if (!r) return Fail(r.error());
  if (!*r) return json(nullptr);
  return json(**r);
}

// An answer to come: encoded when it arrives, on the thread that gives it.
template <typename T>
Deferred<json> ToReply(Deferred<T> later) {
  auto [reply, promise] = Deferred<json>::Make();
  // The callback holds its own copy of the promise, since this function has returned by the time a
  // late answer arrives. The inner ToReply picks the overload for the Result type, so deferred and
  // immediate answers are encoded alike.
  std::move(later).Then([promise](Result<T> r) { promise.Fulfil(ToReply(std::move(r))); });
  // A structured binding is not moved implicitly on return, so the move is spelled out.
  return std::move(reply);
}

// Carries no JSON-RPC code, which EncodeResponse writes as 0.
Error ParseError(const std::string& readerMessage) { return Error("JSON-RPC parse error: " + readerMessage); }

// Decodes the parameters into a zero-valued record; absent parameters are
// a decoding failure, null gives the zero record. The parameters are
// consumed: their strings move into the record.
template <typename P>
std::optional<std::string> DecodeParams(std::optional<json>& params, P& out) {
  // An empty optional means the message had no "params" member. A JSON null is a present value: it
  // passes this test and leaves `out` as it came in.
  if (!params) return std::string("no parameters");
  return DecodeFrom(std::move(*params), out);
}

// An operation's failure that escaped as an exception is an internal fault:
// logged and answered as an error, never allowed to stop the reader.
template <typename F>
Deferred<json> Guard(std::string_view method, F&& call) {
  try {
    // Only exceptions are handled here; an error the operation returns as a value passes through
    // unchanged and keeps its own code.
    return call();
  } catch (const std::exception& e) {
    support::logf("invariant: {} failed: {}", method, e.what());
    return Fail(Error::JsonRpc(kCodeInternalError, std::string("invariant: ") + e.what()));
  }
}

// The binder: turns `Result Op(const Context&, const Params&)` (or an
// operation without parameters) into the generic handler.
template <auto Op>
Deferred<json> Bound(FallbackServer& server, const Context& ctx, std::optional<json>& params) {
  using Traits = OpTraits<decltype(Op)>;
  // Has to be a compile-time branch: the traits of an operation without parameters define no
  // Params type, so the other branch would not compile for it.
  if constexpr (!Traits::kHasParams) {
    if (params && !params->is_null()) return Fail(ErrInvalidParams());
    return ToReply((server.*Op)(ctx));
  } else {
    // The braces zero the members, which matters because decoding skips those that are absent or
    // null.
    typename Traits::Params p{};
    if (auto err = DecodeParams(params, p)) return Fail(ParseError(*err));
    // `p` dies when this function returns, so an operation that answers later must copy or move
    // what it needs out of the record first.
    return ToReply((server.*Op)(ctx, p));
  }
}

struct Entry {
  std::string_view method;
  Handler handler;
};

using S = FallbackServer;

// Each row instantiates Bound for one operation, giving handlers of one common pointer type. Names
// must be unique: the lookup map keeps the first of two equal names, while RoutedMethods would
// list both.
constexpr Entry kTable[] = {
    // Served by Server.
    {"initialize", &Bound<&S::Initialize>},
    {"initialized", &Bound<&S::Initialized>},
    {"shutdown", &Bound<&S::Shutdown>},
    {"exit", &Bound<&S::Exit>},
    {"workspace/didChangeConfiguration", &Bound<&S::DidChangeConfiguration>},
    {"textDocument/didOpen", &Bound<&S::DidOpen>},
    {"textDocument/didChange", &Bound<&S::DidChange>},
    {"textDocument/didSave", &Bound<&S::DidSave>},
    {"textDocument/didClose", &Bound<&S::DidClose>},
    {"workspace/executeCommand", &Bound<&S::ExecuteCommand>},
    {"textDocument/completion", &Bound<&S::Completion>},
    {"textDocument/hover", &Bound<&S::Hover>},
    {"textDocument/signatureHelp", &Bound<&S::SignatureHelp>},
    {"textDocument/definition", &Bound<&S::Definition>},
    {"textDocument/documentSymbol", &Bound<&S::DocumentSymbol>},
    {"textDocument/formatting", &Bound<&S::Formatting>},
    // Answered by the fallback.
    {"textDocument/codeAction", &Bound<&S::CodeAction>},
    {"textDocument/codeLens", &Bound<&S::CodeLens>},
    {"workspace/codeLens/refresh", &Bound<&S::CodeLensRefresh>},
    {"codeLens/resolve", &Bound<&S::CodeLensResolve>},
    {"textDocument/colorPresentation", &Bound<&S::ColorPresentation>},
    {"completionItem/resolve", &Bound<&S::CompletionResolve>},
    {"textDocument/declaration", &Bound<&S::Declaration>},
    {"workspace/didChangeWatchedFiles", &Bound<&S::DidChangeWatchedFiles>},
    {"workspace/didChangeWorkspaceFolders", &Bound<&S::DidChangeWorkspaceFolders>},
    {"workspace/didCreateFiles", &Bound<&S::DidCreateFiles>},
    {"workspace/didDeleteFiles", &Bound<&S::DidDeleteFiles>},
    {"workspace/didRenameFiles", &Bound<&S::DidRenameFiles>},
    {"textDocument/documentColor", &Bound<&S::DocumentColor>},
    {"textDocument/documentHighlight", &Bound<&S::DocumentHighlight>},
    {"textDocument/documentLink", &Bound<&S::DocumentLink>},
    {"documentLink/resolve", &Bound<&S::DocumentLinkResolve>},
    {"textDocument/foldingRange", &Bound<&S::FoldingRanges>},
    {"textDocument/implementation", &Bound<&S::Implementation>},
    {"callHierarchy/incomingCalls", &Bound<&S::IncomingCalls>},
    {"textDocument/linkedEditingRange", &Bound<&S::LinkedEditingRange>},
    {"$/logTrace", &Bound<&S::LogTrace>},
    {"textDocument/moniker", &Bound<&S::Moniker>},
    {"textDocument/onTypeFormatting", &Bound<&S::OnTypeFormatting>},
    {"callHierarchy/outgoingCalls", &Bound<&S::OutgoingCalls>},
    {"textDocument/prepareCallHierarchy", &Bound<&S::PrepareCallHierarchy>},
    {"textDocument/prepareRename", &Bound<&S::PrepareRename>},
    {"textDocument/rangeFormatting", &Bound<&S::RangeFormatting>},
    {"textDocument/references", &Bound<&S::References>},
    {"textDocument/rename", &Bound<&S::Rename>},
    {"textDocument/semanticTokens/full", &Bound<&S::SemanticTokensFull>},
    {"textDocument/semanticTokens/full/delta", &Bound<&S::SemanticTokensFullDelta>},
    {"textDocument/semanticTokens/range", &Bound<&S::SemanticTokensRange>},
    {"workspace/semanticTokens/refresh", &Bound<&S::SemanticTokensRefresh>},
    {"$/setTrace", &Bound<&S::SetTrace>},
    {"window/showDocument", &Bound<&S::ShowDocument>},
    {"workspace/symbol", &Bound<&S::Symbols>},
    {"textDocument/typeDefinition", &Bound<&S::TypeDefinition>},
    {"workspace/willCreateFiles", &Bound<&S::WillCreateFiles>},
    {"workspace/willDeleteFiles", &Bound<&S::WillDeleteFiles>},
    {"workspace/willRenameFiles", &Bound<&S::WillRenameFiles>},
    {"textDocument/willSave", &Bound<&S::WillSave>},
    {"textDocument/willSaveWaitUntil", &Bound<&S::WillSaveWaitUntil>},
    {"window/workDoneProgress/cancel", &Bound<&S::WorkDoneProgressCancel>},
};

const std::unordered_map<std::string_view, Handler>& Table() {
  // Built on first use, which the language makes safe against concurrent callers, and never freed,
  // so it stays valid while other static objects are destroyed. The string_view keys point at
  // literals, which live as long as the program.
  static const auto* table = [] {
    auto* m = new std::unordered_map<std::string_view, Handler>();
    for (const Entry& e : kTable) m->emplace(e.method, e.handler);
    return m;
  }();
  return *table;
}

}  // namespace

Deferred<json> Route(FallbackServer& server, const Context& ctx, const std::string& method,
                     std::optional<json> params) {
  // The return type is written out because the branches return different types, a Deferred and a
  // failure, that must both convert to it. Capturing by reference is fine, as Guard runs the
  // lambda before Route returns.
  return Guard(method, [&]() -> Deferred<json> {
    const auto& table = Table();
    if (auto it = table.find(method); it != table.end()) return it->second(server, ctx, params);
    // Only absent parameters are refused here; an explicit null is handed on to Request.
    if (!params) return Fail(ParseError("no parameters"));
    return ToReply(server.Request(ctx, method, *params));
  });
}

std::vector<std::string_view> RoutedMethods() {
  std::vector<std::string_view> out;
  // Reads kTable rather than the map, whose iteration order is unspecified.
  for (const Entry& e : kTable) out.push_back(e.method);
  return out;
}

}  // namespace quorvex::protocol
