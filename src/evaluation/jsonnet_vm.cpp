#include "evaluation/jsonnet_vm.hpp"

#include <cstring>
#include <exception>

#include <fmt/format.h>

#include "evaluation/nul_byte.hpp"

extern "C" {
#include <libjsonnet.h>
}


namespace quorvex::evaluation {
namespace {

// A copy of `s` in memory the library may free.
char* libraryString(JsonnetVm* vm, std::string_view s) {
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
    if (text != nullptr) jsonnet_realloc(vm, text, 0);
  }
};

}  // namespace

EvaluationError ClassifyLibraryError(std::string_view text) {
  if (auto rt = ParseRuntimeError(text)) return *rt;
  std::string msg(text);
  if (msg.ends_with('\n')) msg.pop_back();
  return support::Error(std::move(msg));
}

JsonnetVM::JsonnetVM(std::shared_ptr<Importer> importer) : vm_(jsonnet_make()), importer_(std::move(importer)) {
  jsonnet_max_stack(vm_, kMaxStackFrames);
  jsonnet_max_trace(vm_, 0);  // 0 keeps every frame
  jsonnet_import_callback(vm_, &JsonnetVM::importCallback, this);
}

JsonnetVM::~JsonnetVM() { jsonnet_destroy(vm_); }

char* JsonnetVM::importCallback(void* ctx, const char* base, const char* rel, char** foundHere, int* success) {
  auto* self = static_cast<JsonnetVM*>(ctx);
  // No exception may unwind into the library: it would abort the process.
  try {
    auto got = self->importer_->Import(base, rel);
    if (!got) {
      *success = 0;
      return libraryString(self->vm_, got.error().message);
    }
    if (auto nul = NulByteProblem(*got->Contents)) {
      *success = 0;
      return libraryString(self->vm_, fmt::format("cannot import {}: it {}", got->FoundAt, *nul));
    }
    *foundHere = libraryString(self->vm_, got->FoundAt);
    *success = 1;
    return libraryString(self->vm_, *got->Contents);
  } catch (const std::exception& e) {
    *success = 0;
    return libraryString(self->vm_, std::string("invariant: import failed: ") + e.what());
  } catch (...) {
    *success = 0;
    return libraryString(self->vm_, "invariant: import failed");
  }
}

std::expected<std::string, EvaluationError> JsonnetVM::Evaluate(const std::string& fileName, const std::string& text) {
  if (auto nul = NulByteProblem(text)) {
    return std::unexpected(support::Error(fmt::format("cannot evaluate {}: it {}", fileName, *nul)));
  }
  std::expected<std::string, EvaluationError> result =
      std::unexpected(support::Error("invariant: the Jsonnet library returned nothing"));
  worker_.Run([&] {
    int error = 0;
    LibraryText out{vm_, jsonnet_evaluate_snippet(vm_, fileName.c_str(), text.c_str(), &error)};
    if (out.text == nullptr) return;
    if (error != 0) {
      result = std::unexpected(ClassifyLibraryError(out.text));
    } else {
      result = std::string(out.text);
    }
  });
  return result;
}

}  // namespace quorvex::evaluation
