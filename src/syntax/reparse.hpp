// Parsing a changed text again by its one changed object field. Jsonnet files
// are mostly one object of fields, and a keystroke changes one of them: the
// tree of the new text is the earlier tree with that field parsed again and
// the objects and locals above it copied; every other subtree is shared. The
// result is exactly the tree Parse would give (nodes, ranges, fodder, the
// lines of comments, the errors), or nothing when that cannot be made sure
// of cheaply, and the caller parses the whole text.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "syntax/parse.hpp"
#include "syntax/static_error.hpp"

namespace quorvex::syntax {

// The tree of `text` made from `earlier`, a tree of an earlier text of the
// same file: exactly what Parse gives (nodes, errors and all), or none when
// that cannot be made sure of cheaply and the caller parses the whole text.
// Only what the texts differ in is parsed again, against the earlier whole
// parse (never a chain of partial ones). The change must lie within one
// field of an object (descending through locals, their binds' values and
// field values that are locals or objects), line breaks typed or deleted
// there included, and leave the field's name alone; or between two fields of
// such an object, where only new fields and the second field's fodder may
// come of it. A text with errors is parsed so too: the field that breaks,
// when the rest of the text is valid (recovering as the whole parse would,
// up to where the field ends or the next member begins), and a valid field
// of a text whose errors lie elsewhere (and where the recovering parse read
// nothing by indentation alone). Any thread.
std::optional<Tree> Reparse(const Tree& earlier, std::shared_ptr<const std::string> text);

}  // namespace quorvex::syntax
