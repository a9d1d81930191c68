#include "features/completion.hpp"

#include <cctype>
#include <unordered_set>

#include <fmt/format.h>

#include "analysis/comments.hpp"
#include "analysis/docsonnet.hpp"
#include "analysis/inference.hpp"
#include "analysis/keywords.hpp"
#include "analysis/stdlib.hpp"
#include "features/documentation.hpp"
#include "features/guarded.hpp"
#include "features/stdlib_completion.hpp"
#include "support/go_text.hpp"

namespace quorvex::features {
namespace {

using analysis::ValueType;
using protocol::CompletionItem;

// An empty text becomes no documentation at all, so an item with neither help nor comment leaves
// the field unset instead of carrying an empty string or empty markup.
std::optional<protocol::Documentation> ItemDoc(const DocParts& doc, DocFormat format) {
  if (format == DocFormat::kMarkdown) {
    std::string text = MarkdownDoc(doc);
    if (text.empty()) return std::nullopt;
    return protocol::MarkupContent{protocol::kMarkupMarkdown, std::move(text)};
  }
  std::string text = PlainDoc(doc);
  if (text.empty()) return std::nullopt;
  return text;
}

// The documentation of a field of `shape`: its docsonnet help, then its
// comment lines.
DocParts FieldDoc(const analysis::Object& shape, const analysis::Field& f) {
  DocParts doc;
  doc.help = analysis::ReadDocsonnet(analysis::DocsonnetNode(shape, f.Name)).Help;
  doc.comment = f.Comment;
  return doc;
}

std::vector<CompletionItem> FieldItems(const analysis::Value& v, analysis::Resolver& resolver, DocFormat format) {
  if (!v.Object) return {};
  if (analysis::IsStdLibValue(v)) return StdLibCompletionItems();
  std::vector<CompletionItem> items;
  items.reserve(v.Object->Fields().size());
  for (const analysis::Field& f : v.Object->Fields()) {
    // docsonnet's documentation fields document the others; they are not
    // used in code.
    if (analysis::IsDocsonnetName(f.Name)) continue;
    CompletionItem item;
    item.label = f.Name;
    item.insertText = analysis::SafeIdent(f.Name);
    item.detail = valueToDetail(analysis::NodeToValue(f.Node, resolver));
    item.documentation = ItemDoc(FieldDoc(*v.Object, f), format);
    const std::int32_t kind = typeToCompletionKind(f.Type);
    item.kind = kind != 0 ? kind : protocol::kCompletionKindField;
    items.push_back(std::move(item));
  }
  return items;
}

// Whether the text before the cursor ends with the keyword and a dot.
bool EndsWithKeywordDot(std::string_view before, std::string_view keyword) {
  if (!before.ends_with('.')) return false;
  before.remove_suffix(1);
  if (!before.ends_with(keyword)) return false;
  before.remove_suffix(keyword.size());
  if (before.empty()) return true;
  // The byte before the keyword must not continue a name or a path: `myself.` fails on `y` and
  // `a.self.` on the dot, while `(self.` and a bare `self.` pass. The cast keeps isalnum defined
  // for bytes above 127.
  const char c = before.back();
  return !(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.');
}

bool IsIdentifierByte(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The identifier the cursor stands at the end of or inside, as 0-based byte
// columns of its line: typed before the cursor from `begin`, going on to
// `end`. Without one (digits begin a number, not a word), all three are the
// cursor's column.
struct Word {
  std::size_t begin = 0;
  std::size_t cursor = 0;
  std::size_t end = 0;
  bool onLine = false;  // false: the cursor is not on its line's text

  bool Typed() const { return begin < cursor; }
};

Word WordAt(std::string_view line, syntax::Location cursor) {
  Word w;
  if (cursor.column < 1 || static_cast<std::size_t>(cursor.column - 1) > line.size()) return w;
  w.onLine = true;
  w.begin = w.cursor = w.end = static_cast<std::size_t>(cursor.column - 1);
  while (w.begin > 0 && IsIdentifierByte(line[w.begin - 1])) --w.begin;
  if (w.begin < w.cursor && std::isdigit(static_cast<unsigned char>(line[w.begin]))) {
    w.begin = w.cursor;
    return w;
  }
  while (w.end < line.size() && IsIdentifierByte(line[w.end])) ++w.end;
  return w;
}

// The value before the dot at 1-based column `dot` of the cursor's line:
// the `x` of the tree's own `x.name` at the cursor (`atCursor`; `x.` with
// the member missing where the text does not parse yet), wherever its dot
// stands, and the object `super.` extends. Else (a dot the tree did not
// read as a member's) the expression that ends at the dot, with `super` and
// `self` found from the text `before` (up to and with the dot).
analysis::Value DotTarget(analysis::Resolver& resolver, const analysis::NodeAtResult& atCursor, syntax::Location dot,
                          std::string_view before) {
  const syntax::Node* n = atCursor.node;
  // On the member missing after the dot: the index it is missing from.
  if (analysis::IsMissing(n) && atCursor.stack.size() >= 2) {
    const syntax::Node* parent = atCursor.stack[atCursor.stack.size() - 2];
    const auto* index = parent != nullptr ? parent->As<syntax::Index>() : nullptr;
    const auto* super = parent != nullptr ? parent->As<syntax::SuperIndex>() : nullptr;
    if ((index != nullptr && static_cast<const syntax::Node*>(index->index) == n) ||
        (super != nullptr && static_cast<const syntax::Node*>(super->index) == n)) {
      n = parent;
    }
  }
  if (n != nullptr) {
    if (n->As<syntax::SuperIndex>() != nullptr && EndsWithKeywordDot(before, "super")) {
      return analysis::superToValue(atCursor.stack, resolver);
    }
    if (const auto* index = n->As<syntax::Index>();
        index != nullptr && index->target != nullptr && index->target->HasRange() &&
        index->target->range().end <= dot &&
        (index->index == nullptr || !index->index->HasRange() || analysis::IsMissing(index->index))) {
      return analysis::NodeToValue(index->target, resolver);
    }
  }
  const analysis::NodeAtResult found = resolver.NodeAt(dot);
  if (EndsWithKeywordDot(before, "super")) return analysis::superToValue(found.stack, resolver);
  if (found.node == nullptr) return {};
  if (found.node->kind != syntax::NodeKind::kSelf && EndsWithKeywordDot(before, "self")) {
    return analysis::selfToValue(found.stack, resolver);
  }
  return analysis::NodeToValue(found.node, resolver);
}

// Gives each item the edit that replaces the word typed before the cursor
// (and, for a client that takes both, the whole word). A field whose name
// is not an identifier is inserted as an index, `["a-b"]`, which takes the
// place of the dot too; the client then filters it by the dot and its name.
void AddEdits(std::vector<CompletionItem>& items, const Word& word, int line, bool dot, bool insertReplace) {
  const auto lineNo = static_cast<std::uint32_t>(line - 1);
  const auto at = [lineNo](std::size_t column) { return protocol::Position{lineNo, static_cast<std::uint32_t>(column)}; };
  for (CompletionItem& item : items) {
    std::string text = item.insertText.empty() ? item.label : item.insertText;
    const bool replacesDot = dot && text.starts_with('[');
    if (!word.Typed() && !replacesDot) continue;
    const std::size_t begin = replacesDot ? word.begin - 1 : word.begin;
    if (replacesDot) item.filterText = "." + item.label;
    const protocol::Range insert{at(begin), at(word.cursor)};
    if (insertReplace) {
      item.textEdit = protocol::InsertReplaceEdit{std::move(text), insert, protocol::Range{at(begin), at(word.end)}};
    } else {
      item.textEdit = protocol::TextEdit{insert, std::move(text)};
    }
  }
}

std::vector<CompletionItem> SnippetItems(const std::vector<analysis::Field>& fields, DocFormat format) {
  std::vector<CompletionItem> items;
  items.reserve(fields.size());
  for (const analysis::Field& f : fields) {
    CompletionItem item;
    item.label = f.Name;
    // Tab stop `$1` is the field's value and `$0`, where the cursor ends, lies after the comma, so
    // the next field can follow at once.
    item.insertText = analysis::SafeIdent(f.Name) + ": $1,$0";
    item.insertTextFormat = protocol::kInsertTextFormatSnippet;
    item.kind = protocol::kCompletionKindField;
    item.detail = std::string(analysis::String(f.Type));
    item.documentation = ItemDoc(DocParts{{}, f.Comment, {}}, format);
    items.push_back(std::move(item));
  }
  return items;
}

// The width of 3 pads with spaces, and a space sorts before digits, so position 5 comes before
// position 12 when the keys are compared as text; unpadded, `12_x` would come before `5_x`. Names
// break ties.
std::string SortText(int stackPos, std::string_view name) { return fmt::format("{:3d}_{}", stackPos, name); }

std::vector<CompletionItem> VariableItems(const syntax::Node* node, analysis::Resolver& resolver, DocFormat format) {
  std::vector<CompletionItem> items;
  for (const analysis::Var& var : resolver.Vars(node).All()) {
    CompletionItem item;
    item.label = std::string(var.Name);
    // A variable without an expression has no value to infer, so it gets neither detail nor
    // documentation, and position 0 in its sort key whatever its StackPos.
    if (var.Node == nullptr) {
      item.kind = protocol::kCompletionKindVariable;
      item.sortText = SortText(0, var.Name);
      items.push_back(std::move(item));
      continue;
    }
    const analysis::Value v = analysis::NodeToValue(var.Node, resolver);
    // Documentation written above the definition comes first, after
    // docsonnet's.
    DocParts doc = DocOf(v);
    analysis::CommentLines above;
    analysis::AppendComment(above, var.LocalFodder);
    analysis::AppendComment(above, var.NameFodder);
    doc.comment.insert(doc.comment.begin(), above.begin(), above.end());
    item.insertText = item.label;
    item.detail = std::string(analysis::String(v.Type));
    item.documentation = ItemDoc(doc, format);
    const std::int32_t kind = typeToCompletionKind(v.Type);
    item.kind = kind != 0 ? kind : protocol::kCompletionKindVariable;
    item.sortText = SortText(var.StackPos, var.Name);
    items.push_back(std::move(item));
  }
  return items;
}

protocol::CompletionList Complete(analysis::Resolver& resolver, syntax::Location cursor,
                                  const CompletionRequest& request, const ImportBases& bases, DocFormat format) {
  protocol::CompletionList list;
  const Word word = WordAt(request.line, cursor);
  // A "." trigger is the text's own dot, just before the cursor.
  const bool dot = word.onLine && word.begin > 0 && request.line[word.begin - 1] == '.';
  const bool slash = request.character == "/";
  const syntax::Location start{cursor.line, static_cast<int>(word.begin) + 1};
  const analysis::NodeAtResult atCursor = resolver.NodeAt(cursor);
  if (const auto* import = atCursor.node != nullptr ? atCursor.node->As<syntax::Import>() : nullptr) {
    // The client filters file names by the word it sees; a path's parts
    // are not identifiers.
    const std::string_view path = import->path != nullptr ? import->path->value() : std::string_view();
    list.items = ImportPathItems(path, bases);
    return list;
  }
  if (slash) return list;  // a "/" outside an import path offers nothing
  if (dot) {
    const syntax::Location dotAt{cursor.line, static_cast<int>(word.begin)};
    list.items = FieldItems(DotTarget(resolver, atCursor, dotAt, request.line.substr(0, word.begin)), resolver, format);
  } else {
    // What the word's start would give: the cursor's place while nothing is typed.
    const analysis::NodeAtResult found = word.Typed() ? resolver.NodeAt(start) : atCursor;
    if (auto fields = isObjectFieldsCompletion(found.stack, resolver)) {
      list.items = SnippetItems(*fields, format);
    } else {
      list.items = VariableItems(found.node, resolver, format);
    }
  }
  AddEdits(list.items, word, cursor.line, dot, request.insertReplace);
  return list;
}

}  // namespace

protocol::CompletionList Completion(analysis::Resolver& resolver, syntax::Location cursor,
                                    const CompletionRequest& request, const ImportBases& bases, DocFormat format) {
  return Guarded("completion", protocol::CompletionList{},
                 [&] { return Complete(resolver, cursor, request, bases, format); });
}

std::int32_t typeToCompletionKind(ValueType t) {
  switch (t) {
    case ValueType::kFunction: return protocol::kCompletionKindFunction;
    case ValueType::kObject: return protocol::kCompletionKindStruct;
    case ValueType::kAny:
    case ValueType::kArray:
    case ValueType::kBoolean:
    case ValueType::kNumber:
    case ValueType::kString:
    case ValueType::kNull: return protocol::kCompletionKindVariable;
  }
  return 0;
}

std::string valueToDetail(const analysis::Value& v) {
  if (v.Function != nullptr) return "function" + analysis::String(v.Function.get());
  // Exactly one comment line is taken as the literal's own text: the string hi shows as
  // string("hi") and the number 3 as number(3). With none or several, the type's name is shown.
  if (v.Type == ValueType::kString && v.Comment.size() == 1) return "string(" + support::Quote(v.Comment[0]) + ")";
  if (v.Type == ValueType::kNumber && v.Comment.size() == 1) return "number(" + std::string(v.Comment[0]) + ")";
  return std::string(analysis::String(v.Type));
}

std::optional<std::vector<analysis::Field>> isObjectFieldsCompletion(std::span<const syntax::Node* const> stack,
                                                                     analysis::Resolver& resolver) {
  if (stack.size() < 2) return std::nullopt;
  const auto* object = stack.back() != nullptr ? stack.back()->As<syntax::Object>() : nullptr;
  const syntax::Node* parent = stack[stack.size() - 2];
  const auto* binary = parent != nullptr ? parent->As<syntax::Binary>() : nullptr;
  // Only the literal on the right extends the left operand; inside the left
  // one the variables are offered as anywhere else.
  if (object == nullptr || binary == nullptr || binary->op() != syntax::BinaryOp::kPlus || binary->right != object) {
    return std::nullopt;
  }

  const analysis::Value left = analysis::NodeToValue(binary->left, resolver);
  std::unordered_set<std::string_view> written;
  for (const syntax::Field& f : object->fields) {
    // Only names held as string literals in the tree count; a computed name cannot be compared
    // here, so a field it may produce is still offered.
    if (const auto* name = f.name != nullptr ? f.name->As<syntax::LiteralString>() : nullptr) {
      written.insert(name->value());
    }
  }
  if (!left.Object || left.Object->Fields().empty()) return std::nullopt;
  std::vector<analysis::Field> missing;
  for (const analysis::Field& f : left.Object->Fields()) {
    // For `{a: 1, b:: 2, c: 3} + {c: 4}` this keeps `a` alone: `b` is hidden and `c` is already
    // written.
    if (!f.Hidden && !written.contains(f.Name) && !analysis::IsDocsonnetName(f.Name)) missing.push_back(f);
  }
  return missing;
}

}  // namespace quorvex::features
