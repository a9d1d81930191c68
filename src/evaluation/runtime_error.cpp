#include "evaluation/runtime_error.hpp"

#include <fmt/format.h>

namespace quorvex::evaluation {
namespace {

constexpr std::string_view kRuntimePrefix = "RUNTIME ERROR: ";

// Reads a decimal number that ends just before `end` in `s`; moves `end` to
// its first digit. False when there is no digit or the number is too large.
bool numberBefore(std::string_view s, size_t& end, int& out) {
  size_t b = end;
  while (b > 0 && s[b - 1] >= '0' && s[b - 1] <= '9') --b;
  if (b == end || end - b > 9) return false;
  out = 0;
  for (size_t i = b; i < end; ++i) out = out * 10 + (s[i] - '0');
  end = b;
  return true;
}

bool charBefore(std::string_view s, size_t& end, char c) {
  if (end == 0 || s[end - 1] != c) return false;
  --end;
  return true;
}

// Matches the position part at the end of a range text; on success `end` is
// where the position part begins.
bool positionsAtEnd(std::string_view s, size_t& end, syntax::LocationRange& r) {
  size_t e = end;
  int l1 = 0, c1 = 0, l2 = 0, c2 = 0;
  // "(L:C)-(L2:C2)"
  if (charBefore(s, e, ')') && numberBefore(s, e, c2) && charBefore(s, e, ':') && numberBefore(s, e, l2) &&
      charBefore(s, e, '(') && charBefore(s, e, '-') && charBefore(s, e, ')') && numberBefore(s, e, c1) &&
      charBefore(s, e, ':') && numberBefore(s, e, l1) && charBefore(s, e, '(')) {
    r.begin = {l1, c1};
    r.end = {l2, c2};
    end = e;
    return l1 != 0;
  }
  e = end;
  if (!numberBefore(s, e, c2)) return false;
  size_t afterSingle = e;
  // "L:C-E"
  if (charBefore(s, e, '-') && numberBefore(s, e, c1) && charBefore(s, e, ':') && numberBefore(s, e, l1)) {
    r.begin = {l1, c1};
    r.end = {l1, c2};
    end = e;
    return l1 != 0;
  }
  // "L:C": one byte.
  e = afterSingle;
  if (charBefore(s, e, ':') && numberBefore(s, e, l1)) {
    r.begin = {l1, c2};
    r.end = {l1, c2 + 1};
    end = e;
    return l1 != 0;
  }
  return false;
}

syntax::LocationRange parseRangeText(std::string_view s) {
  syntax::LocationRange r;
  size_t start = s.size();
  if (positionsAtEnd(s, start, r)) {
    if (start == 0) return r;  // no file name
    if (s[start - 1] == ':') {
      r.file = std::string(s.substr(0, start - 1));
      return r;
    }
  }
  // A label such as "During manifestation", or a file name without position.
  return syntax::LocationRange{std::string(s), {}, {}};
}

// A frame line without its line feed: a tab, the range text, a tab, the name.
std::optional<StackFrame> parseFrameLine(std::string_view line) {
  if (line.empty() || line[0] != '\t') return std::nullopt;
  const size_t tab = line.rfind('\t');
  if (tab == 0) return std::nullopt;
  return StackFrame{std::string(line.substr(tab + 1)), parseRangeText(line.substr(1, tab - 1))};
}

}  // namespace

std::optional<RuntimeError> ParseRuntimeError(std::string_view text) {
  if (!text.starts_with(kRuntimePrefix)) return std::nullopt;
  std::string_view body = text.substr(kRuntimePrefix.size());

  // Line starts, the first line being the message's first line.
  std::vector<size_t> starts{0};
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\n' && i + 1 < body.size()) starts.push_back(i + 1);
  }
  auto lineAt = [&](size_t k) {
    const size_t b = starts[k];
    size_t e = body.find('\n', b);
    if (e == std::string_view::npos) e = body.size();
    return body.substr(b, e - b);
  };

  // The frames are the longest run of frame lines at the end. A message line
  // that itself looks like a frame line and stands just before the frames
  // cannot be told apart from one; the library's text is ambiguous there.
  size_t firstFrame = starts.size();
  while (firstFrame > 1 && parseFrameLine(lineAt(firstFrame - 1))) --firstFrame;

  RuntimeError err;
  if (firstFrame == starts.size()) {
    err.Message = std::string(body);
    if (err.Message.ends_with('\n')) err.Message.pop_back();
  } else {
    err.Message = std::string(body.substr(0, starts[firstFrame] - 1));
  }
  for (size_t k = firstFrame; k < starts.size(); ++k) err.StackTrace.push_back(*parseFrameLine(lineAt(k)));
  return err;
}

std::string FrameRangeText(const syntax::LocationRange& r) {
  if (!r.IsSet()) return r.file;
  std::string out;
  if (!r.file.empty()) {
    out = r.file;
    out += ':';
  }
  if (r.begin.line == r.end.line) {
    if (r.end.column == r.begin.column + 1) {
      fmt::format_to(std::back_inserter(out), "{}:{}", r.begin.line, r.begin.column);
    } else {
      fmt::format_to(std::back_inserter(out), "{}:{}-{}", r.begin.line, r.begin.column, r.end.column);
    }
  } else {
    fmt::format_to(std::back_inserter(out), "({}:{})-({}:{})", r.begin.line, r.begin.column, r.end.line,
                   r.end.column);
  }
  return out;
}

std::string formatRuntimeError(const EvaluationError& e) {
  if (const auto* other = std::get_if<support::Error>(&e)) return other->message;
  if (const auto* worker = std::get_if<WorkerFailure>(&e)) return worker->Message;
  const auto& rt = std::get<RuntimeError>(e);
  std::string out = fmt::format("{}{}\n", kRuntimePrefix, rt.Message);
  for (const auto& f : rt.StackTrace) {
    fmt::format_to(std::back_inserter(out), "    {}: {}\n", FrameRangeText(f.Loc), f.Name);
  }
  return out;
}

}  // namespace quorvex::evaluation
