/*
 * Supplies the settings used at start and converts the record from and to JSON.
 * DecodeConfiguration chooses which object to read, and the Configuration overload of from_json
 * hands "diag" and "fmt" on to the two smaller overloads. Pushed settings are not merged with the
 * defaults: {"fmt": {"indent": 4}} yields Indent 4 but Linter false and MaxBlankLines 0. Keys are
 * spelled out separately for reading and writing, so a new setting needs the same key in both.
 */
#include "server/configuration.hpp"

#include "protocol/json_decode.hpp"

namespace quorvex::server {

using namespace ::quorvex::protocol;

using nlohmann::json;

Configuration defaultConfiguration() {
  Configuration c;
  c.Diag.Linter = true;
  c.Diag.Evaluate = false;
  c.Diag.TimeLimitSeconds = 30;
  c.Diag.MemoryLimitMiB = 4096;
  c.Fmt.Indent = 2;
  c.Fmt.MaxBlankLines = 2;
  // GCC 12 reports an overlap (-Wrestrict) in copying this one-character literal; there is none.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
  c.Fmt.StringStyle = "\"";
#pragma GCC diagnostic pop
  c.Fmt.CommentStyle = "//";
  c.Fmt.PrettyFieldNames = true;
  c.Fmt.PadArrays = false;
  c.Fmt.PadObjects = true;
  c.Fmt.SortImports = true;
  c.Fmt.ImplicitPlus = true;
  return c;
}

support::Result<Configuration> DecodeConfiguration(const json& settings) {
  // A client configured with a settings section sends {"quorvex": {...}}.
  const json* own = &settings;
  if (settings.is_object()) {
    // The pointer refers into the caller's JSON, so nothing is copied. The nested object wins
    // outright: in {"quorvex": {}, "jpaths": ["lib"]} the outer jpaths is ignored. If the section
    // is null or another non-object, the outer object is read.
    if (auto it = settings.find(kSettingsSection); it != settings.end() && it->is_object()) own = &*it;
  }
  Configuration c;
  // A failure drops the partly filled record, so callers get a whole configuration or an error.
  if (auto err = DecodeInto(*own, c)) return support::Fail(*err);
  return c;
}

void from_json(const json& j, DiagConfiguration& v) {
  RequireObject(j);
  DecodeField(j, "linter", v.Linter);
  DecodeField(j, "evaluate", v.Evaluate);
  DecodeField(j, "timeLimitSeconds", v.TimeLimitSeconds);
  DecodeField(j, "memoryLimitMiB", v.MemoryLimitMiB);
}

void from_json(const json& j, FmtConfiguration& v) {
  RequireObject(j);
  DecodeField(j, "indent", v.Indent);
  DecodeField(j, "maxBlankLines", v.MaxBlankLines);
  DecodeField(j, "stringStyle", v.StringStyle);
  DecodeField(j, "commentStyle", v.CommentStyle);
  DecodeField(j, "prettyFieldNames", v.PrettyFieldNames);
  DecodeField(j, "padArrays", v.PadArrays);
  DecodeField(j, "padObjects", v.PadObjects);
  DecodeField(j, "sortImports", v.SortImports);
  DecodeField(j, "implicitPlus", v.ImplicitPlus);
}

void from_json(const json& j, Configuration& v) {
  RequireObject(j);
  DecodeField(j, "diag", v.Diag);
  DecodeField(j, "jpaths", v.JPaths);
  DecodeField(j, "fmt", v.Fmt);
  DecodeField(j, "extVars", v.ExtVars);
  DecodeField(j, "extCode", v.ExtCode);
  DecodeField(j, "tlaVars", v.TlaVars);
  DecodeField(j, "tlaCode", v.TlaCode);
}

void to_json(json& j, const Configuration& v) {
  // nlohmann makes an object of a braced list only when each element is a pair starting with a
  // string; otherwise it becomes an array.
  j = {{"diag",
        {{"linter", v.Diag.Linter},
         {"evaluate", v.Diag.Evaluate},
         {"timeLimitSeconds", v.Diag.TimeLimitSeconds},
         {"memoryLimitMiB", v.Diag.MemoryLimitMiB}}},
       {"jpaths", v.JPaths},
       {"fmt",
        {{"indent", v.Fmt.Indent},
         {"maxBlankLines", v.Fmt.MaxBlankLines},
         {"stringStyle", v.Fmt.StringStyle},
         {"commentStyle", v.Fmt.CommentStyle},
         {"prettyFieldNames", v.Fmt.PrettyFieldNames},
         {"padArrays", v.Fmt.PadArrays},
         {"padObjects", v.Fmt.PadObjects},
         {"sortImports", v.Fmt.SortImports},
         {"implicitPlus", v.Fmt.ImplicitPlus}}},
       {"extVars", v.ExtVars},
       {"extCode", v.ExtCode},
       {"tlaVars", v.TlaVars},
       {"tlaCode", v.TlaCode}};
}

}  // namespace quorvex::server
