// The call around a cursor, found from the tokens of the text as typed (not
// from a tree, so it works while the text does not parse): the innermost
// call whose "(" is open at the cursor, and which of its arguments the
// cursor is in. Strings, comments and text blocks are skipped and brackets
// nested; the scan tolerates any text (unbalanced brackets, a ")" without
// "(", unterminated strings). Pure; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace quorvex::features {

struct CallAtCursor {
  std::size_t openParen = 0;  // byte offset of the call's "("
  std::size_t calleeEnd = 0;  // byte offset just after the token before "("
  // The argument the cursor is in: the commas at the call's own depth
  // between "(" and the cursor.
  std::size_t argument = 0;
  // The name of the argument the cursor is in when it is written `name=...`.
  std::string_view named;
  // The names of the named arguments before it.
  std::vector<std::string_view> namedBefore;
};

// The innermost call whose "(" lies before byte `cursor` of `text` and is
// not closed before it; none when there is no such call, when the cursor is
// inside a string or a comment, or when the innermost open parenthesis is a
// parameter list (`function(`, `local f(`, a method `f(` in an object).
std::optional<CallAtCursor> CallAt(std::string_view text, std::size_t cursor);

}  // namespace quorvex::features
