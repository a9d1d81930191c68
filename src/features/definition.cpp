#include "features/definition.hpp"

#include "analysis/inference.hpp"
#include "analysis/source_range.hpp"
#include "features/byte_range.hpp"
#include "features/guarded.hpp"
#include "support/uri.hpp"

namespace quorvex::features {
namespace {

// Where the value is written. A value that stands for a variable whose
// binding has no expression (a parameter without a default) would point at
// the use itself; its declaration is the place to go.
analysis::SourceRange TargetOf(const analysis::Value& v, analysis::Resolver& resolver) {
  const auto* var = v.Node != nullptr ? v.Node->As<syntax::Var>() : nullptr;
  if (var != nullptr && v.Range == analysis::RangeOf(var)) {
    const std::optional<analysis::Var> bound = resolver.Lookup(*var);
    if (bound && bound->Node == nullptr && bound->Loc.IsSet()) return bound->Loc;
  }
  return v.Range;
}

std::vector<protocol::Location> Locate(analysis::Resolver& resolver, syntax::Location cursor) {
  const analysis::NodeAtResult found = resolver.NodeAt(cursor);
  // Text that did not parse is written nowhere else.
  if (found.node == nullptr || found.node->kind == syntax::NodeKind::kUnparsed) return {};
  const analysis::SourceRange target = TargetOf(analysis::NodeToValue(found.node, resolver), resolver);
  // Catalogue values have no place in any file.
  if (!target.IsSet()) return {};
  return {protocol::Location{support::PathToURI(target.file), ByteRange(target)}};
}

}  // namespace

std::vector<protocol::Location> Definition(analysis::Resolver& resolver, syntax::Location cursor) {
  return Guarded("definition", std::vector<protocol::Location>{}, [&] { return Locate(resolver, cursor); });
}

}  // namespace quorvex::features
