// Builds the analysis's read-only tables once, before the server reads its
// first message: the keyword set and identifier pattern, the catalogue
// functions and the standard-library value, then the known-call and operator
// tables. Call it once from the main thread at start-up; afterwards every
// thread reads the tables without locks. (Each table also builds itself on
// first use, so a program that never calls it still works.)
#pragma once

namespace quorvex::analysis {

void InitTables();

}  // namespace quorvex::analysis
