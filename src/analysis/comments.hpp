// Documentation comments and type annotations: the comment lines that the
// front end keeps in a node's fodder become the Comment lines of values,
// fields, functions and parameters, and a block comment such as
// "/*: number */" among a parameter's lines declares its type. Pure
// functions; any thread.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

#include "analysis/value.hpp"
#include "analysis/value_type.hpp"
#include "syntax/fodder.hpp"
#include "syntax/node.hpp"

namespace quorvex::analysis {

// Appends every comment line of `fodder`, element by element, to `out`.
void AppendComment(CommentLines& out, std::span<const syntax::FodderElement> fodder);

// The comment lines of `fodder` written directly above what follows it: the
// last run of comments with no blank line between them and the definition,
// leaving out a comment that ends the line of the token before the fodder
// (a license header above the first local, or a note after `a: 1,`, is not
// the documentation of what comes next).
void AppendDocAbove(CommentLines& out, syntax::Fodder fodder);

// The comment lines of the node's opening fodder (none for null), then those
// of each extra fodder in order; no line is changed or dropped.
CommentLines foddersToComment(const syntax::Node* node, std::initializer_list<syntax::Fodder> fodders = {});

// The type of the first annotation "/*: word */" whose word names a type
// (white space around the word is ignored; "any" also ends the search), or
// any when there is none.
ValueType commentsToType(std::span<const std::string_view> lines);

}  // namespace quorvex::analysis
