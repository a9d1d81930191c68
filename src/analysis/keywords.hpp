// The words that cannot name a field without quotes: the keyword set and the
// identifier pattern, built once at start-up (see InitTables), and SafeIdent,
// the form in which a field name is written after an object. Read-only after
// start-up; any thread.
#pragma once

#include <regex>
#include <string>
#include <string_view>
#include <unordered_set>

namespace quorvex::analysis {

// The 17 keywords ("importbin" is not one of them).
const std::unordered_set<std::string_view>& KeywordSet();

// "^[_a-zA-Z][_a-zA-Z0-9]*$", matched against a whole name.
const std::regex& IdentifierPattern();

// Whether the whole name matches the identifier pattern (tested without the
// regular-expression engine, so any length is safe).
bool MatchesIdentifier(std::string_view name);

// The name itself when it can be written as an identifier; otherwise the
// quoted index form: "[", the name as a double-quoted literal, "]".
std::string SafeIdent(std::string_view name);

// Builds the keyword set and the identifier pattern; called by InitTables.
void InitKeywordTables();

}  // namespace quorvex::analysis
