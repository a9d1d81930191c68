// The checks of unary and binary operators against the inferred types of
// their operands. They see only types: an operand whose type is any
// silences them. Pure functions; any thread.
#pragma once

#include <vector>

#include "analysis/value.hpp"
#include "protocol/protocol.hpp"
#include "syntax/node.hpp"

namespace quorvex::linter {

// `!` wants a boolean, `~`, `+` and `-` a number; a warning without code
// over the unary node otherwise.
std::vector<protocol::Diagnostic> checkUnaryOp(const analysis::Value& operand, const syntax::Unary& unary);

// Arithmetic and bitwise operators want numbers, comparisons numbers, arrays
// or strings of one type, `==` and `!=` operands of one type, `+` operands of
// one type unless either is a string (string concatenation turns the other
// operand into text). Warnings with code TypeMismatch.
std::vector<protocol::Diagnostic> checkBinaryOp(const analysis::Value& left, const analysis::Value& right,
                                                const syntax::Binary& binary);

}  // namespace quorvex::linter
