// textDocument/hover over the tree of the text the request followed: the inferred type
// of the innermost expression at the cursor, its signature when it is a
// function, and its documentation (docsonnet's help first), as plain text
// or, for clients that render it, as markdown. The range is that of the
// expression under the cursor (where the editor anchors the box), in byte
// columns. Runs on the task that owns the resolver.
#pragma once

#include <optional>

#include "analysis/resolver.hpp"
#include "analysis/value.hpp"
#include "features/documentation.hpp"
#include "protocol/protocol.hpp"
#include "syntax/location.hpp"

namespace quorvex::features {

// The hover at `cursor` (1-based line and byte column), or none when no
// expression lies there (nor where the text did not parse: an Unparsed
// node; the expressions read inside it have their hovers).
std::optional<protocol::Hover> Hover(analysis::Resolver& resolver, syntax::Location cursor,
                                     DocFormat format = DocFormat::kPlainText);

// The type's name, then the signature of a function, then a line feed and
// the documentation (PlainDoc) when there is any.
std::string HoverText(const analysis::Value& v);

// The type or signature in a fenced jsonnet block, then the documentation as
// prose (MarkdownDoc) after a blank line.
std::string HoverMarkdown(const analysis::Value& v);

}  // namespace quorvex::features
