// One finding of a lint run: the file as people read it (relative to the
// working directory when it lies under it), the diagnostic as the server
// publishes it (columns in UTF-16 units) but for its message, where a syntax
// or static error leaves out the location the server puts before it and the
// paths under the working directory are relative, and its place for people,
// 1-based with columns counting characters. Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// `path` relative to `directory` when it lies under it ("./a/b" and
// "/work/a/b" under /work both give "a/b"), compared lexically.
std::optional<std::string> PathUnder(const std::string& path, const std::string& directory);

// `text` with every path that starts with `directory` + "/" made relative
// to it, as an imported file's name in an evaluation's error reads
// ("STATIC ERROR: /work/lib/a.libsonnet:1:6: ..." in /work gives
// "STATIC ERROR: lib/a.libsonnet:1:6: ..."). A path starts at the text's
// start or after a character that no path holds; the root directory changes
// nothing.
std::string PathsUnderMadeRelative(std::string_view text, const std::string& directory);

// The words of the severities: "error", "warning", "information", "hint".
std::string SeverityName(std::int32_t severity);

// The finding's code, or the source of one without (a syntax error, an
// evaluation that failed): "jsonnet".
std::string RuleOf(const protocol::Diagnostic& d);

}  // namespace quorvex::cli
