// The simple type of a node: the type its kind alone gives, without
// following variables, fields or imports, and whether that type is final for
// inference. Built on two read-only tables made once at start-up (see
// InitTables): the known-call table (calls that the desugaring writes through
// the hidden variable "$std") and the operator result table. Any thread.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "analysis/value_type.hpp"
#include "syntax/node.hpp"

namespace quorvex::analysis {

// The result type of a call `variable.name(...)`, or none when the table
// does not list it.
std::optional<ValueType> KnownCallType(std::string_view variable, std::string_view name);

// The result type of a binary operator, or none when the table does not
// list it.
std::optional<ValueType> OperatorResultType(syntax::BinaryOp op);

// (type, certain) of a call from the known-call table; (any, false) for
// every other call.
std::pair<ValueType, bool> knownApply(const syntax::Apply& apply);

// (type, certain) of a node by its kind; (any, false) for null.
std::pair<ValueType, bool> simpleToValueType(const syntax::Node* node);

// Builds both tables; called once by InitTables before anything reads them.
void InitSimpleTypeTables();

}  // namespace quorvex::analysis
