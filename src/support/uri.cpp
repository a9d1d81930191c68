/*
 * Converts between `file` URIs and paths, and tidies paths as text without looking at the file
 * system, so symlinks are not resolved. PathToURI makes its path absolute and cleans it before
 * escaping, while URIToPath only decodes and leaves "." and ".." parts in place. JoinPath and
 * DirName pass their results through CleanPath.
 */
#include "support/uri.hpp"

#include <unistd.h>

#include <cctype>
#include <cerrno>

#include <vector>

namespace quorvex::support {
namespace {

// Gives -1 for anything but a hexadecimal digit, which URIToPath takes as a malformed escape.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Characters left as they are in the path of a URI.
bool Unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/' || c == '!' || c == '$' || c == '&' ||
         c == '\'' || c == '(' || c == ')' || c == '*' || c == '+' || c == ',' || c == ';' ||
         c == '=' || c == ':' || c == '@';
}

}  // namespace

std::optional<std::string> URIToPath(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (uri.size() < kScheme.size()) return std::nullopt;
  for (size_t i = 0; i < kScheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(uri[i])) != kScheme[i]) return std::nullopt;
  }
  std::string_view rest = uri.substr(kScheme.size());
  // Skip an authority ("localhost" or empty); the path starts at the next slash.
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  rest = rest.substr(slash);
  // Query and fragment are not part of the path.
  if (const size_t q = rest.find_first_of("?#"); q != std::string_view::npos) rest = rest.substr(0, q);
  std::string out;
  out.reserve(rest.size());
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%') {
      // Both digits must lie inside the text: in "/%4" the escape starts at 1, and 1 + 2 reaches
      // the size 3, so it is refused.
      if (i + 2 >= rest.size()) return std::nullopt;
      const int hi = HexValue(rest[i + 1]);
      const int lo = HexValue(rest[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      // Skips the two digits; the loop's own step passes the percent sign.
      i += 2;
    } else {
      out += rest[i];
    }
  }
  return out;
}

std::string DocumentName(std::string_view uri) {
  if (auto path = URIToPath(uri)) return *path;
  return std::string(uri);
}

std::string PathToURI(std::string_view path) {
  std::string abs(path);
  if (abs.empty() || abs[0] != '/') abs = WorkingDirectory() + "/" + abs;
  abs = CleanPath(abs);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  // Taken as unsigned so that bytes from 0x80 up give indexes 0 to 15 into `kHex`. Non-ASCII text
  // is escaped byte by byte: "é" in UTF-8 becomes %C3%A9.
  for (unsigned char c : abs) {
    if (Unreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path[0] == '/';
  std::vector<std::string_view> parts;
  size_t i = 0;
  // After a trailing slash `i` equals the size; that yields one last empty part, which is skipped.
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (part.empty() || part == ".") {
      // skip
    } else if (part == "..") {
      // A ".." cancels the part before it unless that is itself a kept "..". With nothing to
      // cancel, it is dropped at the root and kept in a relative path: "/../a" gives "/a",
      // "a/../../b" gives "../b".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
    } else {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  // A relative path whose parts all cancel, such as "a/..", is the current directory.
  if (out.empty()) return ".";
  return out;
}

std::string JoinPath(std::string_view a, std::string_view b) {
  // Joining an empty first piece with a slash would turn a relative `b` into a rooted path.
  if (a.empty()) return CleanPath(b);
  if (b.empty()) return CleanPath(a);
  std::string s(a);
  s += '/';
  s += b;
  return CleanPath(s);
}

std::string DirName(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // The slash is kept in the piece so that "/a" yields "/" and not the empty text, which would
  // clean to ".".
  return CleanPath(path.substr(0, slash + 1));
}

std::string WorkingDirectory() {
  std::vector<char> buf(4096);
  for (;;) {
    if (::getcwd(buf.data(), buf.size()) != nullptr) return std::string(buf.data());
    if (errno != ERANGE) return "";
    // ERANGE means the buffer was too small for the path, so it is doubled and tried again.
    buf.resize(buf.size() * 2);
  }
}

}  // namespace quorvex::support
