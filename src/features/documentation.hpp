// The documentation of a value in answers: docsonnet's help text first, then
// the comment lines, as plain text (the lines joined with line feeds, as
// they are) or as markdown prose for clients that render it (comment
// markers removed, help text as written). Pure functions; any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "analysis/value.hpp"

namespace quorvex::features {

// How a client takes documentation: chosen from its initialize capabilities.
enum class DocFormat { kPlainText, kMarkdown };

inline std::string JoinLines(std::span<const std::string_view> lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

struct DocParts {
  analysis::CommentLines help;     // docsonnet's, as written
  analysis::CommentLines comment;  // comment lines with their markers
  // A literal's own text among the comment lines (inference puts it there):
  // never read as a comment.
  std::string_view literal;
};

// The parts of a value's documentation: the help of its docsonnet field, its
// comment lines.
DocParts DocOf(const analysis::Value& v);

// All lines joined with line feeds, help first; empty when there are none.
std::string PlainDoc(const DocParts& doc);

// The help as written, then the comments as prose: markers removed (`//`,
// `#`, `/*`, `*/`, the leading `*` of block-comment lines, one space after
// each), `/*: type */` annotations left out, lines kept as written.
std::string MarkdownDoc(const DocParts& doc);

// The comment lines as markdown prose (see MarkdownDoc); `literal` as is.
std::string CommentsToMarkdown(std::span<const std::string_view> lines, std::string_view literal = {});

// A fenced jsonnet code block holding `code`.
std::string MarkdownCode(std::string_view code);

}  // namespace quorvex::features
