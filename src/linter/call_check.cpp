/*
 * Compares one call with its callee's inferred value and collects findings instead of stopping at
 * the first, so a single call can yield several. Only a callee that is no function, or whose
 * signature is unknown, ends the check early. Positional and named arguments share one set of
 * supplied parameter names, which is how a clash between the two kinds is noticed.
 */
#include "linter/call_check.hpp"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "analysis/inference.hpp"
#include "linter/diagnostic.hpp"

namespace quorvex::linter {
namespace {

using analysis::ValueType;

// A warning when the argument's inferred type is known and is not the
// parameter's; types must be equal, and any on either side says nothing.
void checkArgumentType(const analysis::Param& param, const syntax::Node* arg, analysis::Resolver& resolver,
                       const NodeRange& range, std::vector<protocol::Diagnostic>& out) {
  // Tested before inference, so a parameter without a known type costs no work.
  if (param.Type == ValueType::kAny) return;
  const ValueType got = analysis::NodeToValue(arg, resolver).Type;
  if (got == ValueType::kAny || got == param.Type) return;
  out.push_back(newDiag(range, kSeverityWarning, DiagCode::TypeMismatch,
                        fmt::format("mismatched argument type for '{}' expected '{}' got '{}'", param.Name,
                                    analysis::String(param.Type), analysis::String(got))));
}

}  // namespace

std::vector<protocol::Diagnostic> checkFunctionCall(const analysis::Value& callee, const syntax::Apply& apply,
                                                    analysis::Resolver& resolver) {
  std::vector<protocol::Diagnostic> out;
  const NodeRange range(apply);

  // Without a signature, repeated names are all that can be checked. With one, the loop at the end
  // reports them, so the two never report the same argument.
  if (callee.Function == nullptr) {
    std::unordered_set<std::string_view> met;
    for (const syntax::NamedArg& arg : apply.namedArgs) {
      if (!met.insert(arg.name).second) {
        out.push_back(newDiag(range, kSeverityWarning, DiagCode::ArgumentCardinality, "duplicate named argument"));
      }
    }
  }
  // A callee of type any may still be a function, so it is let through.
  if (callee.Type != ValueType::kAny && callee.Type != ValueType::kFunction) {
    out.push_back(newDiag(range, kSeverityError, DiagCode::TypeMismatch,
                          fmt::format("calling non-function type '{}'", analysis::String(callee.Type))));
    return out;
  }
  if (callee.Function == nullptr) return out;

  const std::vector<analysis::Param>& params = callee.Function->Params;
  const std::size_t given = apply.args.size() + apply.namedArgs.size();
  if (given > params.size()) {
    out.push_back(newDiag(range, kSeverityError, DiagCode::ArgumentCardinality,
                          fmt::format("too many arguments in function call ({} arguments for {} parameters)", given,
                                      params.size())));
  }
  std::unordered_map<std::string_view, const analysis::Param*> byName;
  std::size_t required = 0;
  for (const analysis::Param& p : params) {
    // The keys are views into the callee's parameters, which outlive the map; if a name occurs
    // twice, the first parameter is kept.
    byName.try_emplace(p.Name, &p);
    if (p.Default == nullptr) ++required;
  }
  // For parameters `a, b, c=1`, required is 2: one argument is too few, two or three fit, and four
  // are too many.
  if (given < required) {
    out.push_back(newDiag(range, kSeverityError, DiagCode::ArgumentCardinality,
                          fmt::format("too few arguments in function call ({} arguments for {} required parameters)",
                                      given, required)));
  }

  std::unordered_set<std::string_view> supplied;
  // Bounded by both lists, since a wrong count does not end the check: surplus arguments have no
  // parameter to be compared with.
  for (std::size_t j = 0; j < apply.args.size() && j < params.size(); ++j) {
    supplied.insert(params[j].Name);
    checkArgumentType(params[j], apply.args[j], resolver, range, out);
  }
  for (const syntax::NamedArg& arg : apply.namedArgs) {
    // Positional arguments have already entered their parameters' names, so `f(1, a=2)` with first
    // parameter `a` is a duplicate as well. The argument is still looked up and type-checked
    // afterwards.
    if (!supplied.insert(arg.name).second) {
      out.push_back(newDiag(range, kSeverityWarning, DiagCode::ArgumentCardinality,
                            fmt::format("duplicate named argument '{}'", arg.name)));
    }
    auto it = byName.find(arg.name);
    if (it == byName.end()) {
      out.push_back(newDiag(range, kSeverityError, DiagCode::UnknownArgument,
                            fmt::format("unknown named argument '{}'", arg.name)));
      continue;
    }
    checkArgumentType(*it->second, arg.value, resolver, range, out);
  }
  return out;
}

}  // namespace quorvex::linter
