/*
 * Evaluates snippets on one library machine that lives across calls. Evaluate hands the text over
 * and, while that call runs, the library comes back through importCallback for imports, which asks
 * imports_ and copies the reply into memory from the library's allocator. The machine is rebuilt
 * when the arguments differ from those in args_.
 */
#include "evaluation/library_vm.hpp"

#include <cstring>
#include <exception>

extern "C" {
#include <libjsonnet.h>
}

namespace quorvex::evaluation {
namespace {

// A copy of `s` in memory the library may free.
char* libraryString(JsonnetVm* vm, std::string_view s) {
  // One byte beyond the view is for the terminator: "abc" takes 4 bytes, an empty view 1.
  char* out = jsonnet_realloc(vm, nullptr, s.size() + 1);
  std::memcpy(out, s.data(), s.size());
  out[s.size()] = '\0';
  return out;
}

// Frees a string the library returned when it goes out of scope.
struct LibraryText {
  JsonnetVm* vm;
  char* text;
  ~LibraryText() {
    // Size 0 makes jsonnet_realloc free the buffer, so vm must still be alive here.
    if (text != nullptr) jsonnet_realloc(vm, text, 0);
  }
};

}  // namespace

LibraryVM::LibraryVM(ImportFn imports) : imports_(std::move(imports)) { remake({}); }

LibraryVM::~LibraryVM() { jsonnet_destroy(vm_); }

void LibraryVM::remake(const ExternalArgs& args) {
  if (vm_ != nullptr) jsonnet_destroy(vm_);
  vm_ = jsonnet_make();
  jsonnet_max_stack(vm_, kMaxStackFrames);
  jsonnet_max_trace(vm_, 0);  // 0 keeps every frame
  // The machine keeps this object's address as the callback's context, so the object must stay
  // where it is while vm_ lives.
  jsonnet_import_callback(vm_, &LibraryVM::importCallback, this);
  for (const auto& [name, value] : args.ExtVars) jsonnet_ext_var(vm_, name.c_str(), value.c_str());
  for (const auto& [name, value] : args.ExtCode) jsonnet_ext_code(vm_, name.c_str(), value.c_str());
  for (const auto& [name, value] : args.TlaVars) jsonnet_tla_var(vm_, name.c_str(), value.c_str());
  for (const auto& [name, value] : args.TlaCode) jsonnet_tla_code(vm_, name.c_str(), value.c_str());
  args_ = args;
}

char* LibraryVM::importCallback(void* ctx, const char* base, const char* rel, char** foundHere, int* success) {
  auto* self = static_cast<LibraryVM*>(ctx);
  // No exception may unwind into the library: it would abort the process.
  try {
    Imported got = self->imports_(base, rel);
    if (!got.ok) {
      *success = 0;
      return libraryString(self->vm_, got.text);
    }
    *foundHere = libraryString(self->vm_, got.foundAt);
    *success = 1;
    return libraryString(self->vm_, got.text);
  } catch (const std::exception& e) {
    *success = 0;
    return libraryString(self->vm_, std::string("invariant: import failed: ") + e.what());
  } catch (...) {
    *success = 0;
    return libraryString(self->vm_, "invariant: import failed");
  }
}

LibraryVM::Answer LibraryVM::Evaluate(const std::string& fileName, const std::string& text,
                                      const ExternalArgs& args) {
  // Equal arguments reuse the machine; the one the constructor made serves first calls without
  // arguments.
  if (args != args_) remake(args);
  int error = 0;
  LibraryText out{vm_, jsonnet_evaluate_snippet(vm_, fileName.c_str(), text.c_str(), &error)};
  if (out.text == nullptr) return Answer{false, "invariant: the Jsonnet library returned nothing"};
  // Copied before out goes out of scope and frees the buffer.
  return Answer{error == 0, std::string(out.text)};
}

}  // namespace quorvex::evaluation
