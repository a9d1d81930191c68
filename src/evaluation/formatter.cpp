/*
 * Turns style settings into options, carries those options as text in a worker message, and sends
 * formatting requests to the worker. Format refuses a bad text or indent before taking the lock,
 * then waits for the worker's two-field answer. The encoder and decoder depend on the same order
 * of twelve numbers, so a new option must be added to both at the same position.
 */
#include "evaluation/formatter.hpp"

#include <algorithm>
#include <climits>
#include <cstdio>

#include <fmt/format.h>

#include "evaluation/nul_byte.hpp"
#include "evaluation/worker_channel.hpp"

namespace quorvex::evaluation {

StringStyle StringStyleFromText(std::string_view text) {
  if (text == "\"") return StringStyle::kDouble;
  if (text == "'") return StringStyle::kSingle;
  return StringStyle::kLeave;
}

CommentStyle CommentStyleFromText(std::string_view text) {
  if (text == "#") return CommentStyle::kHash;
  if (text == "//") return CommentStyle::kSlash;
  return CommentStyle::kLeave;
}

FormatOptions WithTabSize(FormatOptions options, uint32_t tabSize) {
  // A tab size above INT_MAX would not fit in the int, so it is capped; Format then refuses it as
  // out of range. A configured indent of 4 stays 4 whatever the tab size.
  if (options.Indent <= 0) options.Indent = tabSize > INT_MAX ? INT_MAX : static_cast<int>(tabSize);
  return options;
}

std::string EncodeFormatOptions(const FormatOptions& o) {
  return fmt::format("{} {} {} {} {} {} {} {} {} {} {} {}", o.Indent, o.MaxBlankLines, static_cast<int>(o.Strings),
                     static_cast<int>(o.Comments), int{o.PrettyFieldNames}, int{o.PadArrays}, int{o.PadObjects},
                     int{o.SortImports}, int{o.ImplicitPlus}, int{o.StripEverything}, int{o.StripComments},
                     int{o.StripAllButComments});
}

std::optional<FormatOptions> DecodeFormatOptions(std::string_view text) {
  int v[12];
  int used = 0;
  const std::string s(text);
  // %n stores how many characters were consumed and does not add to the returned count, hence 12
  // and not 13. Comparing it with the size refuses trailing text: twelve numbers followed by " 7"
  // parse, but leave two characters over.
  if (std::sscanf(s.c_str(), "%d %d %d %d %d %d %d %d %d %d %d %d%n", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                  &v[7], &v[8], &v[9], &v[10], &v[11], &used) != 12 ||
      static_cast<size_t>(used) != s.size()) {
    return std::nullopt;
  }
  // Both style enums have the values 0 to 2, so anything else is refused before the casts below.
  if (v[2] < 0 || v[2] > 2 || v[3] < 0 || v[3] > 2) return std::nullopt;
  FormatOptions o;
  o.Indent = v[0];
  o.MaxBlankLines = v[1];
  o.Strings = static_cast<StringStyle>(v[2]);
  o.Comments = static_cast<CommentStyle>(v[3]);
  o.PrettyFieldNames = v[4] != 0;
  o.PadArrays = v[5] != 0;
  o.PadObjects = v[6] != 0;
  o.SortImports = v[7] != 0;
  o.ImplicitPlus = v[8] != 0;
  o.StripEverything = v[9] != 0;
  o.StripComments = v[10] != 0;
  o.StripAllButComments = v[11] != 0;
  return o;
}

Formatter::Formatter(std::string workerProgram) : worker_(std::move(workerProgram)) {}

support::Result<std::string> Formatter::Format(const std::string& fileName, const std::string& text,
                                               const FormatOptions& o, const WorkerLimits& limits) {
  if (auto nul = NulByteProblem(text)) return support::Fail(fmt::format("cannot format {}: it {}", fileName, *nul));
  if (o.Indent < 0 || o.Indent > kMaxIndent) {
    return support::Fail(fmt::format("indent width {} is out of range 0..{}", o.Indent, kMaxIndent));
  }
  std::lock_guard guard(lock_);
  auto answer = worker_.Exchange(WorkerMessage{MessageKind::kFormat, {fileName, text, EncodeFormatOptions(o)}},
                                 limits, "formatting");
  if (!answer) return support::Fail(answer.error().Message);
  if (answer->fields.size() != 2) return support::Fail("invariant: the Jsonnet worker's answer is malformed");
  // The first field tells what the second one is: the formatted text after "1", otherwise an error
  // message.
  if (answer->fields[0] != "1") return support::Fail(std::move(answer->fields[1]));
  return std::move(answer->fields[1]);
}

DocumentEnd WholeDocumentEnd(std::string_view text) {
  const auto n = static_cast<uint32_t>(std::count(text.begin(), text.end(), '\n'));
  return DocumentEnd{n + 1, 0};
}

}  // namespace quorvex::evaluation
