// The server's settings record, as the client pushes it with
// workspace/didChangeConfiguration. A published record is never modified:
// a change builds a new one and replaces the server's reference, so any
// thread may read the record it holds without a lock.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/error.hpp"

namespace quorvex::server {

struct DiagConfiguration {
  bool Linter = false;    // "linter"
  bool Evaluate = false;  // "evaluate"
  // Limits of the Jsonnet worker processes (evaluation and formatting);
  // 0 or less stands for the default, so that a pushed record without them
  // keeps the protection.
  double TimeLimitSeconds = 0;     // "timeLimitSeconds"
  std::int64_t MemoryLimitMiB = 0;  // "memoryLimitMiB"
  bool operator==(const DiagConfiguration&) const = default;
};

struct FmtConfiguration {
  int Indent = 0;               // "indent"
  int MaxBlankLines = 0;        // "maxBlankLines"
  std::string StringStyle;      // "stringStyle"
  std::string CommentStyle;     // "commentStyle"
  bool PrettyFieldNames = false;  // "prettyFieldNames"
  bool PadArrays = false;       // "padArrays"
  bool PadObjects = false;      // "padObjects"
  bool SortImports = false;     // "sortImports"
  bool ImplicitPlus = false;    // "implicitPlus"
  bool operator==(const FmtConfiguration&) const = default;
};

// Every member starts at its zero value; defaultConfiguration gives the
// settings in force before the client sends any.
struct Configuration {
  DiagConfiguration Diag;            // "diag"
  std::vector<std::string> JPaths;  // "jpaths"
  FmtConfiguration Fmt;              // "fmt"
  // Given to every evaluation as the `jsonnet` command's -V, --ext-code, -A
  // and --tla-code give them: name to value (or to Jsonnet code).
  std::map<std::string, std::string> ExtVars;  // "extVars"
  std::map<std::string, std::string> ExtCode;  // "extCode"
  std::map<std::string, std::string> TlaVars;  // "tlaVars"
  std::map<std::string, std::string> TlaCode;  // "tlaCode"
  bool operator==(const Configuration&) const = default;
};

Configuration defaultConfiguration();

// The section name under which clients may nest the settings.
inline constexpr std::string_view kSettingsSection = "quorvex";

// Decodes settings into a zero-valued record: absent members stay zero,
// unknown keys are ignored, null gives the all-zero record, and a value of
// the wrong type fails the whole record with the decoder's message. Settings
// nested under kSettingsSection (an object) are read instead of the outer ones.
support::Result<Configuration> DecodeConfiguration(const nlohmann::json& settings);

void from_json(const nlohmann::json& j, DiagConfiguration& v);
void from_json(const nlohmann::json& j, FmtConfiguration& v);
void from_json(const nlohmann::json& j, Configuration& v);
void to_json(nlohmann::json& j, const Configuration& v);

}  // namespace quorvex::server
