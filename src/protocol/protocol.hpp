// The Language Server Protocol records that the server reads and writes,
// with checked decoding (see json_decode.hpp) and encoding that leaves out
// members the protocol treats as absent. Plain values; safe to share once
// built.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvex::protocol {

using DocumentURI = std::string;

// ---- Basic structures -------------------------------------------------------

struct Position {
  std::uint32_t line = 0;
  std::uint32_t character = 0;
  bool operator==(const Position&) const = default;
};

struct Range {
  Position start;
  Position end;
  bool operator==(const Range&) const = default;
};

struct Location {
  DocumentURI uri;
  Range range;
};

struct TextDocumentIdentifier {
  DocumentURI uri;
};

struct VersionedTextDocumentIdentifier {
  DocumentURI uri;
  std::int32_t version = 0;
};

struct TextDocumentItem {
  DocumentURI uri;
  std::string languageId;
  std::int32_t version = 0;
  std::string text;
};

struct TextDocumentPositionParams {
  TextDocumentIdentifier textDocument;
  Position position;
};

struct TextEdit {
  Range range;
  std::string newText;
};

struct MarkupContent {
  std::string kind;  // "plaintext" or "markdown"
  std::string value;
};

inline constexpr const char* kMarkupPlainText = "plaintext";
inline constexpr const char* kMarkupMarkdown = "markdown";

// A documentation text: a plain string or MarkupContent.
using Documentation = std::variant<std::string, MarkupContent>;

// ---- Lifecycle --------------------------------------------------------------

struct WorkspaceFolder {
  DocumentURI uri;
  std::string name;
};

// The members that choose the workspace root, and the documentation
// formats the client prefers; the rest of the client's parameters has no
// effect and is not decoded.
struct InitializeParams {
  std::vector<WorkspaceFolder> workspaceFolders;
  DocumentURI rootUri;
  std::string rootPath;
  // The first entry of capabilities.textDocument.hover.contentFormat and of
  // ...completion.completionItem.documentationFormat ("markdown",
  // "plaintext"); empty when absent. Read leniently: a preference of the
  // wrong shape is no preference, never a failed initialize.
  std::string hoverFormat;
  std::string completionDocumentationFormat;
  // ...completion.completionItem.insertReplaceSupport: the client takes an
  // InsertReplaceEdit as an item's textEdit (read leniently too).
  bool completionInsertReplace = false;
};

// The server's capabilities, written out as a fixed JSON object.
struct InitializeResult {
  nlohmann::json capabilities = nlohmann::json::object();
};

struct InitializedParams {};

// ---- Workspace --------------------------------------------------------------

struct DidChangeConfigurationParams {
  nlohmann::json settings;  // any JSON value; null when absent
};

struct ExecuteCommandParams {
  std::string command;
  std::vector<nlohmann::json> arguments;
};

// ---- Document synchronisation ----------------------------------------------

struct DidOpenTextDocumentParams {
  TextDocumentItem textDocument;
};

// A change with a range replaces that range; without one it replaces the
// whole text.
struct TextDocumentContentChangeEvent {
  std::optional<Range> range;
  std::uint32_t rangeLength = 0;
  std::string text;
};

struct DidChangeTextDocumentParams {
  VersionedTextDocumentIdentifier textDocument;
  std::vector<TextDocumentContentChangeEvent> contentChanges;
};

struct DidSaveTextDocumentParams {
  TextDocumentIdentifier textDocument;
  std::optional<std::string> text;
};

struct DidCloseTextDocumentParams {
  TextDocumentIdentifier textDocument;
};

// ---- Diagnostics and window messages (sent by the server) ------------------

struct Diagnostic {
  Range range;
  std::int32_t severity = 0;          // left out when 0
  std::optional<std::string> code;    // left out when unset
  std::string source;                 // left out when empty
  std::string message;
};

struct PublishDiagnosticsParams {
  DocumentURI uri;
  std::int32_t version = 0;  // as the client sent it; left out when 0
  std::vector<Diagnostic> diagnostics;  // always sent, [] when empty
};

inline constexpr std::int32_t kMessageTypeError = 1;
inline constexpr std::int32_t kMessageTypeWarning = 2;
inline constexpr std::int32_t kMessageTypeInfo = 3;
inline constexpr std::int32_t kMessageTypeLog = 4;

struct LogMessageParams {
  std::int32_t type = 0;
  std::string message;
};

