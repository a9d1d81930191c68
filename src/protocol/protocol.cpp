/*
 * Translates between JSON and the records of the Language Server Protocol. Incoming parameters
 * reach `from_json` through `Decode`, which has already dealt with null; each overload insists on
 * an object and then hands its members to `DecodeField`, which recurses into nested records and
 * adds a path segment to any failure on the way out. Results and notifications go the other way
 * through `to_json`, where outer records rely on the overloads of the inner ones. Optional members
 * that are empty, zero or unset are mostly left out of the output. Nothing here keeps state
 * between calls.
 */
#include "protocol/protocol.hpp"

#include "protocol/json_decode.hpp"

namespace quorvex::protocol {

using nlohmann::json;

void from_json(const json& j, Position& v) {
  // The object check has to come first: `find` on a JSON value that is not an object just reports
  // the key as missing, so without it a string or number would decode silently as an untouched
  // record.
  RequireObject(j);
  DecodeField(j, "line", v.line);
  DecodeField(j, "character", v.character);
}

void from_json(const json& j, Range& v) {
  RequireObject(j);
  // Nested failures build their path from the inside out: a string given for "line" fails in
  // Position, gains "line" there and "start" here, and is reported as `start.line`.
  DecodeField(j, "start", v.start);
  DecodeField(j, "end", v.end);
}

void from_json(const json& j, Location& v) {
  RequireObject(j);
  DecodeField(j, "uri", v.uri);
  DecodeField(j, "range", v.range);
}

void from_json(const json& j, TextDocumentIdentifier& v) {
  RequireObject(j);
  DecodeField(j, "uri", v.uri);
}

void from_json(const json& j, VersionedTextDocumentIdentifier& v) {
  RequireObject(j);
  DecodeField(j, "uri", v.uri);
  DecodeField(j, "version", v.version);
}

void from_json(const json& j, TextDocumentItem& v) {
  RequireObject(j);
  DecodeField(j, "uri", v.uri);
  DecodeField(j, "languageId", v.languageId);
  DecodeField(j, "version", v.version);
  // Under `DecodeFrom` the string may be moved out of the JSON value even though `j` is const, so
  // each string member should be decoded once and not read from `j` afterwards.
  DecodeField(j, "text", v.text);
}

void from_json(const json& j, TextDocumentPositionParams& v) {
  RequireObject(j);
  DecodeField(j, "textDocument", v.textDocument);
  DecodeField(j, "position", v.position);
}

void from_json(const json& j, TextEdit& v) {
  RequireObject(j);
  DecodeField(j, "range", v.range);
  DecodeField(j, "newText", v.newText);
}

void from_json(const json& j, MarkupContent& v) {
  RequireObject(j);
  DecodeField(j, "kind", v.kind);
  DecodeField(j, "value", v.value);
}

void from_json(const json& j, WorkspaceFolder& v) {
  RequireObject(j);
  DecodeField(j, "uri", v.uri);
  DecodeField(j, "name", v.name);
}

namespace {

// The first string of the array at the path of nested objects, or empty.
std::string FirstFormat(const json& j, std::initializer_list<const char*> path) {
  // Walks by pointer into `j`, so no subtree is copied. A missing key or a value of the wrong type
  // on the way yields the empty string, not a DecodeError. For example, a final array of
  // ["markdown", "plaintext"] gives "markdown", the format the client prefers.
  const json* at = &j;
  for (const char* key : path) {
    if (!at->is_object()) return {};
    auto it = at->find(key);
    if (it == at->end()) return {};
    at = &*it;
  }
  // The emptiness test must precede `[0]`, because indexing a const JSON array past its end is
  // undefined.
  if (!at->is_array() || at->empty() || !(*at)[0].is_string()) return {};
  return (*at)[0].get<std::string>();
}

// The boolean at the path of nested objects; false when absent or not a boolean.
bool Flag(const json& j, std::initializer_list<const char*> path) {
  const json* at = &j;
  for (const char* key : path) {
    if (!at->is_object()) return false;
    auto it = at->find(key);
    if (it == at->end()) return false;
    at = &*it;
  }
  // The type is tested before `get<bool>`, which would throw on any other type; a "true" sent as a
  // string therefore counts as false.
  return at->is_boolean() && at->get<bool>();
}

}  // namespace

void from_json(const json& j, InitializeParams& v) {
  RequireObject(j);
  DecodeField(j, "workspaceFolders", v.workspaceFolders);
  DecodeField(j, "rootUri", v.rootUri);
  DecodeField(j, "rootPath", v.rootPath);
  // Capabilities are read leniently, unlike the members above: a malformed workspace folder fails
  // the whole request, while an odd capabilities tree only leaves these settings at empty or
  // false.
  v.hoverFormat = FirstFormat(j, {"capabilities", "textDocument", "hover", "contentFormat"});
  v.completionDocumentationFormat =
      FirstFormat(j, {"capabilities", "textDocument", "completion", "completionItem", "documentationFormat"});
  v.completionInsertReplace =
      Flag(j, {"capabilities", "textDocument", "completion", "completionItem", "insertReplaceSupport"});
}

// Members are ignored, but the shape still counts: `{}` is accepted and `[]` fails.
void from_json(const json& j, InitializedParams&) { RequireObject(j); }

void from_json(const json& j, DidChangeConfigurationParams& v) {
  RequireObject(j);
  DecodeField(j, "settings", v.settings);
}

void from_json(const json& j, ExecuteCommandParams& v) {
  RequireObject(j);
  DecodeField(j, "command", v.command);
  DecodeField(j, "arguments", v.arguments);
}

void from_json(const json& j, DidOpenTextDocumentParams& v) {
  RequireObject(j);
  DecodeField(j, "textDocument", v.textDocument);
}

void from_json(const json& j, TextDocumentContentChangeEvent& v) {
  RequireObject(j);
  // A client that replaces the whole document sends only "text"; the range members then keep the
  // values the record started with.
  DecodeField(j, "range", v.range);
  DecodeField(j, "rangeLength", v.rangeLength);
  DecodeField(j, "text", v.text);
}

void from_json(const json& j, DidChangeTextDocumentParams& v) {
  RequireObject(j);
  DecodeField(j, "textDocument", v.textDocument);
  // Order matters, since each change applies to the text left by the one before it; the array's
  // order is kept, and one bad element fails the whole decode.
  DecodeField(j, "contentChanges", v.contentChanges);
}

void from_json(const json& j, DidSaveTextDocumentParams& v) {
  RequireObject(j);
  DecodeField(j, "textDocument", v.textDocument);
  DecodeField(j, "text", v.text);
}

void from_json(const json& j, DidCloseTextDocumentParams& v) {
  RequireObject(j);
  DecodeField(j, "textDocument", v.textDocument);
}

void from_json(const json& j, CompletionContext& v) {
  RequireObject(j);
  DecodeField(j, "triggerKind", v.triggerKind);
  DecodeField(j, "triggerCharacter", v.triggerCharacter);
}

void from_json(const json& j, CompletionParams& v) {
  RequireObject(j);
  DecodeField(j, "textDocument", v.textDocument);
  DecodeField(j, "position", v.position);
  DecodeField(j, "context", v.context);
}

void from_json(const json& j, SignatureHelpParams& v) {
  RequireObject(j);
  DecodeField(j, "textDocument", v.textDocument);
  DecodeField(j, "position", v.position);
}

void from_json(const json& j, DocumentSymbolParams& v) {
  RequireObject(j);
  DecodeField(j, "textDocument", v.textDocument);
}

void from_json(const json& j, FormattingOptions& v) {
  RequireObject(j);
  DecodeField(j, "tabSize", v.tabSize);
  DecodeField(j, "insertSpaces", v.insertSpaces);
}

void from_json(const json& j, DocumentFormattingParams& v) {
  RequireObject(j);
  DecodeField(j, "textDocument", v.textDocument);
  DecodeField(j, "options", v.options);
}

void from_json(const json& j, ReferenceContext& v) {
  RequireObject(j);
  DecodeField(j, "includeDeclaration", v.includeDeclaration);
}

void from_json(const json& j, ReferenceParams& v) {
  RequireObject(j);
  DecodeField(j, "textDocument", v.textDocument);
  DecodeField(j, "position", v.position);
  DecodeField(j, "context", v.context);
}

void from_json(const json& j, RenameParams& v) {
  RequireObject(j);
  DecodeField(j, "textDocument", v.textDocument);
  DecodeField(j, "position", v.position);
  DecodeField(j, "newName", v.newName);
}

void from_json(const json& j, CodeActionContext& v) {
  RequireObject(j);
  // The diagnostics a client also sends in this context are not decoded.
  DecodeField(j, "only", v.only);
}

void from_json(const json& j, CodeActionParams& v) {
  RequireObject(j);
  DecodeField(j, "textDocument", v.textDocument);
  DecodeField(j, "range", v.range);
  DecodeField(j, "context", v.context);
}

void from_json(const json& j, FoldingRangeParams& v) {
  RequireObject(j);
  DecodeField(j, "textDocument", v.textDocument);
}

void from_json(const json& j, UnservedParams& v) {
  RequireObject(j);
  // Keeps the entire object, unknown members included, since no typed fields are picked out.
  v.raw = j;
}

// The nested braces become an object because every inner list is a pair that starts with a string;
// with any other shape the library would build an array.
void to_json(json& j, const Position& v) { j = {{"line", v.line}, {"character", v.character}}; }

void to_json(json& j, const Range& v) { j = {{"start", v.start}, {"end", v.end}}; }

void to_json(json& j, const Location& v) { j = {{"uri", v.uri}, {"range", v.range}}; }

void to_json(json& j, const TextEdit& v) { j = {{"range", v.range}, {"newText", v.newText}}; }

void to_json(json& j, const MarkupContent& v) { j = {{"kind", v.kind}, {"value", v.value}}; }

void to_json(json& j, const InitializeResult& v) { j = {{"capabilities", v.capabilities}}; }

void to_json(json& j, const Diagnostic& v) {
  j = {{"range", v.range}, {"message", v.message}};
  // Protocol severities start at 1, so 0 can stand for "not set".
  if (v.severity != 0) j["severity"] = v.severity;
  if (v.code) j["code"] = *v.code;
  if (!v.source.empty()) j["source"] = v.source;
}

void to_json(json& j, const PublishDiagnosticsParams& v) {
  // Starting from an empty array sends `[]` when there are no diagnostics, which is what makes a
  // client clear those it shows for the document.
  j = {{"uri", v.uri}, {"diagnostics", json::array()}};
  for (const auto& d : v.diagnostics) j["diagnostics"].push_back(d);
  if (v.version != 0) j["version"] = v.version;
}

void to_json(json& j, const LogMessageParams& v) { j = {{"type", v.type}, {"message", v.message}}; }

void to_json(json& j, const Documentation& v) {
  if (const auto* text = std::get_if<std::string>(&v)) {
    j = *text;
  } else {
    j = std::get<MarkupContent>(v);
  }
}

void to_json(json& j, const CompletionItem& v) {
  j = {{"label", v.label}};
  if (v.kind != 0) j["kind"] = v.kind;
  if (!v.detail.empty()) j["detail"] = v.detail;
  if (v.documentation) j["documentation"] = *v.documentation;
  if (!v.insertText.empty()) j["insertText"] = v.insertText;
  if (v.insertTextFormat != 0) j["insertTextFormat"] = v.insertTextFormat;
  if (!v.sortText.empty()) j["sortText"] = v.sortText;
  if (!v.filterText.empty()) j["filterText"] = v.filterText;
  if (v.textEdit) {
    // The two edit forms differ on the wire: a plain edit has one "range", the other has "insert"
    // and "replace" instead. Client capabilities are not visible here, so whoever builds the item
    // must pick the insert/replace form only for clients that support it.
    if (const auto* edit = std::get_if<TextEdit>(&*v.textEdit)) {
      j["textEdit"] = *edit;
    } else {
      const auto& both = std::get<InsertReplaceEdit>(*v.textEdit);
      j["textEdit"] = {{"newText", both.newText}, {"insert", both.insert}, {"replace", both.replace}};
    }
  }
}

void to_json(json& j, const CompletionList& v) {
  j = {{"isIncomplete", v.isIncomplete}, {"items", json::array()}};
  for (const auto& item : v.items) j["items"].push_back(item);
}

void to_json(json& j, const Hover& v) {
  j = {{"contents", v.contents}};
  if (v.range) j["range"] = *v.range;
}

void to_json(json& j, const ParameterInformation& v) {
  j = {{"label", v.label}};
  if (!v.documentation.empty()) j["documentation"] = v.documentation;
}

void to_json(json& j, const SignatureInformation& v) {
  j = {{"label", v.label}};
  if (!v.documentation.empty()) j["documentation"] = v.documentation;
  if (!v.parameters.empty()) j["parameters"] = v.parameters;
  if (v.activeParameter != 0) j["activeParameter"] = v.activeParameter;
}

void to_json(json& j, const SignatureHelp& v) {
  j = {{"signatures", json::array()}};
  for (const auto& s : v.signatures) j["signatures"].push_back(s);
  // Clients read an absent index as 0, so leaving out zeros loses nothing: signature 1 with
  // parameter 0 sends only "activeSignature".
  if (v.activeSignature != 0) j["activeSignature"] = v.activeSignature;
  if (v.activeParameter != 0) j["activeParameter"] = v.activeParameter;
}

void to_json(json& j, const DocumentSymbol& v) {
  // The protocol requires `selectionRange` to lie inside `range`; that is up to the caller, as it
  // is not checked here.
  j = {{"name", v.name}, {"kind", v.kind}, {"range", v.range}, {"selectionRange", v.selectionRange}};
  if (!v.detail.empty()) j["detail"] = v.detail;
}

void to_json(json& j, const DocumentHighlight& v) {
  j = {{"range", v.range}};
  if (v.kind != 0) j["kind"] = v.kind;
}

void to_json(json& j, const WorkspaceEdit& v) {
  // Created as an object up front so that an edit without changes is written as `{}` and not as
  // null.
  json changes = json::object();
  for (const auto& [uri, edits] : v.changes) {
    json list = json::array();
    for (const auto& e : edits) list.push_back(e);
    changes[uri] = std::move(list);
  }
  j = {{"changes", std::move(changes)}};
}

void to_json(json& j, const CodeAction& v) {
  j = {{"title", v.title}, {"kind", v.kind}, {"edit", v.edit}};
  if (!v.diagnostics.empty()) {
    j["diagnostics"] = json::array();
    for (const auto& d : v.diagnostics) j["diagnostics"].push_back(d);
  }
  // Written only when true, because an absent member already means not preferred.
  if (v.isPreferred) j["isPreferred"] = true;
}

void to_json(json& j, const FoldingRange& v) {
  // Lines count from zero, so 0 is a real line and both are written unconditionally.
  j = {{"startLine", v.startLine}, {"endLine", v.endLine}};
  if (!v.kind.empty()) j["kind"] = v.kind;
}

}  // namespace quorvex::protocol
