// docsonnet: libraries document a field `x` with a sibling field `'#x'`,
// written either as a literal (`{ 'function': { args: [...], help: '...' } }`,
// `{ object: { help } }`, `{ value: { help, type } }`) or as a call of
// doc-util (`d.fn(help, args)`, `d.func.new(help, args)`, `d.obj(help)`,
// `d.val(type, help)`, `d.pkg(name, url, help)`, `d.arg(name, type)`). The
// help text and the argument types are read from the tree as written: only
// string literals count (a `'...' % x` format gives its literal), nothing is
// evaluated or inferred. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/value.hpp"
#include "analysis/value_type.hpp"
#include "syntax/node.hpp"

namespace quorvex::analysis {

// Help texts longer than this are cut (at a line end when one is near).
inline constexpr std::size_t kMaxDocsonnetHelp = 4096;

// The line shown after a help text that was cut.
inline constexpr std::string_view kCutMark = "…";

// Whether a field of this name is docsonnet's documentation of another one.
inline bool IsDocsonnetName(std::string_view name) { return !name.empty() && name.front() == '#'; }

// The body of the field `'#' + field` of the shape, or null.
const syntax::Node* DocsonnetNode(const Object& shape, std::string_view field);

struct Docsonnet {
  // The help text (a view of the tree), then kCutMark when it was cut;
  // empty when there is none or it is empty.
  CommentLines Help;
  // The type of each documented argument, by name, in order.
  std::vector<std::pair<std::string_view, ValueType>> Args;
};

// What the body of a `'#x'` field says of x; empty when it is none of the
// shapes above.
Docsonnet ReadDocsonnet(const syntax::Node* node);

}  // namespace quorvex::analysis
