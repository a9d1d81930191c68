#include "features/signature_help.hpp"

#include <algorithm>
#include <unordered_set>

#include "analysis/inference.hpp"
#include "features/documentation.hpp"
#include "features/guarded.hpp"

namespace quorvex::features {
namespace {

// The first parameter, in order, that neither the positional nor the named
// arguments supply; 0 when all are (or there are more positional arguments
// than parameters).
std::uint32_t ActiveParameter(const syntax::Apply& call, const analysis::Function& fn) {
  const std::size_t positional = call.args.size();
  if (positional >= fn.Params.size()) return 0;
  std::unordered_set<std::string_view> supplied;
  for (std::size_t i = 0; i < positional; ++i) supplied.insert(fn.Params[i].Name);
  for (const syntax::NamedArg& a : call.namedArgs) supplied.insert(a.name);
  for (std::size_t i = 0; i < fn.Params.size(); ++i) {
    if (!supplied.contains(fn.Params[i].Name)) return static_cast<std::uint32_t>(i);
  }
  return 0;
}

protocol::SignatureHelp Help(analysis::Resolver& resolver, syntax::Location cursor) {
  const analysis::NodeAtResult found = resolver.NodeAt(cursor);
  const auto* call = found.node != nullptr ? found.node->As<syntax::Apply>() : nullptr;
  if (call == nullptr) return {};
  const analysis::Value callee = analysis::NodeToValue(call->target, resolver);
  if (callee.Function == nullptr) return {};
  const analysis::Function& fn = *callee.Function;

  protocol::SignatureInformation info;
  info.label = CalleeName(*call) + analysis::String(fn);
  info.documentation = JoinLines(callee.Comment);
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

std::string CalleeName(const syntax::Apply& call) {
  if (call.target == nullptr) return "function";
  if (const auto* index = call.target->As<syntax::Index>()) {
    if (const auto* name = index->index != nullptr ? index->index->As<syntax::LiteralString>() : nullptr) {
      return std::string(name->value);
    }
  }
  if (const auto* var = call.target->As<syntax::Var>()) return std::string(var->name);
  return "function";
}

protocol::SignatureHelp SignatureHelp(analysis::Resolver& resolver, syntax::Location cursor) {
  return Guarded("signature help", protocol::SignatureHelp{}, [&] { return Help(resolver, cursor); });
}

}  // namespace quorvex::features
