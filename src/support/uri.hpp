// Document URIs and file-system paths. Only `file` URIs convert to paths.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvex::support {

// The decoded path of a `file` URI ("file:///a%20b" -> "/a b"); none for any
// other scheme or a malformed escape.
std::optional<std::string> URIToPath(std::string_view uri);

// The name a document goes by in file names and messages: the path of a
// `file` URI, or the URI text itself for any other scheme.
std::string DocumentName(std::string_view uri);

// A path made absolute (against the working directory) and lexically
// cleaned, escaped under the `file` scheme.
std::string PathToURI(std::string_view path);

// Lexical clean-up of a slash-separated path, like Go's path.Clean.
std::string CleanPath(std::string_view path);

// Joins two path pieces and cleans the result.
std::string JoinPath(std::string_view a, std::string_view b);

// The directory part of a path ("/a/b.jsonnet" -> "/a").
std::string DirName(std::string_view path);

// The process's working directory, or "" when it cannot be had.
std::string WorkingDirectory();

}  // namespace quorvex::support
