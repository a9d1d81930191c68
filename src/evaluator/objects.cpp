// Objects: literals as layers, fields with late-bound self and super and
// their kept values, visibility, assertions, and comprehensions.
#include "evaluator/interpreter.hpp"

#include <algorithm>
#include <map>
#include <unordered_set>

namespace quorvex::evaluator {

// Gives the literal's locals a scope of their own on top of `env`. Without locals, or without a
// literal, `env` itself comes back and nothing is allocated. FieldFrom and CheckAsserts call this
// on each evaluation, because the locals see the self and layer passed in.
Env* Interpreter::BindLocals(const syntax::Object* literal, Env* env, Object* self, std::uint32_t layer) {
  if (!literal || literal->locals.empty()) return env;
  std::uint32_t n = static_cast<std::uint32_t>(literal->locals.size());
  Env* e = heap_.MakeEnv(env, n);
  for (std::uint32_t i = 0; i < n; ++i) {
    // The thunks take `e` as their scope while it is still being filled, so a local may refer to
    // itself or to one declared after it. That works because they are pending here and nothing
    // reads the bindings before the loop ends.
    e->bindings[i] = {literal->locals[i].name,
                      heap_.Pending(&literal->locals[i].name, literal->locals[i].body, e, {self, layer})};
  }
  return e;
}

// Copies the layer pointers of `base` and puts `layer` on top, leaving `base` as it was. The
// layers are shared, but the kept field values are not copied: they were computed with another
// self. A null `base` gives an object of one layer.
Object* Interpreter::WithLayer(const Object* base, Layer* layer) {
  const std::uint32_t below = base != nullptr ? base->count : 0;
  Object* o = heap_.Make<Object>();
  // Layers run from the bottom up: over a base of two, the count is 3 and the new layer is at
  // index 2, where searches begin.
  o->count = below + 1;
  o->layers = heap_.MakeArray<Layer*>(o->count);
  for (std::uint32_t i = 0; i < below; ++i) o->layers[i] = base->layers[i];
  o->layers[below] = layer;
  o->hasAsserts = (base != nullptr && base->hasAsserts) || layer->assertCount > 0;
  return o;
}

Value Interpreter::OneLayerObject(Layer* layer) { return Value::Obj(WithLayer(nullptr, layer)); }

// Makes the layer of an object literal by one of two ways. When the names are distinct string
// literals, the field table is built once per syntax node and shared through `layouts_`; otherwise
// the names are evaluated and a new table is made for each object.
Value Interpreter::EvalObject(const syntax::Object* node, Env* env, SelfRef self) {
  auto shared = layouts_.find(node);
  if (shared == layouts_.end()) {
    // The node of object comprehensions is kept out of the shared tables, so its name checks in
    // the slow path below run for each object.
    bool literalNames = node != comprehensionObject_;
    std::unordered_set<std::string_view> names;
    for (const syntax::Field& field : node->fields) {
      literalNames = literalNames && field.name->kind == NodeKind::kLiteralString &&
                     names.insert(static_cast<const syntax::LiteralString*>(field.name)->value()).second;
    }
    if (literalNames) {
      // Names are known and distinct (`["a"]` beside `a` is left to fail
      // where the object is made): one table for every object of this literal.
      Layer layout;
      layout.size = static_cast<std::uint32_t>(node->fields.size());
      layout.fields = heap_.MakeArray<FieldDef>(layout.size);
      for (std::uint32_t i = 0; i < layout.size; ++i) {
        const syntax::Field& field = node->fields[i];
        FieldDef& d = layout.fields[i];
        d.name = static_cast<const syntax::LiteralString*>(field.name)->value();
        d.body = field.body;
        d.literal = node;
        d.visibility = field.visibility;
        d.plus = field.plusSuper;
      }
      if (layout.size > 8) {
        layout.index = heap_.Make<std::pmr::unordered_map<std::string_view, std::uint32_t>>(heap_.Resource());
        for (std::uint32_t i = 0; i < layout.size; ++i) (*layout.index)[layout.fields[i].name] = i;
      }
      if (!node->asserts.empty()) {
        // The null scope stands for the layer's own `env`, which differs from object to object
        // while this record is shared. CheckAsserts fills it in.
        layout.asserts = heap_.Make<AssertDef>(AssertDef{node, nullptr});
        layout.assertCount = 1;
      }
      shared = layouts_.emplace(node, layout).first;
    }
  }
  if (shared != layouts_.end()) {
    // A shallow copy: the field table, index and assertions stay shared with every other object of
    // this literal, and `env` alone is set per object. Writing to a field through one layer would
    // change them all.
    Layer* layer = heap_.Make<Layer>(shared->second);
    layer->env = env;
    return OneLayerObject(layer);
  }
  Layer* layer = heap_.Make<Layer>();
  std::uint32_t n = static_cast<std::uint32_t>(node->fields.size());
  // Sized for all the fields, though null names leave some slots at the end unused; `size` is set
  // from `count` after the loop to hide them.
  layer->fields = heap_.MakeArray<FieldDef>(n);
  std::uint32_t count = 0;
  for (const syntax::Field& field : node->fields) {
    std::string_view name;
    if (auto* lit = field.name->As<syntax::LiteralString>()) {
      name = lit->value();
    } else {
      // Names are evaluated in the surrounding scope and with the surrounding self, so they see
      // neither the locals nor the fields of the object being made.
      Value v = Eval(field.name, env, self);
      if (node == comprehensionObject_ && v.type != Type::kString && v.type != Type::kNull)
        Fail(comprehensionSite_, "field must be string, got: " + std::string(TypeName(v.type)));
      // A null name drops the field, and its body is not evaluated.
      if (v.type == Type::kNull) continue;
      if (v.type != Type::kString) Fail(node, "field name was not a string.");
      name = v.s->View();
    }
    for (std::uint32_t i = 0; i < count; ++i)
      if (layer->fields[i].name == name) Fail(node, "duplicate field name: " + Quote(name));
    FieldDef& d = layer->fields[count++];
    d.name = name;
    d.body = field.body;
    // Each field carries its scope here, since `layer->env` is not set on this path.
    d.env = env;
    d.literal = node;
    d.visibility = field.visibility;
    d.plus = field.plusSuper;
  }
  layer->size = count;
  if (count > 8) {
    layer->index = heap_.Make<std::pmr::unordered_map<std::string_view, std::uint32_t>>(heap_.Resource());
    for (std::uint32_t i = 0; i < count; ++i) (*layer->index)[layer->fields[i].name] = i;
  }
  if (!node->asserts.empty()) {
    layer->asserts = heap_.Make<AssertDef>(AssertDef{node, env});
    layer->assertCount = 1;
  }
  return OneLayerObject(layer);
}

// Searches the layers under index `below`, which is itself excluded. Passing `count` asks about
// the whole object; passing a layer's own index asks what `super` holds for it.
bool Interpreter::HasField(Object* o, std::string_view name, std::uint32_t below) const {
  for (std::uint32_t i = below; i-- > 0;)
    if (o->layers[i]->Find(name)) return true;
  return false;
}

// Finds the topmost definition of `name` under `top` and evaluates it with self as the whole
// object, so a lower layer's body sees the overrides above it. When nothing defines the name,
// `*found` is false and the returned value means nothing.
Value Interpreter::FieldFrom(Object* o, std::string_view name, std::uint32_t top, const Node* where, bool* found,
                              const char* special, bool push, Env* scope) {
  for (std::uint32_t i = top; i-- > 0;) {
    const FieldDef* d = o->layers[i]->Find(name);
    if (!d) continue;
    *found = true;
    // A field that comes with a thunk has no body to bind to self. The thunk is forced directly,
    // and neither `plus` nor the object's cache takes part.
    if (d->ready) return Force(d->ready, where, special, push);
    // The layer is part of the key because `self.x` and `super.x` can reach different definitions
    // of one name in the same object.
    if (const Value* kept = o->Kept(name, i)) return *kept;
    if (push) {
      PushFrame(where, kObjectFrame, {}, special);
      SetFrameObject(o->layers[i], scope);
    }
    Env* env = BindLocals(d->literal, d->env ? d->env : o->layers[i]->env, o, i);
    Value v = Eval(d->body, env, SelfRef{o, i});
    // For `{a: 1} + {a+: 2}`, layer 1 yields 2, the search below it yields 1, and 1 + 2 gives 3,
    // kept for layer 1 while 1 is kept for layer 0. With nothing below, the field's own value
    // stands.
    if (d->plus) {
      bool below = false;
      Value base = FieldFrom(o, name, i, where, &below);
      if (below) v = BinaryValues(syntax::BinaryOp::kPlus, base, v, d->body);
    }
    if (push) PopFrame();
    // Reached on success alone: an exception leaves earlier, so a failed field keeps nothing and
    // is evaluated again next time.
    Keep(o, name, i, v);
    return v;
  }
  *found = false;
  return {};
}

// Looks in the map once there is one, otherwise scans the small array. The pointer leads into the
// cache itself, and FieldFrom copies the value at once.
const Value* Object::Kept(std::string_view name, std::uint32_t layer) const {
  if (cacheMap) {
    auto it = cacheMap->find({name, layer});
    return it == cacheMap->end() ? nullptr : &it->second;
  }
  for (std::uint32_t i = 0; i < cacheSize; ++i)
    if (cache[i].layer == layer && cache[i].name == name) return &cache[i].value;
  return nullptr;
}

// Stores up to 16 values in an array whose capacity goes 2, 4, 8, 16; the 17th moves them all into
// a map. If a key were kept twice, the first value would be the one found in either form.
void Interpreter::Keep(Object* o, std::string_view name, std::uint32_t layer, Value v) {
  if (o->cacheMap) {
    o->cacheMap->emplace(std::make_pair(name, layer), v);
  } else if (o->cacheSize < 16) {
    if (o->cacheSize == o->cacheCapacity) {
      std::uint32_t capacity = o->cacheCapacity ? o->cacheCapacity * 2 : 2;
      auto* grown = heap_.MakeArray<Object::Cached>(capacity);
      std::copy(o->cache, o->cache + o->cacheSize, grown);
      o->cache = grown;
      o->cacheCapacity = capacity;
    }
    o->cache[o->cacheSize++] = {name, layer, v};
  } else {
    using Map = std::remove_pointer_t<decltype(o->cacheMap)>;
    // From here on Kept and Keep use the map alone; the array stays behind unread.
    o->cacheMap = heap_.Make<Map>(heap_.Resource());
    for (std::uint32_t i = 0; i < o->cacheSize; ++i)
      o->cacheMap->emplace(std::make_pair(o->cache[i].name, o->cache[i].layer), o->cache[i].value);
    o->cacheMap->emplace(std::make_pair(name, layer), v);
  }
}

const Layer* Interpreter::DefiningLayer(Object* o, std::string_view name) const {
  for (std::uint32_t i = o->count; i-- > 0;)
    if (o->layers[i]->Find(name)) return o->layers[i];
  return nullptr;
}

// Gives the scope in which the topmost definition was written, before the object's own locals are
// bound over it, or null when no layer has the field.
Env* Interpreter::FieldScope(Object* o, std::string_view name) const {
  for (std::uint32_t i = o->count; i-- > 0;)
    if (const FieldDef* d = o->layers[i]->Find(name)) return d->env ? d->env : o->layers[i]->env;
  return nullptr;
}

const FieldDef* Interpreter::FindField(Object* o, std::string_view name) const {
  for (std::uint32_t i = o->count; i-- > 0;)
    if (const FieldDef* d = o->layers[i]->Find(name)) return d;
  return nullptr;
}

// Reads a field of the whole object and fails when it is missing. Assertions are not run here:
// EvalIndex calls CheckAsserts before it comes to this.
Value Interpreter::Field(Object* o, std::string_view name, const Node* where, const char* special, bool push,
                         Env* scope) {
  bool found = false;
  Value v = FieldFrom(o, name, o->count, where, &found, special, push, scope);
  if (!found) Fail(where, "field does not exist: " + std::string(name));
  return v;
}

// Merges the layers from the bottom up and returns each name once, in the byte order of the map.
// The views point at the layers' names and are not copies.
TracedVector<std::string_view> Interpreter::FieldNames(Object* o, bool include_hidden) {
  std::map<std::string_view, syntax::Visibility> seen;
  for (std::uint32_t i = 0; i < o->count; ++i) {
    const Layer* l = o->layers[i];
    for (std::uint32_t j = 0; j < l->size; ++j) {
      auto [it, inserted] = seen.emplace(l->fields[j].name, l->fields[j].visibility);
      // A higher layer changes the visibility if it states one. A field hidden below and redefined
      // with kInherit stays hidden.
      if (!inserted && l->fields[j].visibility != syntax::Visibility::kInherit) it->second = l->fields[j].visibility;
    }
  }
  TracedVector<std::string_view> names;
  names.reserve(seen.size());
  for (const auto& [name, vis] : seen)
    if (include_hidden || vis != syntax::Visibility::kHidden) names.push_back(name);
  return names;
}

std::size_t Interpreter::CountFields(Object* o, bool include_hidden) {
  if (o->count == 1) {
    // One layer: its names are distinct, and its own visibility decides.
    const Layer* l = o->layers[0];
    if (include_hidden) return l->size;
    std::size_t n = 0;
    for (std::uint32_t j = 0; j < l->size; ++j) n += l->fields[j].visibility != syntax::Visibility::kHidden;
    return n;
  }
  return FieldNames(o, include_hidden).size();
}

// The same rule as in FieldNames, searched from the top: the first layer that states a visibility
// decides. A name that no layer has counts as visible.
bool Interpreter::FieldVisible(Object* o, std::string_view name) {
  syntax::Visibility vis = syntax::Visibility::kInherit;
  for (std::uint32_t i = o->count; i-- > 0;) {
    const FieldDef* d = o->layers[i]->Find(name);
    if (d && d->visibility != syntax::Visibility::kInherit) {
      vis = d->visibility;
      break;
    }
  }
  return vis != syntax::Visibility::kHidden;
}

// Runs the assertions of all layers once per object. They are evaluated against the whole object,
// so one written in a lower layer tests the overridden values. An assertion fails by throwing; its
// result is not looked at.
void Interpreter::CheckAsserts(Object* o, const Node* where, const char* special) {
  if (!o->hasAsserts || o->asserts != Object::Asserts::kUnchecked) return;
  // Marked before the first check, since an assertion that indexes self comes back here and must
  // return at once instead of starting over.
  o->asserts = Object::Asserts::kRunning;
  try {
    for (std::uint32_t i = 0; i < o->count; ++i) {
      const Layer* l = o->layers[i];
      for (std::uint32_t j = 0; j < l->assertCount; ++j) {
        const AssertDef& a = l->asserts[j];
        Env* env = BindLocals(a.literal, a.env ? a.env : l->env, o, i);
        for (const Node* check : a.literal->asserts) {
          // The frame is popped after a check that holds. On a failure it stays, so the trace
          // still shows it.
          PushFrame(where, kThunkFrame, kObjectAssertName, special);
          Eval(check, env, SelfRef{o, i});
          PopFrame();
        }
      }
    }
  } catch (...) {
    // Back to unchecked, so that the next access runs the assertions again and fails again, rather
    // than passing for an object that was checked.
    o->asserts = Object::Asserts::kUnchecked;
    throw;
  }
  o->asserts = Object::Asserts::kChecked;
}

// The object of a comprehension: the one-field objects of the array, merged
// into one layer whose fields keep their own scopes.
Value Interpreter::ObjectFlatMerge(Value arr, const Node* where) {
  if (arr.type != Type::kArray) Fail(where, "object comprehension needs array, got " + std::string(TypeName(arr.type)));
  TracedVector<FieldDef> fields;
  TracedVector<AssertDef> asserts;
  std::unordered_set<std::string_view> seen;
  for (std::uint32_t i = 0; i < arr.a->size; ++i) {
    Value e = Force(arr.a->elements[i], where, nullptr, false);
    // Elements that are not objects add nothing to the result.
    if (e.type != Type::kObject) continue;
    for (std::uint32_t k = 0; k < e.o->count; ++k) {
      const Layer* l = e.o->layers[k];
      for (std::uint32_t j = 0; j < l->size; ++j) {
        // One set covers all the elements, so two iterations that produce the same name fail
        // instead of the later one winning.
        if (!seen.insert(l->fields[j].name).second) Fail(where, "duplicate field name: " + Quote(l->fields[j].name));
        fields.push_back(l->fields[j]);
        // The merged layer has no `env`, so a field that relied on its old layer's scope must take
        // it along. This is what keeps each iteration's variables apart.
        if (!fields.back().env) fields.back().env = l->env;
      }
      for (std::uint32_t j = 0; j < l->assertCount; ++j) {
        asserts.push_back(l->asserts[j]);
        if (!asserts.back().env) asserts.back().env = l->env;
      }
    }
  }
  Layer* layer = heap_.Make<Layer>();
  layer->size = static_cast<std::uint32_t>(fields.size());
  layer->fields = heap_.MakeArray<FieldDef>(fields.size());
  std::copy(fields.begin(), fields.end(), layer->fields);
  if (!asserts.empty()) {
    layer->assertCount = static_cast<std::uint32_t>(asserts.size());
    layer->asserts = heap_.MakeArray<AssertDef>(asserts.size());
    std::copy(asserts.begin(), asserts.end(), layer->asserts);
  }
  if (layer->size > 8) {
    layer->index = heap_.Make<std::pmr::unordered_map<std::string_view, std::uint32_t>>(heap_.Resource());
    for (std::uint32_t i = 0; i < layer->size; ++i) (*layer->index)[layer->fields[i].name] = i;
  }
  return OneLayerObject(layer);
}

// `[body for x in xs]`: the function's body for each element of an array,
// each result an array, concatenated.
Value Interpreter::FlatMapNative(const syntax::Apply* node, Env* env, SelfRef self, const Node* where) {
  if (node->HasRange()) where = node;
  // The first argument has to be a function literal with a parameter. No function value is made
  // from it: its body is evaluated directly below.
  const auto* fn = node->args[0]->As<syntax::Function>();
  Value arr = Eval(node->args[1], env, self);
  if (arr.type != Type::kArray)
    Fail(where, "In comprehension, can only iterate over array.");
  TracedVector<Thunk*> out;
  std::string_view var = fn->params[0].name;
  for (std::uint32_t i = 0; i < arr.a->size; ++i) {
    // A new scope for every element. The thunks in `part` may be forced long after the loop and
    // hold on to this scope; a shared one would show them all the last element.
    Env* e = heap_.MakeEnv(env, 1);
    e->bindings[0] = {var, arr.a->elements[i]};
    Value part = Eval(fn->body, e, self);
    if (part.type != Type::kArray) Fail(where, "flatMap: function must return an array");
    // Joins the thunks without forcing them, so elements of the result are computed when they are
    // used.
    out.insert(out.end(), part.a->elements, part.a->elements + part.a->size);
  }
  if (out.size() > 0xFFFFFFF0u) Fail(where, "array too long");
  Array* a = heap_.Make<Array>();
  a->size = static_cast<std::uint32_t>(out.size());
  a->elements = heap_.MakeArray<Thunk*>(out.size());
  std::copy(out.begin(), out.end(), a->elements);
  return Value::Arr(a);
}

}  // namespace quorvex::evaluator
