// What value inference remembers between calls made with one resolver: the
// shapes of objects whose field names are all literal (a pure function of
// the object node), so that `$` in a large document, or a library object
// referred to from many places, is not rebuilt field by field each time.
// Owned by a resolver and used by the same single task.
#pragma once

#include <unordered_map>

#include "analysis/value.hpp"
#include "syntax/node.hpp"

namespace quorvex::analysis {

class InferenceCache {
 public:
  // The value of an object node with literal field names, or null.
  const Value* Shape(const syntax::Object* object) const {
    auto it = shapes_.find(object);
    return it == shapes_.end() ? nullptr : &it->second;
  }
  void StoreShape(const syntax::Object* object, const Value& value) { shapes_.emplace(object, value); }

 private:
  std::unordered_map<const syntax::Object*, Value> shapes_;
};

}  // namespace quorvex::analysis
