// Value inference: what a node of a parsed document (or of a file it
// imports) evaluates to, worked out statically by following variables,
// fields, calls, imports and object merges. Nothing is evaluated and nothing
// fails: what cannot be followed gets a default value, usually of type any.
//
// Recursion is bounded: every step into another node's value goes one level
// deeper, and past kMaxInferenceDepth a node gets its default value, so
// self-referring definitions and files importing each other end. Within one
// call, the values of `+` nodes and of objects with computed field names are
// remembered per (node, depth), so that definitions built from the same
// variable many times over cost time in proportion to the text, not
// exponential in it; for the same reason the known content of a sum of
// strings is kept only up to 64 KB (beyond that it is a string of unknown
// content).
//
// Runs on any thread, with a Resolver that the calling task owns.
#pragma once

#include <span>

#include "analysis/resolver.hpp"
#include "analysis/value.hpp"
#include "syntax/node.hpp"

namespace quorvex::analysis {

inline constexpr int kMaxInferenceDepth = 300;

// The value of `node`, starting at depth 0.
Value NodeToValue(const syntax::Node* node, Resolver& resolver);

// The value of `node` at the given depth.
Value nodeToValue(const syntax::Node* node, Resolver& resolver, int depth);

// The type of the node's kind, its range, its opening-fodder comment lines
// and the node; type any and nothing else for null.
Value defaultToValue(const syntax::Node* node);

// The value of a function node: its signature and comment lines.
Value functionToValue(const syntax::Function& fn);

// The value of an object node: its shape. Computed field names are inferred
// at `depth`.
Value objectToValue(const syntax::Object& object, Resolver& resolver, int depth);

// The value of the file an import node names (its result expression, at
// `depth`), or any with the import's range when it cannot be had.
Value importToValue(const syntax::Import& import, Resolver& resolver, int depth);

// The value of `self` and of `super` at the end of a scope stack: the
// innermost object of the stack, with the fields of the left operand of the
// `+` whose right operand it is; that left operand. Both are lower bounds
// (AllFieldsKnown false: late binding may add fields). A value without an
// Object when there is no such object or operand.
Value selfToValue(std::span<const syntax::Node* const> stack, Resolver& resolver);
Value superToValue(std::span<const syntax::Node* const> stack, Resolver& resolver);

// Whether `node` is an expression the text left missing (an Unparsed node
// without parts: an operand or a member not typed yet).
bool IsMissing(const syntax::Node* node);

// The shape of `left + right`: both must carry an Object.
Value mergeObjectValues(const Value& left, const Value& right);

}  // namespace quorvex::analysis
