/*
 * Gathers a value's help, comment lines and literal text in DocOf and renders them as plain or
 * markdown text. CommentsToMarkdown walks the lines once and carries from line to line whether it
 * is inside a block comment, so they have to come in source order.
 */
#include "features/documentation.hpp"

#include "analysis/docsonnet.hpp"

namespace quorvex::features {
namespace {

std::string_view DropOneSpace(std::string_view s) { return s.starts_with(' ') ? s.substr(1) : s; }

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool IsAnnotation(std::string_view line) {
  return line.size() >= 5 && line.starts_with("/*:") && line.ends_with("*/");
}

// Uses a flag rather than testing `out` for emptiness, so a blank first line still counts: `#`
// then `# a` gives an empty line and `a`.
void AppendLine(std::string& out, bool& first, std::string_view line) {
  if (!first) out += '\n';
  out += line;
  first = false;
}

}  // namespace

DocParts DocOf(const analysis::Value& v) {
  DocParts doc;
  doc.help = analysis::ReadDocsonnet(v.DocNode).Help;
  doc.comment = v.Comment;
  if (const auto* s = v.Node != nullptr ? v.Node->As<syntax::LiteralString>() : nullptr) doc.literal = s->value();
  return doc;
}

std::string PlainDoc(const DocParts& doc) {
  std::string out = JoinLines(doc.help);
  if (!doc.help.empty() && !doc.comment.empty()) out += '\n';
  out += JoinLines(doc.comment);
  return out;
}

std::string MarkdownDoc(const DocParts& doc) {
  std::string out = JoinLines(doc.help);
  const std::string prose = CommentsToMarkdown(doc.comment, doc.literal);
  if (!out.empty() && !prose.empty()) out += "\n\n";
  out += prose;
  return out;
}

std::string CommentsToMarkdown(std::span<const std::string_view> lines, std::string_view literal) {
  std::string out;
  bool first = true;
  bool inBlock = false;
  for (std::string_view line : lines) {
    // Compares address and length, not content: a string literal whose text is `# a` stays whole,
    // while a real comment `# a` loses its marker.
    if (!literal.empty() && line.data() == literal.data() && line.size() == literal.size()) {
      AppendLine(out, first, line);
      continue;
    }
    if (inBlock) {
      std::string_view rest = TrimLeft(line);
      const bool ends = rest.ends_with("*/");
      if (ends) {
        rest = TrimRight(rest.substr(0, rest.size() - 2));
        inBlock = false;
      }
      if (rest.starts_with('*')) rest = DropOneSpace(rest.substr(1));
      if (!(ends && rest.empty())) AppendLine(out, first, rest);
      continue;
    }
    if (line.starts_with("//")) {
      AppendLine(out, first, DropOneSpace(line.substr(2)));
    } else if (line.starts_with('#')) {
      AppendLine(out, first, DropOneSpace(line.substr(1)));
    } else if (line.starts_with("/*")) {
      if (IsAnnotation(line)) continue;
      std::string_view rest = line.substr(2);
      const bool ends = rest.ends_with("*/");
      if (ends) rest = rest.substr(0, rest.size() - 2);
      inBlock = !ends;
      // `/** doc */` and the `/**` of a javadoc-style block.
      while (rest.starts_with('*')) rest.remove_prefix(1);
      rest = TrimRight(DropOneSpace(rest));
      if (!rest.empty()) AppendLine(out, first, rest);
    } else {
      AppendLine(out, first, line);
    }
  }
  return out;
}

std::string MarkdownCode(std::string_view code) {
  std::string out = "```jsonnet\n";
  out += code;
  out += "\n```";
  return out;
}

}  // namespace quorvex::features
