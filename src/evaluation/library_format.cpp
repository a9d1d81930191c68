/*
 * Formats one text with a library machine made for this call alone. The options are set on it
 * first, then the snippet is formatted, and the result is copied out before the machine is
 * destroyed.
 */
#include "evaluation/library_format.hpp"

#include <fmt/format.h>

extern "C" {
#include <libjsonnet.h>
#include <libjsonnet_fmt.h>
}

namespace quorvex::evaluation {

support::Result<std::string> LibraryFormat(const std::string& fileName, const std::string& text,
                                           const FormatOptions& o) {
  if (o.Indent < 0 || o.Indent > kMaxIndent) {
    return support::Fail(fmt::format("indent width {} is out of range 0..{}", o.Indent, kMaxIndent));
  }
  JsonnetVm* vm = jsonnet_make();
  // Destroys the machine on every return path, after the output buffer has been released.
  struct Destroy {
    JsonnetVm* vm;
    ~Destroy() { jsonnet_destroy(vm); }
  } destroy{vm};

  jsonnet_fmt_indent(vm, o.Indent);
  // Negative counts become "no limit" in the library's unsigned field.
  jsonnet_fmt_max_blank_lines(vm, o.MaxBlankLines);
  jsonnet_fmt_string(vm, o.Strings == StringStyle::kDouble ? 'd' : o.Strings == StringStyle::kSingle ? 's' : 'l');
  jsonnet_fmt_comment(vm, o.Comments == CommentStyle::kHash ? 'h' : o.Comments == CommentStyle::kSlash ? 's' : 'l');
  jsonnet_fmt_pretty_field_names(vm, o.PrettyFieldNames ? 1 : 0);
  jsonnet_fmt_pad_arrays(vm, o.PadArrays ? 1 : 0);
  jsonnet_fmt_pad_objects(vm, o.PadObjects ? 1 : 0);
  jsonnet_fmt_sort_imports(vm, o.SortImports ? 1 : 0);

  int error = 0;
  char* out = jsonnet_fmt_snippet(vm, fileName.c_str(), text.c_str(), &error);
  if (out == nullptr) return support::Fail("invariant: the Jsonnet formatter returned nothing");
  std::string result(out);
  // Size 0 frees the library's buffer. This comes before the error check because the buffer holds
  // the message when formatting fails.
  jsonnet_realloc(vm, out, 0);
  if (error != 0) {
    if (result.ends_with('\n')) result.pop_back();
    return support::Fail(std::move(result));
  }
  return result;
}

}  // namespace quorvex::evaluation
