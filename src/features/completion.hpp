// textDocument/completion over the tree of the text the request followed
// (a text that does not parse has its tree too: a member missing after a
// dot, a call left open, an operand missing are read there).
// An identifier the cursor stands at the end of or inside is a word being
// typed: the items are those its start would give, each with an edit that
// replaces the word up to the cursor. The place decides which of four
// contexts applies:
//   - inside an import path: the files and directories the path continues with;
//   - after a "." (and the word typed after it): the fields of the object
//     before the dot (the prepared standard-library items after "std.");
//   - inside an object literal that extends another object with "+": the
//     extended object's fields the literal lacks, as snippets;
//   - anywhere else: the variables in scope, ordered by how close they are
//     bound (sortText).
// Fields named like docsonnet's documentation (`#x`) are left out; their
// help documents field x. Nothing is filtered by what has been typed; the
// client does that, against the text its edit replaces.
//
// Runs on the task that owns the resolver; reads the file system for import
// paths.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/resolver.hpp"
#include "analysis/value.hpp"
#include "analysis/value_type.hpp"
#include "features/documentation.hpp"
#include "features/import_path_completion.hpp"
#include "protocol/protocol.hpp"
#include "syntax/location.hpp"
#include "syntax/node.hpp"

namespace quorvex::features {

// What completion reads of the request besides the tree.
struct CompletionRequest {
  std::string_view character;  // the request's trigger character; empty when none
  // The cursor's line of the text the request followed (empty past its
  // end). The word before the cursor and a "." before that word are read
  // there: the tree keeps no punctuation, and holds no word where the text
  // did not parse.
  std::string_view line;
  // The client takes an InsertReplaceEdit, which also says how far the
  // word goes on after the cursor.
  bool insertReplace = false;
};

// The completion list at `cursor` (1-based line, byte column of the cursor
// plus one) of the resolver's document; edits count bytes on that line.
// Never fails: what cannot be known gives fewer items.
protocol::CompletionList Completion(analysis::Resolver& resolver, syntax::Location cursor,
                                    const CompletionRequest& request, const ImportBases& bases,
                                    DocFormat format = DocFormat::kPlainText);

// The item kind of a type: Function, Struct for objects, Variable for the
// rest; 0 for a value outside the enumeration.
std::int32_t typeToCompletionKind(analysis::ValueType t);

// The detail of a field item: "function" and the signature; string("...")
// or number(...) with a literal's text; otherwise the type's name.
std::string valueToDetail(const analysis::Value& v);

// When the cursor's stack ends in an object literal that is the right
// operand of "+": the fields of the left operand's object that are neither
// hidden nor written in the literal nor docsonnet's (possibly none). No list
// when the stack is not of that form or the left operand has no known
// fields.
std::optional<std::vector<analysis::Field>> isObjectFieldsCompletion(std::span<const syntax::Node* const> stack,
                                                                     analysis::Resolver& resolver);

}  // namespace quorvex::features
