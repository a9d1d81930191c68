/*
 * Gives each diagnostic two sets of positions, one for programs and one for people, and shortens
 * paths that lie under a directory. ToFindings starts from byte columns and measures both sets
 * against the same lines, so those lines must come from the text that was linted. The path helpers
 * work on strings alone; one takes a single path, the other finds paths inside a message.
 */
#include "cli/finding.hpp"

#include "support/uri.hpp"

namespace quorvex::cli {

std::uint32_t CharacterColumn(const support::TextLines& lines, std::size_t line, std::size_t byteColumn) {
  const std::string_view text = lines.Line(line);
  std::uint32_t chars = 0;
  std::size_t at = 0;
  while (at < byteColumn && at < text.size()) {
    const std::size_t n = support::Utf8Char(text, at).first;
    // A column in the middle of a character stops before it. In "éa" (3 bytes), byte column 1
    // gives 0, 2 gives 1, and 5 gives 2 characters plus 2 past the end, 4.
    if (at + n > byteColumn) break;
    at += n;
    ++chars;
  }
  if (byteColumn > text.size()) chars += static_cast<std::uint32_t>(byteColumn - text.size());
  return chars;
}

std::vector<Finding> ToFindings(const std::string& path, std::vector<protocol::Diagnostic> byteDiags,
                                const support::TextLines& lines) {
  std::vector<Finding> out;
  out.reserve(byteDiags.size());
  for (auto& d : byteDiags) {
    Finding f;
    f.Path = path;
    // Both conversions need the byte columns, so they are copied before d.range is overwritten
    // below. The published lines stay 0-based; only the columns change there.
    const protocol::Range bytes = d.range;
    f.Start = {bytes.start.line + 1, CharacterColumn(lines, bytes.start.line, bytes.start.character) + 1};
    f.End = {bytes.end.line + 1, CharacterColumn(lines, bytes.end.line, bytes.end.character) + 1};
    d.range.start.character = lines.Utf16Column(bytes.start.line, bytes.start.character);
    d.range.end.character = lines.Utf16Column(bytes.end.line, bytes.end.character);
    f.Published = std::move(d);
    out.push_back(std::move(f));
  }
  return out;
}

std::optional<std::string> PathUnder(const std::string& path, const std::string& directory) {
  if (path.empty() || directory.empty()) return std::nullopt;
  const std::string dir = support::CleanPath(directory);
  const std::string full = path.starts_with('/') ? support::CleanPath(path) : support::JoinPath(dir, path);
  if (dir == "/") return full == "/" ? std::nullopt : std::optional(full.substr(1));
  // The "/" test keeps "/work2/a" from counting as under "/work", and the size test leaves out the
  // directory itself.
  if (full.size() > dir.size() && full.starts_with(dir) && full[dir.size()] == '/') return full.substr(dir.size() + 1);
  return std::nullopt;
}

std::string PathsUnderMadeRelative(std::string_view text, const std::string& directory) {
  const std::string dir = directory.empty() ? "" : support::CleanPath(directory);
  if (dir.empty() || dir == "/") return std::string(text);
  const std::string prefix = dir + "/";
  const auto inPath = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
           c == '-' || c == '_' || c == '~' || c == '+' || c == '@' || static_cast<unsigned char>(c) >= 0x80;
  };
  std::string out;
  size_t at = 0;
  for (size_t found = text.find(prefix); found != std::string_view::npos; found = text.find(prefix, found + 1)) {
    // The search resumes one byte after each match, so a match can overlap a prefix already
    // dropped: under "/a", "/a/a/b" must become "a/b", not lose both parts. The second test leaves
    // "/x/work/a" whole under "/work".
    if (found < at || (found > 0 && inPath(text[found - 1]))) continue;
    out.append(text.substr(at, found - at));
    at = found + prefix.size();
  }
  out.append(text.substr(at));
  return out;
}

std::string SeverityName(std::int32_t severity) {
  switch (severity) {
    case 1:
      return "error";
    case 2:
      return "warning";
    case 3:
      return "information";
    default:
      return "hint";
  }
}

std::string RuleOf(const protocol::Diagnostic& d) {
  if (d.code) return *d.code;
  return d.source.empty() ? "jsonnet" : d.source;
}

}  // namespace quorvex::cli
