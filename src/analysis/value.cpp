/*
 * Builds the by-name index over a shape's fields and prints parameters and functions as signature
 * text, leaving out any type that is unknown.
 */
#include "analysis/value.hpp"

namespace quorvex::analysis {

FieldTable::FieldTable(std::vector<Field> fields) : fields_(std::move(fields)) {
  byName_.reserve(fields_.size());
  // The keys view strings inside fields_, so that vector must not change afterwards. Assignment,
  // unlike insertion, leaves a repeated name at its last index.
  for (std::size_t i = 0; i < fields_.size(); ++i) byName_[fields_[i].Name] = i;
}

const Field* FieldTable::Get(std::string_view name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : &fields_[it->second];
}

std::string String(const Param& p) {
  std::string out(p.Name);
  if (p.Type != ValueType::kAny) {
    out += ": ";
    out += String(p.Type);
  }
  if (p.Default != nullptr) out += "=null";
  return out;
}

std::string String(const Function* f) {
  if (f == nullptr) return "()";
  std::string out = "(";
  for (std::size_t i = 0; i < f->Params.size(); ++i) {
    if (i > 0) out += ", ";
    out += String(f->Params[i]);
  }
  out += ')';
  if (f->ReturnType != ValueType::kAny) {
    out += " -> ";
    out += String(f->ReturnType);
  }
  return out;
}

}  // namespace quorvex::analysis