// ---- Editor features --------------------------------------------------------

struct CompletionContext {
  std::int32_t triggerKind = 0;
  std::string triggerCharacter;
};

struct CompletionParams {
  TextDocumentIdentifier textDocument;
  Position position;
  std::optional<CompletionContext> context;
};

// CompletionItemKind values the server sends.
inline constexpr std::int32_t kCompletionKindFunction = 3;
inline constexpr std::int32_t kCompletionKindField = 5;
inline constexpr std::int32_t kCompletionKindVariable = 6;
inline constexpr std::int32_t kCompletionKindFile = 17;
inline constexpr std::int32_t kCompletionKindFolder = 19;
inline constexpr std::int32_t kCompletionKindStruct = 22;

// InsertTextFormat: the insert text is a snippet ($1, $0 are tab stops).
inline constexpr std::int32_t kInsertTextFormatSnippet = 2;

// An item's edit for clients that take it: `insert` is what the item
// replaces when inserted, `replace` when it overwrites the word.
struct InsertReplaceEdit {
  std::string newText;
  Range insert;
  Range replace;
};

struct CompletionItem {
  std::string label;
  std::int32_t kind = 0;                       // left out when 0
  std::string detail;                          // left out when empty
  std::optional<Documentation> documentation;  // left out when unset
  std::string insertText;                      // left out when empty
  std::int32_t insertTextFormat = 0;           // left out when 0
  std::string sortText;                        // left out when empty
  std::string filterText;                      // left out when empty
  // What accepting the item does to the word typed before the cursor; left
  // out when unset.
  std::optional<std::variant<TextEdit, InsertReplaceEdit>> textEdit;
};

struct CompletionList {
  bool isIncomplete = false;
  std::vector<CompletionItem> items;  // always sent, [] when empty
};

using HoverParams = TextDocumentPositionParams;
using DefinitionParams = TextDocumentPositionParams;

struct Hover {
  MarkupContent contents;
  std::optional<Range> range;  // left out when unset
};

struct SignatureHelpParams {
  TextDocumentIdentifier textDocument;
  Position position;
};

struct ParameterInformation {
  std::string label;
  std::string documentation;  // left out when empty
};

struct SignatureInformation {
  std::string label;
  std::string documentation;                     // left out when empty
  std::vector<ParameterInformation> parameters;  // left out when empty
  std::uint32_t activeParameter = 0;             // left out when 0
};

struct SignatureHelp {
  std::vector<SignatureInformation> signatures;  // always sent
  std::uint32_t activeSignature = 0;             // left out when 0
  std::uint32_t activeParameter = 0;             // left out when 0
};

struct DocumentSymbolParams {
  TextDocumentIdentifier textDocument;
};

inline constexpr std::int32_t kSymbolKindVariable = 13;

struct DocumentSymbol {
  std::string name;
  std::string detail;  // left out when empty
  std::int32_t kind = 0;
  Range range;
  Range selectionRange;
};

struct FormattingOptions {
  std::uint32_t tabSize = 0;
  bool insertSpaces = false;
};

struct DocumentFormattingParams {
  TextDocumentIdentifier textDocument;
  FormattingOptions options;
};

struct ReferenceContext {
  bool includeDeclaration = false;
};

struct ReferenceParams {
  TextDocumentIdentifier textDocument;
  Position position;
  ReferenceContext context;
};

using DocumentHighlightParams = TextDocumentPositionParams;

// DocumentHighlightKind values.
inline constexpr std::int32_t kHighlightRead = 2;
inline constexpr std::int32_t kHighlightWrite = 3;

struct DocumentHighlight {
  Range range;
  std::int32_t kind = 0;  // left out when 0
};

using PrepareRenameParams = TextDocumentPositionParams;

struct RenameParams {
  TextDocumentIdentifier textDocument;
  Position position;
  std::string newName;
};

// The edits of each document, by URI.
struct WorkspaceEdit {
  std::map<DocumentURI, std::vector<TextEdit>> changes;  // always sent
};

// The diagnostics a client sends along are not read: the server finds its
// own. `only` limits the kinds of action wanted; empty means any.
struct CodeActionContext {
  std::vector<std::string> only;
};

struct CodeActionParams {
  TextDocumentIdentifier textDocument;
  Range range;
  CodeActionContext context;
};

inline constexpr const char* kCodeActionQuickFix = "quickfix";

