/*
 * Runs four table-building calls in a fixed order and ignores anything they return.
 */
#include "analysis/init_tables.hpp"

#include "analysis/keywords.hpp"
#include "analysis/simple_type.hpp"
#include "analysis/stdlib.hpp"

namespace quorvex::analysis {

void InitTables() {
  InitKeywordTables();
  StdLibFunctions();
  StdLibValue();
  InitSimpleTypeTables();
}

}  // namespace quorvex::analysis
