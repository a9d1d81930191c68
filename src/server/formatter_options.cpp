/*
 * Translates the fmt settings field by field: the string and comment styles go from text through
 * the evaluation library's converters, and the rest is copied as it stands, with no range check
 * here.
 */
#include "server/formatter_options.hpp"

namespace quorvex::server {

using namespace ::quorvex::evaluation;

evaluation::FormatOptions FormatterOptions(const FmtConfiguration& fmt) {
  evaluation::FormatOptions o;
  o.Indent = fmt.Indent;
  o.MaxBlankLines = fmt.MaxBlankLines;
  o.Strings = evaluation::StringStyleFromText(fmt.StringStyle);
  o.Comments = evaluation::CommentStyleFromText(fmt.CommentStyle);
  o.PrettyFieldNames = fmt.PrettyFieldNames;
  o.PadArrays = fmt.PadArrays;
  o.PadObjects = fmt.PadObjects;
  o.SortImports = fmt.SortImports;
  o.ImplicitPlus = fmt.ImplicitPlus;
  return o;
}

}  // namespace quorvex::server