struct CodeAction {
  std::string title;
  std::string kind;
  std::vector<Diagnostic> diagnostics;  // left out when empty
  bool isPreferred = false;             // left out when false
  WorkspaceEdit edit;
};

struct FoldingRangeParams {
  TextDocumentIdentifier textDocument;
};

inline constexpr const char* kFoldingComment = "comment";

// Whole lines: the client hides the lines after startLine up to endLine.
struct FoldingRange {
  std::uint32_t startLine = 0;
  std::uint32_t endLine = 0;
  std::string kind;  // left out when empty
};

// Parameters of a method the server does not serve: any object (or null),
// kept as it came. A method that becomes served gets its own record.
struct UnservedParams {
  nlohmann::json raw;
};

// ---- JSON -------------------------------------------------------------------

void from_json(const nlohmann::json& j, Position& v);
void from_json(const nlohmann::json& j, Range& v);
void from_json(const nlohmann::json& j, Location& v);
void from_json(const nlohmann::json& j, TextDocumentIdentifier& v);
void from_json(const nlohmann::json& j, VersionedTextDocumentIdentifier& v);
void from_json(const nlohmann::json& j, TextDocumentItem& v);
void from_json(const nlohmann::json& j, TextDocumentPositionParams& v);
void from_json(const nlohmann::json& j, TextEdit& v);
void from_json(const nlohmann::json& j, MarkupContent& v);
void from_json(const nlohmann::json& j, WorkspaceFolder& v);
void from_json(const nlohmann::json& j, InitializeParams& v);
void from_json(const nlohmann::json& j, InitializedParams& v);
void from_json(const nlohmann::json& j, DidChangeConfigurationParams& v);
void from_json(const nlohmann::json& j, ExecuteCommandParams& v);
void from_json(const nlohmann::json& j, DidOpenTextDocumentParams& v);
void from_json(const nlohmann::json& j, TextDocumentContentChangeEvent& v);
void from_json(const nlohmann::json& j, DidChangeTextDocumentParams& v);
void from_json(const nlohmann::json& j, DidSaveTextDocumentParams& v);
void from_json(const nlohmann::json& j, DidCloseTextDocumentParams& v);
void from_json(const nlohmann::json& j, CompletionContext& v);
void from_json(const nlohmann::json& j, CompletionParams& v);
void from_json(const nlohmann::json& j, SignatureHelpParams& v);
void from_json(const nlohmann::json& j, DocumentSymbolParams& v);
void from_json(const nlohmann::json& j, FormattingOptions& v);
void from_json(const nlohmann::json& j, DocumentFormattingParams& v);
void from_json(const nlohmann::json& j, ReferenceContext& v);
void from_json(const nlohmann::json& j, ReferenceParams& v);
void from_json(const nlohmann::json& j, RenameParams& v);
void from_json(const nlohmann::json& j, CodeActionContext& v);
void from_json(const nlohmann::json& j, CodeActionParams& v);
void from_json(const nlohmann::json& j, FoldingRangeParams& v);
void from_json(const nlohmann::json& j, UnservedParams& v);

void to_json(nlohmann::json& j, const Position& v);
void to_json(nlohmann::json& j, const Range& v);
void to_json(nlohmann::json& j, const Location& v);
void to_json(nlohmann::json& j, const TextEdit& v);
void to_json(nlohmann::json& j, const MarkupContent& v);
void to_json(nlohmann::json& j, const InitializeResult& v);
void to_json(nlohmann::json& j, const Diagnostic& v);
void to_json(nlohmann::json& j, const PublishDiagnosticsParams& v);
void to_json(nlohmann::json& j, const LogMessageParams& v);
void to_json(nlohmann::json& j, const Documentation& v);
void to_json(nlohmann::json& j, const CompletionItem& v);
void to_json(nlohmann::json& j, const CompletionList& v);
void to_json(nlohmann::json& j, const Hover& v);
void to_json(nlohmann::json& j, const ParameterInformation& v);
void to_json(nlohmann::json& j, const SignatureInformation& v);
void to_json(nlohmann::json& j, const SignatureHelp& v);
void to_json(nlohmann::json& j, const DocumentSymbol& v);
void to_json(nlohmann::json& j, const DocumentHighlight& v);
void to_json(nlohmann::json& j, const WorkspaceEdit& v);
void to_json(nlohmann::json& j, const CodeAction& v);
void to_json(nlohmann::json& j, const FoldingRange& v);

}  // namespace quorvex::protocol
