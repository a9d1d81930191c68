#include "evaluator/interpreter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <unordered_set>

#include <sys/mman.h>

namespace quorvex::evaluator {

using syntax::Node;
using syntax::NodeKind;

namespace {

using FrameKind = Interpreter::FrameKind;
constexpr auto kCall = FrameKind::kCall;
constexpr auto kThunkFrame = FrameKind::kThunk;
constexpr auto kObjectFrame = FrameKind::kObject;

// The standard library's tree, parsed once per process and shared.
const syntax::Tree& StdTree() {
  static const syntax::Tree tree = [] {
    auto parsed = syntax::Parse("std.jsonnet", std::string(StdSource()));
    if (!parsed) {
      std::fprintf(stderr, "the standard library does not parse: %s\n", parsed.error().message.c_str());
      std::abort();
    }
    return *parsed;
  }();
  return tree;
}

std::string Quote(std::string_view s) {
  std::string out;
  EscapeJsonString(s, out);
  return out;
}

// A double as `std::ostream` prints it by default (6 significant digits).
std::string StreamDouble(double d) {
  std::ostringstream ss;
  ss << d;
  return ss.str();
}

}  // namespace

std::string_view TypeName(Type t) {
  switch (t) {
    case Type::kNull: return "null";
    case Type::kBoolean: return "boolean";
    case Type::kNumber: return "number";
    case Type::kString: return "string";
    case Type::kArray: return "array";
    case Type::kObject: return "object";
    case Type::kFunction: return "function";
  }
  return "?";
}

std::uint32_t CountCodepoints(std::string_view s) {
  std::uint32_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

const Str* Heap::MakeString(std::string_view bytes) {
  char* data = static_cast<char*>(Allocate(bytes.size() + 1, 1));
  std::memcpy(data, bytes.data(), bytes.size());
  data[bytes.size()] = 0;
  return Make<Str>(Str{data, static_cast<std::uint32_t>(bytes.size()), CountCodepoints(bytes)});
}

const Str* Heap::WrapString(std::string_view bytes) {
  return Make<Str>(Str{bytes.data(), static_cast<std::uint32_t>(bytes.size()), CountCodepoints(bytes)});
}

thread_local Heap* Heap::current_ = nullptr;

Heap::~Heap() {
  for (auto [c, size] : chunks_) ::munmap(c, size);
  current_ = nullptr;
}

void* Heap::AllocateSlow(std::size_t bytes, std::size_t align) {
  // Chunks grow with the heap, so a large evaluation takes few of them, in
  // whole 2 MB pages that the kernel may back with huge pages: the heap is
  // written once and never freed, so first touches dominate otherwise.
  constexpr std::size_t kPage = std::size_t{2} << 20;
  std::size_t size = std::max<std::size_t>({kPage, reserved_ / 4, bytes + align});
  size = std::min<std::size_t>(size, std::max<std::size_t>(std::size_t{64} << 20, bytes + align));
  size = (size + kPage - 1) / kPage * kPage;
  void* chunk = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (chunk == MAP_FAILED) throw std::bad_alloc();
  ::madvise(chunk, size, MADV_HUGEPAGE);
  chunks_.emplace_back(chunk, size);
  reserved_ += size;
  next_ = reinterpret_cast<std::uintptr_t>(chunk);
  end_ = next_ + size;
  return Allocate(bytes, align);
}

const Str* Heap::Concat(const Str* a, const Str* b) {
  if (a->size == 0) return b;
  if (b->size == 0) return a;
  std::size_t size = std::size_t{a->size} + b->size;
  if (size > 0xFFFFFFF0u) return nullptr;
  if (size <= 64) {
    char* data = static_cast<char*>(Allocate(size + 1, 1));
    std::memcpy(data, a->View().data(), a->size);
    std::memcpy(data + a->size, b->View().data(), b->size);
    data[size] = 0;
    return Make<Str>(Str{data, static_cast<std::uint32_t>(size), a->length + b->length});
  }
  Str* s = Make<Str>(Str{nullptr, static_cast<std::uint32_t>(size), a->length + b->length});
  s->left = a;
  s->right = b;
  return s;
}

void Str::Flatten() const {
  char* buf = static_cast<char*>(Heap::Current()->Allocate(std::size_t{size} + 1, 1));
  buf[size] = 0;
  // Fill from the end, right pieces first, without recursion: ropes built in
  // a loop are as deep as the loop is long.
  std::vector<const Str*> todo{this};
  std::size_t pos = size;
  while (!todo.empty()) {
    const Str* s = todo.back();
    todo.pop_back();
    if (s->data) {
      pos -= s->size;
      std::memcpy(buf + pos, s->data, s->size);
    } else {
      todo.push_back(s->left);
      todo.push_back(s->right);
    }
  }
  data = buf;
  left = right = nullptr;
}

Env* Heap::MakeEnv(Env* parent, std::uint32_t size) {
  std::size_t bytes = sizeof(Env) + sizeof(Env::Binding) * (size ? size - 1 : 0);
  Env* e = static_cast<Env*>(Allocate(bytes, alignof(Env)));
  e->parent = parent;
  e->size = size;
  return e;
}

const FieldDef* Layer::Find(std::string_view name) const {
  if (index) {
    auto it = index->find(name);
    return it == index->end() ? nullptr : &fields[it->second];
  }
  for (std::uint32_t i = 0; i < size; ++i)
    if (fields[i].name == name) return &fields[i];
  return nullptr;
}

Interpreter::Interpreter(const Options& options, Heap& heap) : options_(options), heap_(heap) {
  frames_.reserve(options.maxStack + 8);
  // std.jsonnet's object, then a layer of the native functions over it.
  const syntax::Tree& tree = StdTree();
  // The desugarer's `$std` (and `std`) name the finished object, made below.
  Env* root = heap_.MakeEnv(nullptr, 2);
  Thunk* self = heap_.Make<Thunk>();
  self->state = Thunk::State::kDone;
  root->bindings[0] = {"std", self};
  root->bindings[1] = {"$std", self};
  Value std = Eval(tree.Root(), root, {});
  Object* base = std.o;
  const auto& builtins = Builtins();
  Layer* natives = heap_.Make<Layer>();
  natives->size = static_cast<std::uint32_t>(builtins.size());
  natives->fields = heap_.MakeArray<FieldDef>(builtins.size());
  natives->index = heap_.Make<std::pmr::unordered_map<std::string_view, std::uint32_t>>(heap_.Resource());
  for (std::size_t i = 0; i < builtins.size(); ++i) {
    Function* f = heap_.Make<Function>();
    f->builtin = builtins[i].fn;
    f->builtinName = builtins[i].name;
    f->builtinParams = builtins[i].params.data();
    f->builtinArity = static_cast<std::uint32_t>(builtins[i].params.size());
    FieldDef& d = natives->fields[i];
    d.name = builtins[i].name;
    d.ready = heap_.Ready(Value::Func(f));
    d.visibility = syntax::Visibility::kHidden;
    (*natives->index)[d.name] = static_cast<std::uint32_t>(i);
  }
  Object* o = heap_.Make<Object>();
  o->count = base->count + 1;
  o->layers = heap_.MakeArray<Layer*>(o->count);
  for (std::uint32_t i = 0; i < base->count; ++i) o->layers[i] = base->layers[i];
  o->layers[base->count] = natives;
  o->hasAsserts = base->hasAsserts;
  stdBase_ = o;
  self->value = Value::Obj(o);
}

Object* Interpreter::MakeStd(const std::string& file) {
  Layer* l = heap_.Make<Layer>();
  l->size = 1;
  l->fields = heap_.MakeArray<FieldDef>(1);
  l->fields[0].name = "thisFile";
  l->fields[0].ready = heap_.Ready(MakeString(file));
  l->fields[0].visibility = syntax::Visibility::kHidden;
  Object* o = heap_.Make<Object>();
  o->count = stdBase_->count + 1;
  o->layers = heap_.MakeArray<Layer*>(o->count);
  for (std::uint32_t i = 0; i < stdBase_->count; ++i) o->layers[i] = stdBase_->layers[i];
  o->layers[stdBase_->count] = l;
  o->hasAsserts = stdBase_->hasAsserts;
  return o;
}

Env* Interpreter::FileScope(const syntax::Tree& tree) {
  trees_.push_back(tree);
  Object* std = MakeStd(tree.FileName());
  Env* env = heap_.MakeEnv(nullptr, 2);
  Thunk* t = heap_.Ready(Value::Obj(std));
  env->bindings[0] = {"std", t};
  env->bindings[1] = {"$std", t};
  return env;
}

Value Interpreter::EvaluateFile(const syntax::Tree& tree) { return Eval(tree.Root(), FileScope(tree), {}); }

// ---- errors and frames ----

void Interpreter::PushFrame(const Node* where, FrameKind kind, std::string_view name, const char* special) {
  if (frames_.size() >= options_.maxStack) {
    if (special) FailAt(syntax::LocationRange{special, {}, {}}, "max stack frames exceeded.");
    Fail(where, "max stack frames exceeded.");
  }
  frames_.push_back(Frame{where, special, kind, name, false});
}

std::string Interpreter::FrameName(const Frame& f) const {
  switch (f.kind) {
    case kCall: return "function <" + std::string(f.name.empty() ? "anonymous" : f.name) + ">";
    case kThunkFrame: return f.name.empty() ? std::string() : "thunk <" + std::string(f.name) + ">";
    case kObjectFrame: return "object <" + std::string(f.name.empty() ? "anonymous" : f.name) + ">";
    default: return {};
  }
}

void Interpreter::FailAt(const syntax::LocationRange& where, std::string message) {
  RuntimeError e;
  e.message = std::move(message);
  e.trace.push_back(TraceFrame{where, {}});
  for (std::size_t i = frames_.size(); i-- > 0;) {
    const Frame& f = frames_[i];
    e.trace.back().name = FrameName(f);
    if ((f.kind == kObjectFrame && f.layer) || (f.kind == kCall && f.function)) {
      // Named by the nearest variable in scope that holds the object or
      // function, as the library names them.
      std::string_view found;
      for (Env* s = f.scope; s && found.empty(); s = s->parent) {
        for (std::uint32_t k = 0; k < s->size && found.empty(); ++k) {
          const Thunk* t = s->bindings[k].thunk;
          if (!t || t->state != Thunk::State::kDone) continue;
          if ((f.layer && t->value.type == Type::kObject && t->value.o->count == 1 && t->value.o->layers[0] == f.layer) ||
              (f.function && t->value.type == Type::kFunction && t->value.f == f.function))
            found = s->bindings[k].name;
        }
      }
      std::string name = found.empty() ? "anonymous" : std::string(found);
      e.trace.back().name = (f.layer ? "object <" : "function <") + name + ">";
    }
    syntax::LocationRange loc;
    if (f.special) loc.file = f.special;
    else if (f.where) loc = LibraryRange(f.where);
    if (loc.IsSet() || !loc.file.empty()) e.trace.push_back(TraceFrame{loc, {}});
  }
  throw e;
}

void Interpreter::Fail(const Node* where, std::string message) {
  FailAt(where ? LibraryRange(where) : syntax::LocationRange{}, std::move(message));
}

// A node's range as the library places it: a call ends at its ")", before
// any "tailstrict".
syntax::LocationRange LibraryRange(const Node* node) {
  syntax::LocationRange loc = node->Loc();
  const auto* apply = node->As<syntax::Apply>();
  if (!apply || !apply->tailStrict || !loc.IsSet()) return loc;
  const std::string& text = *node->File()->text;
  std::size_t pos = 0;
  for (int line = 1; line < loc.end.line && pos < text.size(); ++pos)
    if (text[pos] == '\n') ++line;
  pos += static_cast<std::size_t>(loc.end.column - 1);
  if (pos > text.size() || pos < 10 || text.compare(pos - 10, 10, "tailstrict") != 0) return loc;
  pos -= 10;
  while (pos > 0 && (text[pos - 1] == ' ' || text[pos - 1] == '\t' || text[pos - 1] == '\n' || text[pos - 1] == '\r')) --pos;
  int line = 1;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < pos; ++i)
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  loc.end = {line, static_cast<int>(pos - lineStart) + 1};
  return loc;
}

void Interpreter::CheckNativeStack(const Node* where) {
  char here;
  if (stackBase_ && static_cast<std::size_t>(stackBase_ - &here) > stackSize_) Fail(where, "max stack frames exceeded.");
}

// ---- literals ----

Value Interpreter::Literal(const Node* node) {
  if (const Value* kept = FindLiteral(node)) return *kept;
  Value v;
  if (auto* s = node->As<syntax::LiteralString>()) {
    v = Value::String(heap_.WrapString(s->value));
  } else if (auto* n = node->As<syntax::LiteralNumber>()) {
    std::string text(n->text);
    v = Value::Number(std::strtod(text.c_str(), nullptr));
    if (std::isinf(v.n)) Fail(node, "overflow");
  }
  KeepLiteral(node, v);
  return v;
}

namespace {
std::size_t SlotOf(const Node* node, std::size_t mask) {
  return (reinterpret_cast<std::uintptr_t>(node) >> 3) * 0x9E3779B97F4A7C15ull >> 20 & mask;
}
}  // namespace

const Value* Interpreter::FindLiteral(const Node* node) const {
  std::size_t mask = literals_.size() - 1;
  for (std::size_t i = SlotOf(node, mask);; i = (i + 1) & mask) {
    if (literals_[i].node == node) return &literals_[i].value;
    if (!literals_[i].node) return nullptr;
  }
}

void Interpreter::KeepLiteral(const Node* node, Value v) {
  if ((literalCount_ + 1) * 2 > literals_.size()) {
    std::vector<LiteralSlot> old(literals_.size() * 2);
    old.swap(literals_);
    literalCount_ = 0;
    for (const LiteralSlot& s : old)
      if (s.node) KeepLiteral(s.node, s.value);
  }
  std::size_t mask = literals_.size() - 1;
  std::size_t i = SlotOf(node, mask);
  while (literals_[i].node) i = (i + 1) & mask;
  literals_[i] = {node, v};
  ++literalCount_;
}

// ---- thunks and calls ----

Value Interpreter::Force(Thunk* t, const Node* where, const char* special, bool push) {
  if (t->state == Thunk::State::kDone) return t->value;
  if (push) PushFrame(where, kThunkFrame, t->Name(), special);
  t->state = Thunk::State::kRunning;
  Value v;
  try {
    v = Eval(t->body, t->scope.env, t->scope.selfRef);
  } catch (...) {
    t->state = Thunk::State::kPending;
    throw;
  }
  if (push) PopFrame();
  t->value = v;
  t->state = Thunk::State::kDone;
  return v;
}

Env* Interpreter::BindCall(Function* f, const Node* where, std::span<Thunk* const> args,
                           std::span<const std::pair<std::string_view, Thunk*>> named, const char* special) {
  auto fail = [&](std::string message) {
    if (!where && special) FailAt(syntax::LocationRange{special, {}, {}}, std::move(message));
    Fail(where, std::move(message));
  };
  const auto& params = f->node->params;
  std::uint32_t n = static_cast<std::uint32_t>(params.size());
  Env* env = heap_.MakeEnv(f->env, n);
  for (std::uint32_t i = 0; i < n; ++i) env->bindings[i] = {params[i].name, nullptr};
  if (args.size() > n) fail( "too many args, function has " + std::to_string(n) + " parameter(s)");
  for (std::size_t i = 0; i < args.size(); ++i) env->bindings[i].thunk = args[i];
  for (const auto& [name, thunk] : named) {
    std::uint32_t i = 0;
    while (i < n && params[i].name != name) ++i;
    if (i < n && env->bindings[i].thunk) fail("binding parameter a second time: " + std::string(name));
    if (i == n) fail("function has no parameter " + std::string(name));
    env->bindings[i].thunk = thunk;
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    if (env->bindings[i].thunk) continue;
    if (!params[i].defaultValue) fail("function parameter " + std::string(params[i].name) + " not bound in call.");
    env->bindings[i].thunk = heap_.Pending(&params[i].name, params[i].defaultValue, env, f->selfRef);
  }
  return env;
}

namespace {
// Calls a native function with its arguments forced, in parameter order.
Value CallBuiltin(Interpreter& in, Function* f, const Node* where, std::span<Thunk* const> args,
                  std::span<const std::pair<std::string_view, Thunk*>> named) {
  std::uint32_t n = f->builtinArity;
  if (args.size() > n) in.Fail(where, "too many args, function has " + std::to_string(n) + " parameter(s)");
  Thunk* bound[8] = {};
  for (std::size_t i = 0; i < args.size(); ++i) bound[i] = args[i];
  for (const auto& [name, thunk] : named) {
    std::uint32_t i = 0;
    while (i < n && f->builtinParams[i] != name) ++i;
    if (i < n && bound[i]) in.Fail(where, "binding parameter a second time: " + std::string(name));
    if (i == n) in.Fail(where, "function has no parameter " + std::string(name));
    bound[i] = thunk;
  }
  Value values[8];
  for (std::uint32_t i = 0; i < n; ++i) {
    if (!bound[i]) in.Fail(where, "function parameter " + std::string(f->builtinParams[i]) + " not bound in call.");
  }
  for (std::uint32_t i = 0; i < n; ++i) values[i] = in.Force(bound[i], where);
  return f->builtin(in, where, values);
}
}  // namespace

Value Interpreter::Call(Value fn, const Node* where, std::span<Thunk* const> args) {
  if (fn.type != Type::kFunction) Fail(where, "only functions can be called, got " + std::string(TypeName(fn.type)));
  Function* f = fn.f;
  if (f->builtin) return CallBuiltin(*this, f, where, args, {});
  Env* env = BindCall(f, where, args, {});
  PushFrame(where, kCall, {});
  Value v = Eval(f->node->body, env, f->selfRef);
  PopFrame();
  return v;
}

Value Interpreter::CallValues(Value fn, const Node* where, std::initializer_list<Value> args) {
  Thunk* thunks[8];
  std::size_t n = 0;
  for (Value v : args) thunks[n++] = heap_.Ready(v);
  return Call(fn, where, std::span<Thunk* const>(thunks, n));
}

// ---- objects ----

Env* Interpreter::BindLocals(const syntax::Object* literal, Env* env, Object* self, std::uint32_t layer) {
  if (!literal || literal->locals.empty()) return env;
  std::uint32_t n = static_cast<std::uint32_t>(literal->locals.size());
  Env* e = heap_.MakeEnv(env, n);
  for (std::uint32_t i = 0; i < n; ++i) {
    e->bindings[i] = {literal->locals[i].name,
                      heap_.Pending(&literal->locals[i].name, literal->locals[i].body, e, {self, layer})};
  }
  return e;
}

Value Interpreter::EvalObject(const syntax::Object* node, Env* env, SelfRef self) {
  auto shared = layouts_.find(node);
  if (shared == layouts_.end()) {
    bool literalNames = node != comprehensionObject_;
    std::unordered_set<std::string_view> names;
    for (const syntax::Field& field : node->fields) {
      literalNames = literalNames && field.name->kind == NodeKind::kLiteralString &&
                     names.insert(static_cast<const syntax::LiteralString*>(field.name)->value).second;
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
        d.name = static_cast<const syntax::LiteralString*>(field.name)->value;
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
        layout.asserts = heap_.Make<AssertDef>(AssertDef{node, nullptr});
        layout.assertCount = 1;
      }
      shared = layouts_.emplace(node, layout).first;
    }
  }
  if (shared != layouts_.end()) {
    Layer* layer = heap_.Make<Layer>(shared->second);
    layer->env = env;
    Object* o = heap_.Make<Object>();
    o->count = 1;
    o->layers = heap_.MakeArray<Layer*>(1);
    o->layers[0] = layer;
    o->hasAsserts = layer->assertCount > 0;
    return Value::Obj(o);
  }
  Layer* layer = heap_.Make<Layer>();
  std::uint32_t n = static_cast<std::uint32_t>(node->fields.size());
  layer->fields = heap_.MakeArray<FieldDef>(n);
  std::uint32_t count = 0;
  for (const syntax::Field& field : node->fields) {
    std::string_view name;
    if (auto* lit = field.name->As<syntax::LiteralString>()) {
      name = lit->value;
    } else {
      Value v = Eval(field.name, env, self);
      if (node == comprehensionObject_ && v.type != Type::kString && v.type != Type::kNull)
        Fail(comprehensionSite_, "field must be string, got: " + std::string(TypeName(v.type)));
      if (v.type == Type::kNull) continue;
      if (v.type != Type::kString) Fail(node, "field name was not a string.");
      name = v.s->View();
    }
    for (std::uint32_t i = 0; i < count; ++i)
      if (layer->fields[i].name == name) Fail(node, "duplicate field name: " + Quote(name));
    FieldDef& d = layer->fields[count++];
    d.name = name;
    d.body = field.body;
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
  Object* o = heap_.Make<Object>();
  o->count = 1;
  o->layers = heap_.MakeArray<Layer*>(1);
  o->layers[0] = layer;
  o->hasAsserts = layer->assertCount > 0;
  return Value::Obj(o);
}

bool Interpreter::HasField(Object* o, std::string_view name, std::uint32_t below) const {
  for (std::uint32_t i = below; i-- > 0;)
    if (o->layers[i]->Find(name)) return true;
  return false;
}

Value Interpreter::FieldFrom(Object* o, std::string_view name, std::uint32_t top, const Node* where, bool* found,
                              const char* special, bool push, Env* scope) {
  for (std::uint32_t i = top; i-- > 0;) {
    const FieldDef* d = o->layers[i]->Find(name);
    if (!d) continue;
    *found = true;
    if (d->ready) return Force(d->ready, where, special, push);
    if (const Value* kept = o->Kept(name, i)) return *kept;
    if (push) {
      PushFrame(where, kObjectFrame, {}, special);
      SetFrameObject(o->layers[i], scope);
    }
    Env* env = BindLocals(d->literal, d->env ? d->env : o->layers[i]->env, o, i);
    Value v = Eval(d->body, env, SelfRef{o, i});
    if (d->plus) {
      bool below = false;
      Value base = FieldFrom(o, name, i, where, &below);
      if (below) v = BinaryValues(syntax::BinaryOp::kPlus, base, v, d->body);
    }
    if (push) PopFrame();
    Keep(o, name, i, v);
    return v;
  }
  *found = false;
  return {};
}

const Value* Object::Kept(std::string_view name, std::uint32_t layer) const {
  if (cacheMap) {
    auto it = cacheMap->find({name, layer});
    return it == cacheMap->end() ? nullptr : &it->second;
  }
  for (std::uint32_t i = 0; i < cacheSize; ++i)
    if (cache[i].layer == layer && cache[i].name == name) return &cache[i].value;
  return nullptr;
}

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

Value Interpreter::Field(Object* o, std::string_view name, const Node* where, const char* special, bool push,
                         Env* scope) {
  bool found = false;
  Value v = FieldFrom(o, name, o->count, where, &found, special, push, scope);
  if (!found) Fail(where, "field does not exist: " + std::string(name));
  return v;
}

std::vector<std::string_view> Interpreter::FieldNames(Object* o, bool include_hidden) {
  std::map<std::string_view, syntax::Visibility> seen;
  for (std::uint32_t i = 0; i < o->count; ++i) {
    const Layer* l = o->layers[i];
    for (std::uint32_t j = 0; j < l->size; ++j) {
      auto [it, inserted] = seen.emplace(l->fields[j].name, l->fields[j].visibility);
      if (!inserted && l->fields[j].visibility != syntax::Visibility::kInherit) it->second = l->fields[j].visibility;
    }
  }
  std::vector<std::string_view> names;
  names.reserve(seen.size());
  for (const auto& [name, vis] : seen)
    if (include_hidden || vis != syntax::Visibility::kHidden) names.push_back(name);
  return names;
}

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

void Interpreter::CheckAsserts(Object* o, const Node* where, const char* special) {
  if (!o->hasAsserts || o->asserts != Object::Asserts::kUnchecked) return;
  o->asserts = Object::Asserts::kRunning;
  try {
    for (std::uint32_t i = 0; i < o->count; ++i) {
      const Layer* l = o->layers[i];
      for (std::uint32_t j = 0; j < l->assertCount; ++j) {
        const AssertDef& a = l->asserts[j];
        Env* env = BindLocals(a.literal, a.env ? a.env : l->env, o, i);
        for (const Node* check : a.literal->asserts) {
          PushFrame(where, kThunkFrame, kObjectAssertName, special);
          Eval(check, env, SelfRef{o, i});
          PopFrame();
        }
      }
    }
  } catch (...) {
    o->asserts = Object::Asserts::kUnchecked;
    throw;
  }
  o->asserts = Object::Asserts::kChecked;
}

// The object of a comprehension: the one-field objects of the array, merged
// into one layer whose fields keep their own scopes.
Value Interpreter::ObjectFlatMerge(Value arr, const Node* where) {
  if (arr.type != Type::kArray) Fail(where, "object comprehension needs array, got " + std::string(TypeName(arr.type)));
  std::vector<FieldDef> fields;
  std::vector<AssertDef> asserts;
  std::unordered_set<std::string_view> seen;
  for (std::uint32_t i = 0; i < arr.a->size; ++i) {
    Value e = Force(arr.a->elements[i], where, nullptr, false);
    if (e.type != Type::kObject) continue;
    for (std::uint32_t k = 0; k < e.o->count; ++k) {
      const Layer* l = e.o->layers[k];
      for (std::uint32_t j = 0; j < l->size; ++j) {
        if (!seen.insert(l->fields[j].name).second) Fail(where, "duplicate field name: " + Quote(l->fields[j].name));
        fields.push_back(l->fields[j]);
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
  Object* o = heap_.Make<Object>();
  o->count = 1;
  o->layers = heap_.MakeArray<Layer*>(1);
  o->layers[0] = layer;
  o->hasAsserts = layer->assertCount > 0;
  return Value::Obj(o);
}

// `[body for x in xs]`: the function's body for each element of an array,
// each result an array, concatenated.
Value Interpreter::FlatMapNative(const syntax::Apply* node, Env* env, SelfRef self, const Node* where) {
  if (node->range.IsSet()) where = node;
  const auto* fn = node->args[0]->As<syntax::Function>();
  Value arr = Eval(node->args[1], env, self);
  if (arr.type != Type::kArray)
    Fail(where, "In comprehension, can only iterate over array.");
  std::vector<Thunk*> out;
  std::string_view var = fn->params[0].name;
  for (std::uint32_t i = 0; i < arr.a->size; ++i) {
    Env* e = heap_.MakeEnv(env, 1);
    e->bindings[0] = {var, arr.a->elements[i]};
    Value part = Eval(fn->body, e, self);
    if (part.type != Type::kArray) Fail(where, "flatMap: function must return an array");
    out.insert(out.end(), part.a->elements, part.a->elements + part.a->size);
  }
  if (out.size() > 0xFFFFFFF0u) Fail(where, "array too long");
  Array* a = heap_.Make<Array>();
  a->size = static_cast<std::uint32_t>(out.size());
  a->elements = heap_.MakeArray<Thunk*>(out.size());
  std::copy(out.begin(), out.end(), a->elements);
  return Value::Arr(a);
}

// ---- operators ----

const Str* Interpreter::ToString(Value v, const Node* where) {
  if (v.type == Type::kString) return v.s;
  return heap_.MakeString(ManifestJson(v, false, "", where));
}

Value Interpreter::MakeArray(const std::vector<Value>& values) {
  Array* a = heap_.Make<Array>();
  a->size = static_cast<std::uint32_t>(values.size());
  a->elements = heap_.MakeArray<Thunk*>(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) a->elements[i] = heap_.Ready(values[i]);
  return Value::Arr(a);
}

bool Interpreter::Equals(Value a, Value b, const Node* where) {
  if (a.type != b.type) return false;
  switch (a.type) {
    case Type::kNull: return true;
    case Type::kBoolean: return a.b == b.b;
    case Type::kNumber: return a.n == b.n;
    case Type::kString: return a.s->View() == b.s->View();
    default: break;
  }
  Value eq = Field(stdBase_, "equals", where);
  Value r = CallValues(eq, where, {a, b});
  return r.type == Type::kBoolean && r.b;
}

Value Interpreter::BinaryValues(syntax::BinaryOp op, Value l, Value r, const Node* where) {
  using syntax::BinaryOp;
  std::string opText(syntax::BinaryOpText(op));
  if (op == BinaryOp::kEqual) return Value::Bool(Equals(l, r, where));
  if (op == BinaryOp::kNotEqual) return Value::Bool(!Equals(l, r, where));
  if (op == BinaryOp::kPlus && (l.type == Type::kString || r.type == Type::kString)) {
    const Str* s = heap_.Concat(ToString(l, where), ToString(r, where));
    if (!s) Fail(where, "string too long");
    return Value::String(s);
  }
  if (l.type != r.type)
    Fail(where, "binary operator " + opText + " requires matching types, got " + std::string(TypeName(l.type)) + " and " +
                    std::string(TypeName(r.type)) + ".");
  switch (l.type) {
    case Type::kArray:
      if (op == BinaryOp::kPlus) {
        if (std::uint64_t{l.a->size} + r.a->size > 0xFFFFFFF0u) Fail(where, "array too long");
        if (r.a->size == 0) return l;
        if (l.a->size == 0) return r;
        Array* a = heap_.Make<Array>();
        a->size = l.a->size + r.a->size;
        ArrayBlock* block = l.a->block;
        if (block && block->used == l.a->size && block->capacity - block->used >= r.a->size) {
          // Nothing was appended past `l` yet: append in its block.
          std::copy(r.a->elements, r.a->elements + r.a->size, block->slots + block->used);
          block->used = a->size;
          a->elements = block->slots;
          a->block = block;
          return Value::Arr(a);
        }
        if (a->size >= 16) {
          std::uint64_t capacity = std::min<std::uint64_t>(std::uint64_t{a->size} * 2, 0xFFFFFFF0u);
          block = static_cast<ArrayBlock*>(
              heap_.Allocate(sizeof(ArrayBlock) + sizeof(Thunk*) * (capacity - 1), alignof(ArrayBlock)));
          block->used = a->size;
          block->capacity = static_cast<std::uint32_t>(capacity);
          a->elements = block->slots;
          a->block = block;
        } else {
          a->elements = heap_.MakeArray<Thunk*>(a->size);
        }
        std::copy(l.a->elements, l.a->elements + l.a->size, a->elements);
        std::copy(r.a->elements, r.a->elements + r.a->size, a->elements + l.a->size);
        return Value::Arr(a);
      }
      if (op == BinaryOp::kLess || op == BinaryOp::kLessEq || op == BinaryOp::kGreater || op == BinaryOp::kGreaterEq) {
        std::string_view fn = op == BinaryOp::kLess ? "__array_less" : op == BinaryOp::kLessEq ? "__array_less_or_equal"
                              : op == BinaryOp::kGreater ? "__array_greater" : "__array_greater_or_equal";
        return CallValues(Field(stdBase_, fn, where), where, {l, r});
      }
      Fail(where, "binary operator " + opText + " does not operate on arrays.");
    case Type::kBoolean:
      if (op == BinaryOp::kAnd) return Value::Bool(l.b && r.b);
      if (op == BinaryOp::kOr) return Value::Bool(l.b || r.b);
      Fail(where, "binary operator " + opText + " does not operate on booleans.");
    case Type::kNumber: {
      double a = l.n, b = r.n;
      auto check = [&](double v) {
        if (std::isnan(v)) Fail(where, "not a number");
        if (std::isinf(v)) Fail(where, "overflow");
        return Value::Number(v);
      };
      switch (op) {
        case BinaryOp::kPlus: return check(a + b);
        case BinaryOp::kMinus: return check(a - b);
        case BinaryOp::kMult: return check(a * b);
        case BinaryOp::kDiv:
          if (b == 0) Fail(where, "division by zero.");
          return check(a / b);
        case BinaryOp::kShiftL: {
          if (b < 0) Fail(where, "shift by negative exponent.");
          std::int64_t x = ToInt64(a), y = ToInt64(b) % 64;
          return Value::Number(static_cast<double>(static_cast<std::int64_t>(static_cast<std::uint64_t>(x) << y)));
        }
        case BinaryOp::kShiftR: {
          if (b < 0) Fail(where, "shift by negative exponent.");
          std::int64_t x = ToInt64(a), y = ToInt64(b) % 64;
          return Value::Number(static_cast<double>(x >> y));
        }
        case BinaryOp::kBitAnd: return Value::Number(static_cast<double>(ToInt64(a) & ToInt64(b)));
        case BinaryOp::kBitXor: return Value::Number(static_cast<double>(ToInt64(a) ^ ToInt64(b)));
        case BinaryOp::kBitOr: return Value::Number(static_cast<double>(ToInt64(a) | ToInt64(b)));
        case BinaryOp::kLess: return Value::Bool(a < b);
        case BinaryOp::kLessEq: return Value::Bool(a <= b);
        case BinaryOp::kGreater: return Value::Bool(a > b);
        case BinaryOp::kGreaterEq: return Value::Bool(a >= b);
        default: Fail(where, "binary operator " + opText + " does not operate on numbers.");
      }
    }
    case Type::kFunction: Fail(where, "binary operator " + opText + " does not operate on functions.");
    case Type::kNull: Fail(where, "binary operator " + opText + " does not operate on null.");
    case Type::kObject: {
      if (op != BinaryOp::kPlus) Fail(where, "binary operator " + opText + " does not operate on objects.");
      Object* o = heap_.Make<Object>();
      o->count = l.o->count + r.o->count;
      o->layers = heap_.MakeArray<Layer*>(o->count);
      std::copy(l.o->layers, l.o->layers + l.o->count, o->layers);
      std::copy(r.o->layers, r.o->layers + r.o->count, o->layers + l.o->count);
      o->hasAsserts = l.o->hasAsserts || r.o->hasAsserts;
      return Value::Obj(o);
    }
    case Type::kString: {
      int c = l.s->View().compare(r.s->View());
      switch (op) {
        case BinaryOp::kLess: return Value::Bool(c < 0);
        case BinaryOp::kLessEq: return Value::Bool(c <= 0);
        case BinaryOp::kGreater: return Value::Bool(c > 0);
        case BinaryOp::kGreaterEq: return Value::Bool(c >= 0);
        default: Fail(where, "binary operator " + opText + " does not operate on strings.");
      }
    }
  }
  return {};
}

// The library runs `a == b` as the call std.equals(a, b) tailstrict (and
// `a != b` as its negation). Equality here is native; only when it fails is
// it run again that way, so that the error's trace has the library's frames
// (a failed evaluation keeps no value, so the second run fails the same way).
Value Interpreter::EqualsAsLibrary(const syntax::Binary* node, Env* env, SelfRef self) {
  Function* f = Field(stdBase_, "equals", node).f;
  static constexpr std::string_view kA = "a", kB = "b";
  Thunk* args[2] = {heap_.Pending(&kA, node->left, env, self), heap_.Pending(&kB, node->right, env, self)};
  Env* callEnv = BindCall(f, node, std::span<Thunk* const>(args, 2), {});
  std::size_t owned = frames_.size();
  PushFrame(node, kCall, {});
  frames_.back().tail = true;
  frames_.back().function = f;
  frames_.back().scope = env;
  Force(args[0], node);
  Force(args[1], node);
  Value r = EvalFrom(f->node->body, callEnv, f->selfRef, owned);
  return Value::Bool(node->op == syntax::BinaryOp::kEqual ? r.b : !r.b);
}

Value Interpreter::EvalBinary(const syntax::Binary* node, Env* env, SelfRef self) {
  if (node->op == syntax::BinaryOp::kEqual || node->op == syntax::BinaryOp::kNotEqual) {
    std::size_t depth = frames_.size();
    try {
      Value l = Eval(node->left, env, self);
      Value r = Eval(node->right, env, self);
      return BinaryValues(node->op, l, r, node);
    } catch (const RuntimeError&) {
      PopTo(depth);
      EqualsAsLibrary(node, env, self);
      throw;
    }
  }
  Value l = Eval(node->left, env, self);
  if (l.type == Type::kBoolean) {
    if (node->op == syntax::BinaryOp::kAnd && !l.b) return Value::Bool(false);
    if (node->op == syntax::BinaryOp::kOr && l.b) return Value::Bool(true);
  }
  Value r = Eval(node->right, env, self);
  if (node->op == syntax::BinaryOp::kPlus && (l.type == Type::kString || r.type == Type::kString)) {
    // Each side is made a string where it stands, as the library reports it.
    const Str* s = heap_.Concat(ToString(l, node->left), ToString(r, node->right));
    if (!s) Fail(node, "string too long");
    return Value::String(s);
  }
  return BinaryValues(node->op, l, r, node);
}

Value Interpreter::EvalUnary(const syntax::Unary* node, Env* env, SelfRef self) {
  Value v = Eval(node->operand, env, self);
  std::string opText(syntax::UnaryOpText(node->op));
  switch (v.type) {
    case Type::kBoolean:
      if (node->op == syntax::UnaryOp::kNot) return Value::Bool(!v.b);
      Fail(node, "unary operator " + opText + " does not operate on booleans.");
    case Type::kNumber:
      switch (node->op) {
        case syntax::UnaryOp::kPlus: return v;
        case syntax::UnaryOp::kMinus: return Value::Number(-v.n);
        case syntax::UnaryOp::kBitNot: return Value::Number(static_cast<double>(~ToInt64(v.n)));
        default: Fail(node, "unary operator " + opText + " does not operate on numbers.");
      }
    default:
      Fail(node, "unary operator " + opText + " does not operate on type " + std::string(TypeName(v.type)));
  }
}

Value Interpreter::IndexValue(Value target, Value index, const Node* where) {
  switch (target.type) {
    case Type::kArray: {
      if (index.type == Type::kString)
        Fail(where, "attempted index an array with string " + Quote(index.s->View()) + ".");
      if (index.type != Type::kNumber) Fail(where, "array index must be number, got " + std::string(TypeName(index.type)) + ".");
      double i = std::floor(index.n);
      if (i < 0 || i >= target.a->size)
        Fail(where, "array bounds error: " + StreamDouble(i) + " not within [0, " + std::to_string(target.a->size) + ")");
      if (index.n != i) Fail(where, "array index was not integer: " + StreamDouble(index.n));
      return Force(target.a->elements[static_cast<std::size_t>(i)], where);
    }
    case Type::kObject:
      if (index.type != Type::kString) Fail(where, "object index must be string, got " + std::string(TypeName(index.type)) + ".");
      return Field(target.o, index.s->View(), where);
    case Type::kString: {
      if (index.type != Type::kNumber) Fail(where, "string index must be a number, got " + std::string(TypeName(index.type)) + ".");
      long sz = target.s->length;
      long i = ToInt64(index.n);
      if (i < 0 || i >= sz) Fail(where, "string bounds error: " + std::to_string(i) + " not within [0, " + std::to_string(sz) + ")");
      std::string_view s = target.s->View();
      if (target.s->Ascii()) {
        // One string per ASCII character: loops over a string's characters
        // are common (the standard library's format parses this way).
        unsigned char c = static_cast<unsigned char>(s[static_cast<std::size_t>(i)]);
        if (!asciiChars_[c]) asciiChars_[c] = heap_.MakeString(s.substr(static_cast<std::size_t>(i), 1));
        return Value::String(asciiChars_[c]);
      }
      std::size_t pos = 0;
      for (long k = 0; k < i; ++k) {
        ++pos;
        while (pos < s.size() && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80) ++pos;
      }
      std::size_t end = pos + 1;
      while (end < s.size() && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) ++end;
      return MakeString(s.substr(pos, end - pos));
    }
    default:
      Fail(where, "can only index objects, strings, and arrays, got " + std::string(TypeName(target.type)) + ".");
  }
}

Value Interpreter::EvalIndex(const syntax::Index* node, Env* env, SelfRef self) {
  Value target = Eval(node->target, env, self);
  if (target.type == Type::kObject) {
    // The library checks an object's assertions whenever it is indexed.
    CheckAsserts(target.o, node);
    Value index = Eval(node->index, env, self);
    if (index.type != Type::kString) Fail(node, "object index must be string, got " + std::string(TypeName(index.type)) + ".");
    return Field(target.o, index.s->View(), node, nullptr, true, env);
  }
  Value index = Eval(node->index, env, self);
  return IndexValue(target, index, node);
}

// ---- the evaluation loop ----

// The thunk of an expression in a scope. A computed variable's own thunk is
// shared and a literal's value is ready, so neither costs a new pending thunk.
Thunk* Interpreter::Delay(const std::string_view* name, const Node* node, Env* env, SelfRef self) {
  switch (node->kind) {
    case NodeKind::kVar: {
      // A computed variable is shared; a pending one gets a thunk of its own,
      // whose frame the library's traces show when forcing it fails.
      std::string_view var = static_cast<const syntax::Var*>(node)->name;
      for (Env* e = env; e; e = e->parent)
        for (std::uint32_t i = e->size; i-- > 0;)
          if (e->bindings[i].name == var) {
            Thunk* t = e->bindings[i].thunk;
            if (t->state == Thunk::State::kDone) return t;
            return heap_.Pending(name, node, env, self);
          }
      break;
    }
    case NodeKind::kLiteralNumber:
      // A number that does not fit fails where it is used, so only a known
      // one is made ready here.
      if (!FindLiteral(node)) break;
      [[fallthrough]];
    case NodeKind::kLiteralString:
    case NodeKind::kLiteralBoolean:
    case NodeKind::kLiteralNull: {
      Thunk* t = heap_.Ready(Eval(node, env, self));
      t->name = name;
      t->body = node;
      return t;
    }
    default: break;
  }
  return heap_.Pending(name, node, env, self);
}

namespace {
bool IsStdCall(const syntax::Apply* a, std::string_view name) {
  const auto* idx = a->target->As<syntax::Index>();
  if (!idx) return false;
  const auto* var = idx->target->As<syntax::Var>();
  const auto* lit = idx->index->As<syntax::LiteralString>();
  return var && lit && var->name == "$std" && lit->value == name;
}

struct FramesGuard {
  Interpreter& in;
  std::size_t depth;
  ~FramesGuard() { in.PopTo(depth); }
};
}  // namespace

Value Interpreter::Eval(const Node* node, Env* env, SelfRef self) { return EvalFrom(node, env, self, frames_.size()); }

// The frames from `owned` on belong to this evaluation: the calls it made in
// tail position. A tailstrict call's frame lasts, as in the library, only
// until its body makes the next call or forces the next value in tail
// position: that frame takes its place.
Value Interpreter::EvalFrom(const Node* node, Env* env, SelfRef self, std::size_t owned) {
  CheckNativeStack(node);
  FramesGuard guard{*this, owned};
  // The scope of the caller whose frame was trimmed: the frame taking its
  // place is named from there, as nothing of the trimmed call remains.
  Env* trimmedScope = nullptr;
  bool trimmed = false;
  auto trimTail = [&] {
    if (frames_.size() > owned && frames_.back().tail) {
      trimmedScope = frames_.back().scope;
      trimmed = true;
      frames_.pop_back();
    }
  };
  for (;;) {
    switch (node->kind) {
      case NodeKind::kLiteralString:
      case NodeKind::kLiteralNumber:
        return Literal(node);
      case NodeKind::kLiteralBoolean:
        return Value::Bool(static_cast<const syntax::LiteralBoolean*>(node)->value);
      case NodeKind::kLiteralNull:
        return Value::Null();
      case NodeKind::kSelf:
        return Value::Obj(self.self);
      case NodeKind::kVar: {
        std::string_view name = static_cast<const syntax::Var*>(node)->name;
        for (Env* e = env; e; e = e->parent) {
          for (std::uint32_t i = e->size; i-- > 0;)
            if (e->bindings[i].name == name) {
              Thunk* t = e->bindings[i].thunk;
              if (t->state != Thunk::State::kDone) trimTail();
              return Force(t, node);
            }
        }
        Fail(node, "unknown variable: " + std::string(name));
      }
      case NodeKind::kLocal: {
        const auto* local = static_cast<const syntax::Local*>(node);
        std::uint32_t n = static_cast<std::uint32_t>(local->binds.size());
        Env* e = heap_.MakeEnv(env, n);
        for (std::uint32_t i = 0; i < n; ++i) {
          e->bindings[i] = {local->binds[i].name, heap_.Pending(&local->binds[i].name, local->binds[i].body, e, self)};
        }
        env = e;
        node = local->body;
        continue;
      }
      case NodeKind::kConditional: {
        const auto* c = static_cast<const syntax::Conditional*>(node);
        Value v = Eval(c->cond, env, self);
        if (v.type != Type::kBoolean) Fail(node, "condition must be boolean, got " + std::string(TypeName(v.type)) + ".");
        node = v.b ? c->thenBranch : c->elseBranch;
        if (const auto* err = node->As<syntax::ErrorExpr>(); err && !err->range.IsSet()) {
          // An assertion: the library reports it at the assertion (an object's
          // at its message, or its condition without one).
          Value m = Eval(err->expr, env, self);
          std::string message(ToString(m, node)->View());
          const auto* made = err->expr->As<syntax::LiteralString>();
          bool madeUp = made && made->style == syntax::StringStyle::kMadeUp;
          if (madeUp && message == "Assertion failed") message = "Assertion failed.";
          bool objectAssert = c->thenBranch->kind == NodeKind::kLiteralBoolean && !c->thenBranch->range.IsSet();
          const Node* at = c;
          if (objectAssert) at = err->expr->range.IsSet() ? err->expr : c->cond;
          Fail(at, message);
        }
        continue;
      }
      case NodeKind::kError: {
        const auto* err = static_cast<const syntax::ErrorExpr*>(node);
        Value v = Eval(err->expr, env, self);
        Fail(node, std::string(ToString(v, node)->View()));
      }
      case NodeKind::kFunction: {
        Function* f = heap_.Make<Function>();
        f->node = static_cast<const syntax::Function*>(node);
        f->env = env;
        f->selfRef = self;
        return Value::Func(f);
      }
      case NodeKind::kArray: {
        const auto* arr = static_cast<const syntax::Array*>(node);
        Array* a = heap_.Make<Array>();
        a->size = static_cast<std::uint32_t>(arr->elements.size());
        a->elements = heap_.MakeArray<Thunk*>(a->size);
        // Elements keep thunks of their own (not a variable's), as the frames
        // of recursive arrays show them.
        for (std::uint32_t i = 0; i < a->size; ++i) {
          const Node* e = arr->elements[i];
          a->elements[i] = e->kind == NodeKind::kVar ? heap_.Pending(&kArrayElementName, e, env, self)
                                                     : Delay(&kArrayElementName, e, env, self);
        }
        return Value::Arr(a);
      }
      case NodeKind::kObject:
        return EvalObject(static_cast<const syntax::Object*>(node), env, self);
      case NodeKind::kBinary:
        return EvalBinary(static_cast<const syntax::Binary*>(node), env, self);
      case NodeKind::kUnary:
        return EvalUnary(static_cast<const syntax::Unary*>(node), env, self);
      case NodeKind::kIndex:
        return EvalIndex(static_cast<const syntax::Index*>(node), env, self);
      case NodeKind::kSuperIndex: {
        const auto* s = static_cast<const syntax::SuperIndex*>(node);
        if (!self.self || self.layer == 0) {
          // The library places this error at `super` itself in `super.x`.
          syntax::LocationRange at = node->Loc();
          if (!s->index->range.IsSet() && at.begin.line == at.end.line) at.end.column = at.begin.column + 5;
          FailAt(at, "attempt to use super when there is no super class.");
        }
        Value name = Eval(s->index, env, self);
        if (name.type != Type::kString) Fail(node, "super index must be string, got " + std::string(TypeName(name.type)) + ".");
        bool found = false;
        Value v = FieldFrom(self.self, name.s->View(), self.layer, node, &found);
        if (!found) Fail(node, "field does not exist: " + std::string(name.s->View()));
        return v;
      }
      case NodeKind::kInSuper: {
        const auto* s = static_cast<const syntax::InSuper*>(node);
        Value name = Eval(s->index, env, self);
        if (name.type != Type::kString)
          Fail(node, "left hand side of e in super must be string, got " + std::string(TypeName(name.type)) + ".");
        if (!self.self) return Value::Bool(false);
        return Value::Bool(HasField(self.self, name.s->View(), self.layer));
      }
      case NodeKind::kImport:
      case NodeKind::kImportStr:
      case NodeKind::kImportBin: {
        const auto* imp = static_cast<const syntax::Import*>(node);
        return Import(node, node->kind, imp->path->value);
      }
      case NodeKind::kApply: {
        const auto* apply = static_cast<const syntax::Apply*>(node);
        if (apply->args.size() == 2 && apply->namedArgs.empty() && IsStdCall(apply, "flatMap") &&
            apply->args[0]->kind == NodeKind::kFunction)
          return FlatMapNative(apply, env, self, node);
        if (apply->args.size() == 2 && apply->namedArgs.empty() && IsStdCall(apply, "objectHasAll")) {
          // `a in b`, with the operator's order and messages.
          Value name = Eval(apply->args[1], env, self);
          Value target = Eval(apply->args[0], env, self);
          if (name.type != Type::kString)
            Fail(node, "the left hand side of the 'in' operator should be a string,  got " + std::string(TypeName(name.type)));
          if (target.type != Type::kObject)
            Fail(node, "the right hand side of the 'in' operator should be an object, got " + std::string(TypeName(target.type)));
          return Value::Bool(HasField(target.o, name.s->View(), target.o->count));
        }
        if (apply->args.size() == 1 && IsStdCall(apply, "$objectFlatMerge")) {
          const auto* inner = apply->args[0]->As<syntax::Apply>();
          if (inner && inner->args.size() == 2 && inner->namedArgs.empty() && IsStdCall(inner, "flatMap") &&
              inner->args[0]->kind == NodeKind::kFunction) {
            // The one-field object the comprehension makes per element: its
            // name errors are the comprehension's.
            const Node* body = inner;
            for (;;) {
              if (const auto* a = body->As<syntax::Apply>(); a && IsStdCall(a, "flatMap") && a->args.size() == 2 &&
                                                               a->args[0]->kind == NodeKind::kFunction)
                body = static_cast<const syntax::Function*>(a->args[0])->body;
              else if (const auto* c = body->As<syntax::Conditional>())
                body = c->thenBranch;
              else
                break;
            }
            const syntax::Object* made = nullptr;
            if (const auto* a = body->As<syntax::Array>(); a && a->elements.size() == 1)
              made = a->elements[0]->As<syntax::Object>();
            auto savedObject = comprehensionObject_;
            auto savedSite = comprehensionSite_;
            comprehensionObject_ = made;
            comprehensionSite_ = node;
            Value arr;
            try {
              arr = FlatMapNative(inner, env, self, node);
              arr = ObjectFlatMerge(arr, node);
            } catch (...) {
              comprehensionObject_ = savedObject;
              comprehensionSite_ = savedSite;
              throw;
            }
            comprehensionObject_ = savedObject;
            comprehensionSite_ = savedSite;
            return arr;
          }
          return ObjectFlatMerge(Eval(apply->args[0], env, self), node);
        }
        Value fv = Eval(apply->target, env, self);
        if (fv.type != Type::kFunction)
          Fail(node, "only functions can be called, got " + std::string(TypeName(fv.type)));
        Function* f = fv.f;
        std::size_t np = apply->args.size();
        Thunk* stackArgs[8];
        std::vector<Thunk*> heapArgs;
        Thunk** args = stackArgs;
        if (np > 8) {
          heapArgs.resize(np);
          args = heapArgs.data();
        }
        for (std::size_t i = 0; i < np; ++i) {
          const std::string_view* name = f->node && i < f->node->params.size() ? &f->node->params[i].name : nullptr;
          args[i] = Delay(name, apply->args[i], env, self);
        }
        std::vector<std::pair<std::string_view, Thunk*>> named;
        for (const syntax::NamedArg& na : apply->namedArgs)
          named.emplace_back(na.name, Delay(f->node ? &na.name : nullptr, na.value, env, self));
        std::span<Thunk* const> positional(args, np);
        if (apply->tailStrict && f->builtin) {
          for (std::size_t i = 0; i < np; ++i) Force(args[i], node);
          for (auto& [name, t] : named) Force(t, node);
        }
        if (f->builtin) return CallBuiltin(*this, f, node, positional, named);
        Env* callEnv = BindCall(f, node, positional, named);
        trimmed = false;
        trimTail();
        PushFrame(node, kCall, {});
        frames_.back().function = f;
        frames_.back().scope = trimmed ? trimmedScope : env;
        frames_.back().tail = apply->tailStrict;
        if (apply->tailStrict) {
          // Forced in the new call's frame, at the call, as the library does.
          for (std::size_t i = 0; i < np; ++i) Force(args[i], node);
          for (auto& [name, t] : named) Force(t, node);
        }
        env = callEnv;
        self = f->selfRef;
        node = f->node->body;
        continue;
      }
    }
    Fail(node, "cannot evaluate this node");
  }
}

// ---- externals and imports ----

Value Interpreter::EvaluateSnippet(const std::string& name, const std::string& code) {
  auto parsed = syntax::Parse(name, code);
  if (!parsed) {
    RuntimeError e;
    e.message = "STATIC ERROR: " + LibraryLocation(parsed.error().loc) + ": " + parsed.error().message;
    throw e;
  }
  return EvaluateFile(*parsed);
}

Value Interpreter::ExtVar(const Node* where, std::string_view name) {
  std::string key(name);
  auto cached = extVarCache_.find(key);
  if (cached != extVarCache_.end()) return cached->second;
  auto it = options_.extVars.find(key);
  if (it == options_.extVars.end()) Fail(where, "undefined external variable: " + key);
  Value v = it->second.isCode ? EvaluateSnippet("<extvar:" + key + ">", it->second.value) : MakeString(it->second.value);
  extVarCache_.emplace(key, v);
  return v;
}

Value Interpreter::Import(const Node* where, syntax::NodeKind kind, std::string_view path) {
  std::string from = where->File()->file;
  std::string p(path);
  auto key = std::make_pair(from, p);
  auto res = resolved_.find(key);
  ImportEntry* entry = nullptr;
  if (res != resolved_.end()) {
    entry = imports_[res->second].get();
  } else {
    if (!options_.importer) Fail(where, "couldn't open import " + Quote(p) + ": no importer");
    auto found = options_.importer(from, p);
    if (!found) Fail(where, "couldn't open import " + Quote(p) + ": " + found.error());
    resolved_[key] = found->path;
    auto& slot = imports_[found->path];
    if (!slot) {
      slot = std::make_unique<ImportEntry>();
      slot->path = found->path;
      slot->text = std::move(found->text);
    }
    entry = slot.get();
  }
  if (kind == NodeKind::kImportStr) return MakeString(entry->text);
  if (kind == NodeKind::kImportBin) {
    std::vector<Value> bytes;
    for (unsigned char c : entry->text) bytes.push_back(Value::Number(c));
    return MakeArray(bytes);
  }
  if (entry->done) return entry->value;
  if (!entry->tree) {
    auto parsed = syntax::Parse(entry->path, entry->text);
    if (!parsed) {
      RuntimeError e;
      e.message = "STATIC ERROR: " + LibraryLocation(parsed.error().loc) + ": " + parsed.error().message;
      throw e;
    }
    entry->tree = *parsed;
  }
  PushFrame(where, kThunkFrame, kImportName);
  Value v = EvaluateFile(entry->tree);
  PopFrame();
  entry->value = v;
  entry->done = true;
  return v;
}

Value Interpreter::ApplyTopLevelArgs(Value v) {
  if (v.type != Type::kFunction) return v;
  std::vector<std::pair<std::string_view, Thunk*>> named;
  for (const auto& [name, ext] : options_.topLevelArgs) {
    if (!ext.isCode) {
      named.emplace_back(name, heap_.Ready(MakeString(ext.value)));
      continue;
    }
    // Code is parsed now and evaluated when the function uses it.
    auto parsed = syntax::Parse("<top-level-arg:" + name + ">", ext.value);
    if (!parsed) {
      RuntimeError e;
      e.message = "STATIC ERROR: " + LibraryLocation(parsed.error().loc) + ": " + parsed.error().message;
      throw e;
    }
    named.emplace_back(name, heap_.Pending(nullptr, parsed->Root(), FileScope(*parsed), {}));
  }
  Function* f = v.f;
  if (f->builtin) return CallBuiltin(*this, f, nullptr, {}, named);
  Env* env = BindCall(f, nullptr, {}, named, "Top-level function");
  PushFrame(nullptr, kCall, "top_level", "Top-level function");
  Value r = Eval(f->node->body, env, f->selfRef);
  PopFrame();
  return r;
}

}  // namespace quorvex::evaluator
