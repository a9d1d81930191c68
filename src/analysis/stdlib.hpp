// The standard-library catalogue as value records: StdLibFunctions (one
// signature per catalogue entry) and StdLibValue (the value that stands for
// `std`). Built once at start-up from the catalogue data (see InitTables),
// never changed or freed afterwards; every thread reads them without locks.
#pragma once

#include <map>
#include <memory>
#include <string_view>

#include "analysis/value.hpp"

namespace quorvex::analysis {

// Name -> signature, one per catalogue entry (the first one when a name
// repeats). Parameter defaults are literal nodes made for the catalogue,
// without ranges; no Return.
const std::map<std::string_view, std::shared_ptr<const Function>>& StdLibFunctions();

// The catalogue signature of `name`, or null.
std::shared_ptr<const Function> StdLibFunction(std::string_view name);

// The value of `std`: one field per catalogue entry and one for each field
// of the linked library's `std` object that the catalogue lacks, in
// ascending byte order; AllFieldsKnown true. Recognised by IsStdLibValue.
const Value& StdLibValue();

// Whether `v` stands for the standard library (its shape is StdLibValue's).
bool IsStdLibValue(const Value& v);

}  // namespace quorvex::analysis
