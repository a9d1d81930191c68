#include "features/signature_help.hpp"

#include <algorithm>
#include <unordered_set>

#include "analysis/docsonnet.hpp"
#include "analysis/inference.hpp"
#include "features/call_at_cursor.hpp"
#include "features/documentation.hpp"
#include "features/guarded.hpp"

namespace quorvex::features {
namespace {

syntax::Location LocationAt(const support::TextLines& lines, std::size_t offset) {
  const auto [line, column] = lines.LineColumn(offset);
  return syntax::Location{static_cast<int>(line) + 1, static_cast<int>(column) + 1};
}

bool Before(syntax::Location a, syntax::Location b) {
  return a.line < b.line || (a.line == b.line && a.column < b.column);
}

// The bytes a range covers in a text.
std::string_view TextOf(const support::TextLines& lines, const syntax::Range& r) {
  const std::size_t begin = lines.Offset(static_cast<std::size_t>(r.begin.line - 1), static_cast<std::size_t>(r.begin.column - 1));
  const std::size_t end = lines.Offset(static_cast<std::size_t>(r.end.line - 1), static_cast<std::size_t>(r.end.column - 1));
  return end >= begin ? lines.Text().substr(begin, end - begin) : std::string_view();
}

struct Callee {
  const syntax::Node* target = nullptr;
  std::string name;
};

// The callee of the call whose "(" is at `paren` in the tree: the target of
// the call node there when the tree has it (its arguments all after the
// "("), else the expression that ends where the token before "(" ends.
Callee FindCallee(analysis::Resolver& resolver, syntax::Location paren, syntax::Location calleeEnd) {
  const analysis::NodeAtResult atParen = resolver.NodeAt(paren);
  for (std::size_t i = atParen.stack.size(); i-- > 0;) {
    const auto* call = atParen.stack[i] != nullptr ? atParen.stack[i]->As<syntax::Apply>() : nullptr;
    if (call == nullptr || call->target == nullptr || !call->target->HasRange()) continue;
    // Its own parentheses come after the target; a call that ends at this
    // "(" is the callee of another.
    if (Before(calleeEnd, call->target->range().end) || !Before(paren, call->range().end)) continue;
    bool argsAfter = true;
    for (const syntax::Node* a : call->args) {
      if (a != nullptr && a->HasRange() && Before(a->range().begin, paren)) argsAfter = false;
    }
    for (const syntax::NamedArg& a : call->namedArgs) {
      if (a.value != nullptr && a.value->HasRange() && Before(a.value->range().begin, paren)) argsAfter = false;
    }
    if (argsAfter) return {call->target, CalleeName(*call)};
  }
  const analysis::NodeAtResult atEnd = resolver.NodeAt(calleeEnd);
  for (std::size_t i = atEnd.stack.size(); i-- > 0;) {
    const syntax::Node* n = atEnd.stack[i];
    if (n != nullptr && n->HasRange() && n->range().end == calleeEnd) return {n, CalleeName(n)};
  }
  return {};
}

// The parameter the cursor's argument supplies: the one it names, else the
// one at its place; after named arguments (where a positional one cannot
// follow), the first parameter no argument before it supplies. An index
// past the parameters when none fits.
std::uint32_t ActiveParameter(const CallAtCursor& call, const analysis::Function& fn) {
  const std::size_t count = fn.Params.size();
  if (!call.named.empty()) {
    for (std::size_t i = 0; i < count; ++i) {
      if (fn.Params[i].Name == call.named) return static_cast<std::uint32_t>(i);
    }
    return static_cast<std::uint32_t>(count);
  }
  if (call.namedBefore.empty()) return static_cast<std::uint32_t>(call.argument);
  const std::size_t positional = call.argument - std::min(call.argument, call.namedBefore.size());
  std::unordered_set<std::string_view> supplied(call.namedBefore.begin(), call.namedBefore.end());
  for (std::size_t i = 0; i < count; ++i) {
    if (i >= positional && !supplied.contains(fn.Params[i].Name)) return static_cast<std::uint32_t>(i);
  }
  return static_cast<std::uint32_t>(count);
}

protocol::SignatureHelp Help(analysis::Resolver& resolver, const support::TextLines& text, std::size_t cursor,
                             const support::TextLines& parsed) {
  const std::optional<CallAtCursor> call = CallAt(text.Text(), cursor);
  if (!call) return {};
  const Callee callee =
      FindCallee(resolver, LocationAt(text, call->openParen), LocationAt(text, call->calleeEnd));
  if (callee.target == nullptr) return {};
  // The tree may be of an earlier text: its callee must be written there as
  // it is now.
  if (TextOf(parsed, callee.target->range()) != TextOf(text, callee.target->range())) return {};
  const analysis::Value value = analysis::NodeToValue(callee.target, resolver);
  if (value.Function == nullptr) return {};

  // Parameters without a type of their own take the one docsonnet gives.
  const analysis::Docsonnet doc = analysis::ReadDocsonnet(value.DocNode);
  analysis::Function fn = *value.Function;
  for (analysis::Param& p : fn.Params) {
    if (p.Type != analysis::ValueType::kAny) continue;
    for (const auto& [name, type] : doc.Args) {
      if (name == p.Name) p.Type = type;
    }
  }

  protocol::SignatureInformation info;
  info.label = callee.name + analysis::String(fn);
  info.documentation = PlainDoc(DocParts{doc.Help, value.Comment, {}});
  for (const analysis::Param& p : fn.Params) {
    info.parameters.push_back(protocol::ParameterInformation{analysis::String(p), JoinLines(p.Comment)});
  }
  info.activeParameter = ActiveParameter(*call, fn);

  protocol::SignatureHelp help;
  help.activeParameter = info.activeParameter;
  help.signatures.push_back(std::move(info));
  return help;
}

}  // namespace

std::string CalleeName(const syntax::Node* target) {
  if (target == nullptr) return "function";
  if (const auto* index = target->As<syntax::Index>()) {
    if (const auto* name = index->index != nullptr ? index->index->As<syntax::LiteralString>() : nullptr) {
      return std::string(name->value());
    }
  }
  if (const auto* var = target->As<syntax::Var>()) return std::string(var->name());
  return "function";
}

std::string CalleeName(const syntax::Apply& call) { return CalleeName(call.target); }

protocol::SignatureHelp SignatureHelp(analysis::Resolver& resolver, const support::TextLines& text, std::size_t cursor,
                                      const support::TextLines& parsed) {
  return Guarded("signature help", protocol::SignatureHelp{}, [&] { return Help(resolver, text, cursor, parsed); });
}

}  // namespace quorvex::features
