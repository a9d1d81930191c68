// The four ways a lint run prints its findings:
//   text    "PATH:LINE:COLUMN: SEVERITY: MESSAGE [CODE]", 1-based, the column
//           in characters, sorted by path then position;
//   json    one array of { "path", "diagnostic" }, the diagnostic as the
//           server publishes it (but for its message, as in every format),
//           files sorted by path, each file's findings in the server's
//           order;
//   sarif   a SARIF 2.1.0 log: one run of the tool "quorvex" with a rule per
//           code and a result per finding (level, message, a physical
//           location with a 1-based region counting characters);
//   github  one workflow command per finding, which GitHub Actions shows as
//           an annotation of the file.
// Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/finding.hpp"

namespace quorvex::cli {

enum class ReportFormat { kText, kJson, kSarif, kGithub };

std::optional<ReportFormat> ReportFormatFromText(std::string_view text);

// The whole output for `findings` (in any order).
std::string FormatReport(ReportFormat format, std::vector<Finding> findings);

// A relative path as a URI reference (percent-encoded, "/" kept); an
// absolute one as a file URI.
std::string PathAsUriReference(std::string_view path);

}  // namespace quorvex::cli
