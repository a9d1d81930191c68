#include "features/completion.hpp"

#include <unordered_set>

#include <fmt/format.h>

#include "analysis/comments.hpp"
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

std::vector<CompletionItem> FieldItems(const syntax::Node* node, analysis::Resolver& resolver) {
  if (node == nullptr) return {};
  const analysis::Value v = analysis::NodeToValue(node, resolver);
  if (!v.Object) return {};
  if (analysis::IsStdLibValue(v)) return StdLibCompletionItems();
  std::vector<CompletionItem> items;
  items.reserve(v.Object->Fields().size());
  for (const analysis::Field& f : v.Object->Fields()) {
    CompletionItem item;
    item.label = f.Name;
    item.insertText = analysis::SafeIdent(f.Name);
    item.detail = valueToDetail(analysis::NodeToValue(f.Node, resolver));
    if (!f.Comment.empty()) item.documentation = JoinLines(f.Comment);
    const std::int32_t kind = typeToCompletionKind(f.Type);
    item.kind = kind != 0 ? kind : protocol::kCompletionKindField;
    items.push_back(std::move(item));
  }
  return items;
}

std::vector<CompletionItem> SnippetItems(const std::vector<analysis::Field>& fields) {
  std::vector<CompletionItem> items;
  items.reserve(fields.size());
  for (const analysis::Field& f : fields) {
    CompletionItem item;
    item.label = f.Name;
    item.insertText = analysis::SafeIdent(f.Name) + ": $1,$0";
    item.insertTextFormat = protocol::kInsertTextFormatSnippet;
    item.kind = protocol::kCompletionKindField;
    item.detail = std::string(analysis::String(f.Type));
    if (!f.Comment.empty()) item.documentation = JoinLines(f.Comment);
    items.push_back(std::move(item));
  }
  return items;
}

std::string SortText(int stackPos, std::string_view name) { return fmt::format("{:3d}_{}", stackPos, name); }

std::vector<CompletionItem> VariableItems(const syntax::Node* node, analysis::Resolver& resolver) {
  std::vector<CompletionItem> items;
  for (const analysis::Var& var : resolver.Vars(node).All()) {
    CompletionItem item;
    item.label = std::string(var.Name);
    if (var.Node == nullptr) {
      item.kind = protocol::kCompletionKindVariable;
      item.sortText = SortText(0, var.Name);
      items.push_back(std::move(item));
      continue;
    }
    const analysis::Value v = analysis::NodeToValue(var.Node, resolver);
    // Documentation written above the definition comes first.
    analysis::CommentLines doc;
    analysis::AppendComment(doc, var.LocalFodder);
    analysis::AppendComment(doc, var.NameFodder);
    doc.insert(doc.end(), v.Comment.begin(), v.Comment.end());
    item.insertText = item.label;
    item.detail = std::string(analysis::String(v.Type));
    if (!doc.empty()) item.documentation = JoinLines(doc);
    const std::int32_t kind = typeToCompletionKind(v.Type);
    item.kind = kind != 0 ? kind : protocol::kCompletionKindVariable;
    item.sortText = SortText(var.StackPos, var.Name);
    items.push_back(std::move(item));
  }
  return items;
}

protocol::CompletionList Complete(analysis::Resolver& resolver, syntax::Location cursor,
                                  const CompletionTrigger& trigger, const ImportBases& bases) {
  protocol::CompletionList list;
  const bool dot = trigger.lastCharIsDot || trigger.character == ".";
  const bool slash = trigger.character == "/";
  // After a dot, the node that ends at the dot: the expression before it.
  syntax::Location at = cursor;
  if (dot) at.column -= 1;
  const analysis::NodeAtResult found = resolver.NodeAt(at);
  if (const auto* import = found.node != nullptr ? found.node->As<syntax::Import>() : nullptr) {
    const std::string_view path = import->path != nullptr ? import->path->value : std::string_view();
    list.items = ImportPathItems(path, bases);
  } else if (slash) {
    // A "/" outside an import path offers nothing.
  } else if (dot) {
    list.items = FieldItems(found.node, resolver);
  } else if (auto fields = isObjectFieldsCompletion(found.stack, resolver)) {
    list.items = SnippetItems(*fields);
  } else {
    list.items = VariableItems(found.node, resolver);
  }
  return list;
}

}  // namespace

protocol::CompletionList Completion(analysis::Resolver& resolver, syntax::Location cursor,
                                    const CompletionTrigger& trigger, const ImportBases& bases) {
  return Guarded("completion", protocol::CompletionList{},
                 [&] { return Complete(resolver, cursor, trigger, bases); });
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
  if (object == nullptr || binary == nullptr || binary->op != syntax::BinaryOp::kPlus || binary->right != object) {
    return std::nullopt;
  }

  const analysis::Value left = analysis::NodeToValue(binary->left, resolver);
  std::unordered_set<std::string_view> written;
  for (const syntax::Field& f : object->fields) {
    if (const auto* name = f.name != nullptr ? f.name->As<syntax::LiteralString>() : nullptr) {
      written.insert(name->value);
    }
  }
  if (!left.Object || left.Object->Fields().empty()) return std::nullopt;
  std::vector<analysis::Field> missing;
  for (const analysis::Field& f : left.Object->Fields()) {
    if (!f.Hidden && !written.contains(f.Name)) missing.push_back(f);
  }
  return missing;
}

}  // namespace quorvex::features
