// One finding of a lint run: the file as the user named it, the diagnostic
// exactly as the server publishes it (columns in UTF-16 units), and its
// place for people, 1-based with columns counting characters. Pure; any
// thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/protocol.hpp"
#include "support/utf16.hpp"

namespace quorvex::cli {

struct TextPlace {
  std::uint32_t Line = 1;    // 1-based
  std::uint32_t Column = 1;  // 1-based, in characters
};

struct Finding {
  std::string Path;
  protocol::Diagnostic Published;
  TextPlace Start;
  TextPlace End;  // exclusive
};

// The findings of a file from diagnostics whose columns count bytes of
// `lines`, in the same order.
std::vector<Finding> ToFindings(const std::string& path, std::vector<protocol::Diagnostic> byteDiags,
                                const support::TextLines& lines);

// The 0-based character column of a 0-based byte column: a byte column
// inside a character counts that character as not yet reached; bytes that
// are not valid UTF-8, and bytes past the end of the line, count one each.
std::uint32_t CharacterColumn(const support::TextLines& lines, std::size_t line, std::size_t byteColumn);

// The words of the severities: "error", "warning", "information", "hint".
std::string SeverityName(std::int32_t severity);

// The finding's code, or the source of one without (a syntax error, an
// evaluation that failed): "jsonnet".
std::string RuleOf(const protocol::Diagnostic& d);

}  // namespace quorvex::cli
