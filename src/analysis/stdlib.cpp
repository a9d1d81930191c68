#include "analysis/stdlib.hpp"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "analysis/stdlib_table.hpp"

namespace quorvex::analysis {
namespace {

// A default expression made for the catalogue: a literal without a range.
const syntax::Node* DefaultNode(const StdParamEntry& p) {
  switch (p.defaultKind) {
    case StdDefault::kNone: return nullptr;
    case StdDefault::kNull: return new syntax::LiteralNull();
    case StdDefault::kTrue:
    case StdDefault::kFalse: {
      auto* b = new syntax::LiteralBoolean();
      b->SetValue(p.defaultKind == StdDefault::kTrue);
      return b;
    }
    case StdDefault::kString: {
      return syntax::LiteralString::Place(::operator new(syntax::LiteralString::kBytesKept),
                                          syntax::StringStyle::kMadeUp, false, p.defaultString);
    }
  }
  return nullptr;
}

std::shared_ptr<const Function> MakeFunction(const StdFunctionEntry& e) {
  auto fn = std::make_shared<Function>();
  if (!e.doc.empty()) fn->Comment.push_back(e.doc);
  for (const StdParamEntry& p : e.params) {
    Param param;
    param.Name = p.name;
    if (!p.comment.empty()) param.Comment.push_back(p.comment);
    param.Type = NewValueType(p.type).first;
    param.Default = DefaultNode(p);
    fn->Params.push_back(std::move(param));
  }
  fn->ReturnType = NewValueType(e.result).first;
  return fn;
}

}  // namespace

const std::map<std::string_view, std::shared_ptr<const Function>>& StdLibFunctions() {
  // Never freed, nor are the default nodes: read by every thread until the
  // process ends.
  static const auto* functions = [] {
    auto* m = new std::map<std::string_view, std::shared_ptr<const Function>>();
    for (const StdFunctionEntry& e : StdLibTable()) m->try_emplace(e.name, MakeFunction(e));
    return m;
  }();
  return *functions;
}

std::shared_ptr<const Function> StdLibFunction(std::string_view name) {
  const auto& functions = StdLibFunctions();
  auto it = functions.find(name);
  return it == functions.end() ? nullptr : it->second;
}

// The value with the texts of its field comment lines.
struct LibraryValue {
  std::deque<std::string> lines;  // a deque never moves what it holds
  Value value;
};

const Value& StdLibValue() {
  static const LibraryValue* library = [] {
    auto* lib = new LibraryValue();
    auto* lines = &lib->lines;
    std::vector<Field> fields;
    for (const auto& [name, fn] : StdLibFunctions()) {
      Field f;
      f.Name = std::string(name);
      f.Type = ValueType::kFunction;
      lines->push_back(std::string(name) + String(*fn));
      f.Comment.push_back(lines->back());
      fields.push_back(std::move(f));
    }
    // Fields of the library's own `std` that the catalogue does not describe:
    // in the linked library all of them are functions.
    for (std::string_view name : StdLibraryFieldNames()) {
      if (name.starts_with("__") || StdLibFunctions().contains(name)) continue;
      Field f;
      f.Name = std::string(name);
      f.Type = ValueType::kFunction;
      fields.push_back(std::move(f));
    }
    std::sort(fields.begin(), fields.end(), [](const Field& a, const Field& b) { return a.Name < b.Name; });
    fields.erase(std::unique(fields.begin(), fields.end(), [](const Field& a, const Field& b) { return a.Name == b.Name; }),
                 fields.end());
    Value& v = lib->value;
    v.Type = ValueType::kObject;
    v.Comment.push_back("The built-in jsonnet standard library");
    v.Object = Object{std::make_shared<const FieldTable>(std::move(fields)), true};
    return lib;
  }();
  return library->value;
}

bool IsStdLibValue(const Value& v) {
  return v.Object.has_value() && v.Object->Table != nullptr && v.Object->Table == StdLibValue().Object->Table;
}

}  // namespace quorvex::analysis
