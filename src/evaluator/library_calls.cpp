// Calls of the standard library: `std.f(...)` found when a file is loaded and
// bound to the library's function (the desugarer's `$std` calls among them,
// which the evaluation loop runs natively), and the calls of library
// functions with their arguments bound to parameters.
#include <memory>
#include <string>

#include "evaluator/interpreter.hpp"
#include "evaluator/stdlib/call.hpp"

namespace quorvex::evaluator {

namespace {

// The mask must be one less than a power-of-two table size. `&` binds loosest here, so the product
// is shifted first and the mask applied last. The shift by 20 takes bits into which the
// multiplication has mixed the low bits of the address.
std::size_t BoundSlot(const Node* node, std::size_t mask) {
  return (reinterpret_cast<std::uintptr_t>(node) >> 3) * 0x9E3779B97F4A7C15ull >> 20 & mask;
}

// The thunk names of each library function's parameters.
const std::vector<std::vector<syntax::CompactString>>& ParamNames() {
  // Built on the first call and never changed afterwards, so pointers into it stay valid for the
  // rest of the program.
  static const std::vector<std::vector<syntax::CompactString>> names = [] {
    std::vector<std::vector<syntax::CompactString>> out;
    for (const stdlib::Entry& e : stdlib::Library()) {
      // An entry without parameters still gets an empty list, which keeps positions here in step
      // with positions in the library's table; callers look lists up by an entry's `index`.
      out.emplace_back();
      for (const stdlib::Param& p : e.params) out.back().emplace_back(p.name);
    }
    return out;
  }();
  return names;
}

// Walks a tree for `std.f` and `$std.f`, where `std` is the library's: not
// bound again by a local, a parameter or an object local around it.
class Binder {
 public:
  explicit Binder(std::function<void(const syntax::Index*, bool madeUp)> found) : found_(std::move(found)) {}

  void Walk(const Node* n) {
    // Absent children, such as a parameter without a default value, end here, so callers pass them
    // on unchecked.
    if (!n) return;
    switch (n->kind) {
      case NodeKind::kApply: {
        const auto* a = static_cast<const syntax::Apply*>(n);
        Walk(a->target);
        for (const Node* arg : a->args) Walk(arg);
        for (const syntax::NamedArg& na : a->namedArgs) Walk(na.value);
        return;
      }
      case NodeKind::kArray:
        for (const Node* e : static_cast<const syntax::Array*>(n)->elements) Walk(e);
        return;
      case NodeKind::kBinary: {
        const auto* b = static_cast<const syntax::Binary*>(n);
        Walk(b->left);
        Walk(b->right);
        return;
      }
      case NodeKind::kConditional: {
        const auto* c = static_cast<const syntax::Conditional*>(n);
        Walk(c->cond);
        Walk(c->thenBranch);
        Walk(c->elseBranch);
        return;
      }
      case NodeKind::kError:
        Walk(static_cast<const syntax::ErrorExpr*>(n)->expr);
        return;
      case NodeKind::kFunction: {
        const auto* f = static_cast<const syntax::Function*>(n);
        int bound = 0;
        for (const syntax::Param& p : f->params) bound += p.name == "std";
        // Raised before the defaults are walked, because a default sees every parameter: in
        // `function(std, x=std.length(std))` the call isn't the library's. A count rather than a
        // flag lets nested scopes each undo just their own share.
        shadowed_ += bound;
        for (const syntax::Param& p : f->params) Walk(p.defaultValue);
        Walk(f->body);
        shadowed_ -= bound;
        return;
      }
      case NodeKind::kInSuper:
        Walk(static_cast<const syntax::InSuper*>(n)->index);
        return;
      case NodeKind::kSuperIndex:
        Walk(static_cast<const syntax::SuperIndex*>(n)->index);
        return;
      case NodeKind::kIndex: {
        const auto* idx = static_cast<const syntax::Index*>(n);
        if (const auto* var = idx->target->As<syntax::Var>(); var && idx->index->kind == NodeKind::kLiteralString) {
          // The desugarer's own `$std` is reported whatever surrounds it, since a user's binding
          // of `std` can't hide it.
          if (var->madeUpStd()) found_(idx, true);
          else if (shadowed_ == 0 && var->name() == "std") found_(idx, false);
        }
        Walk(idx->target);
        Walk(idx->index);
        return;
      }
      case NodeKind::kLocal: {
        const auto* l = static_cast<const syntax::Local*>(n);
        int bound = 0;
        for (const syntax::Bind& b : l->binds) bound += b.name == "std";
        // A local's binds see one another, so their bodies count as shadowed just as the local's
        // body does.
        shadowed_ += bound;
        for (const syntax::Bind& b : l->binds) Walk(b.body);
        Walk(l->body);
        shadowed_ -= bound;
        return;
      }
      case NodeKind::kObject: {
        const auto* o = static_cast<const syntax::Object*>(n);
        // Computed names stand outside the object's locals.
        for (const syntax::Field& f : o->fields)
          if (f.name->kind != NodeKind::kLiteralString) Walk(f.name);
        int bound = 0;
        for (const syntax::Bind& b : o->locals) bound += b.name == "std";
        shadowed_ += bound;
        for (const syntax::Bind& b : o->locals) Walk(b.body);
        for (const syntax::Field& f : o->fields) Walk(f.body);
        for (const Node* a : o->asserts) Walk(a);
        shadowed_ -= bound;
        return;
      }
      case NodeKind::kUnary:
        Walk(static_cast<const syntax::Unary*>(n)->operand);
        return;
      default:
        return;
    }
  }

 private:
  std::function<void(const syntax::Index*, bool)> found_;
  int shadowed_ = 0;
};

}  // namespace

std::uint32_t Function::Arity() const {
  return static_cast<std::uint32_t>(node ? node->params.size() : native->params.size());
}

void Interpreter::BindLibraryCalls(const syntax::Tree& tree) {
  Binder binder([this](const syntax::Index* idx, bool madeUp) {
    std::string_view name = static_cast<const syntax::LiteralString*>(idx->index.get())->value();
    const stdlib::Entry* e = stdlib::Find(name);
    // Calls passed over here get no slot, so FindBound answers null for them. An internal entry is
    // reachable through `$std` alone; the same name written by hand as `std.f` stays unbound.
    if (!e || e->style == stdlib::Style::kField || (e->internal && !madeUp)) return;
    BoundCall b{idx, Bound::kEntry, e};
    // The special kinds depend on `madeUp`: a `std.flatMap` written by hand stays an ordinary
    // kEntry.
    if (madeUp && name == "flatMap") b.kind = Bound::kComprehension;
    if (madeUp && name == "objectHasAll") b.kind = Bound::kIn;
    if (madeUp && e->internal) b.kind = Bound::kObjectFlatMerge;
    // Keeps the table at most half full, so a probe always meets an empty slot and ends. With 64
    // slots, the 32nd entry still fits (64 > 64 is false), and the 33rd doubles the table to 128.
    // Growth moves the entries, so a pointer from FindBound mustn't be held across a later bind.
    if ((boundCount_ + 1) * 2 > bound_.size()) {
      std::vector<BoundCall> old(bound_.size() * 2);
      old.swap(bound_);
      // After the swap `old` holds the former entries and `bound_` the larger empty table. Each
      // entry is placed anew because its slot depends on the mask.
      for (const BoundCall& k : old)
        if (k.target) {
          std::size_t mask = bound_.size() - 1;
          std::size_t i = BoundSlot(k.target, mask);
          while (bound_[i].target) i = (i + 1) & mask;
          bound_[i] = k;
        }
    }
    std::size_t mask = bound_.size() - 1;
    std::size_t i = BoundSlot(idx, mask);
    while (bound_[i].target && bound_[i].target != idx) i = (i + 1) & mask;
    // A node bound before reuses its slot and isn't counted twice.
    if (!bound_[i].target) ++boundCount_;
    bound_[i] = b;
  });
  binder.Walk(tree.Root());
}

// The key is the node's address, so a bound tree must stay alive as long as the table: a new node
// at a freed address would match the old entry.
const Interpreter::BoundCall* Interpreter::FindBound(const Node* target) const {
  std::size_t mask = bound_.size() - 1;
  for (std::size_t i = BoundSlot(target, mask);; i = (i + 1) & mask) {
    if (bound_[i].target == target) return &bound_[i];
    if (!bound_[i].target) return nullptr;
  }
}

const syntax::CompactString* Interpreter::ArgumentName(const Function* f, std::size_t i) {
  // An argument past the last parameter has no name; that there are too many is reported when the
  // call is bound.
  if (f->node) return i < f->node->params.size() ? &f->node->params[i].name : nullptr;
  if (f->native->style != stdlib::Style::kFunction) return nullptr;
  const auto& names = ParamNames()[f->native->index];
  return i < names.size() ? &names[i] : nullptr;
}

const syntax::CompactString* Interpreter::NamedArgumentName(const Function* f, const syntax::CompactString& name) {
  // Returned without looking among the parameters, and it points at the caller's string, which
  // must outlive the result.
  if (f->node) return &name;
  if (f->native->style != stdlib::Style::kFunction) return nullptr;
  for (const syntax::CompactString& p : ParamNames()[f->native->index])
    if (p == name.view()) return &p;
  return nullptr;
}

Value Interpreter::CallNative(Function* f, const Node* where, std::span<Thunk* const> args,
                              std::span<const std::pair<std::string_view, Thunk*>> named, const char* special) {
  auto fail = [&](std::string message) {
    if (!where && special) FailAt(syntax::LocationRange{special, {}, {}}, std::move(message));
    Fail(where, std::move(message));
  };
  const stdlib::Entry& e = *f->native;
  const std::size_t n = e.params.size();
  // Must come before the copy below, which trusts the count. The fixed array means no library
  // function may have more than eight parameters.
  if (args.size() > n) fail("too many args, function has " + std::to_string(n) + " parameter(s)");
  Thunk* bound[8] = {};
  for (std::size_t i = 0; i < args.size(); ++i) bound[i] = args[i];
  for (const auto& [name, thunk] : named) {
    std::size_t i = 0;
    while (i < n && e.params[i].name != name) ++i;
    // A slot filled by position or by an earlier name counts as taken. For parameters (a, b), the
    // call `f(1, a=2)` fills slot 0 first, then finds it taken when `a` is looked up.
    if (i < n && bound[i]) fail("binding parameter a second time: " + std::string(name));
    if (i == n) fail("function has no parameter " + std::string(name));
    bound[i] = thunk;
  }
  for (std::size_t i = 0; i < n; ++i)
    if (!bound[i] && !e.params[i].Optional())
      fail("function parameter " + std::string(e.params[i].name) + " not bound in call.");
  stdlib::Call call(*this, e, where, special, bound);
  // Entries of other styles run without a frame of their own, so their errors show the frames
  // already on the stack.
  if (e.style != stdlib::Style::kFunction) return e.native(call);
  std::size_t depth = frames_.size();
  PushFrame(where, kCall, {}, special);
  Value v = e.native(call);
  // Cuts back to the recorded depth however many frames the native code left. A thrown error skips
  // this, so the frames stay as they were.
  PopTo(depth);
  return v;
}

// `{ [k]: v for x in xs }`: the one-field objects the comprehension makes
// per element, merged; their name errors are the comprehension's.
Value Interpreter::ObjectComprehension(const syntax::Apply* apply, Env* env, SelfRef self) {
  // Matches a made-up flatMap with two positional arguments, the first a function literal.
  // FindBound gives the deciding answer, so the look of the call alone isn't enough.
  auto isComprehension = [this](const Node* n) -> const syntax::Apply* {
    const auto* a = n->As<syntax::Apply>();
    if (!a || a->args.size() != 2 || !a->namedArgs.empty() || a->args[0]->kind != NodeKind::kFunction ||
        a->target->kind != NodeKind::kIndex)
      return nullptr;
    const BoundCall* b = FindBound(a->target);
    return b && b->kind == Bound::kComprehension ? a : nullptr;
  };
  const syntax::Apply* inner = apply->args.size() == 1 ? isComprehension(apply->args[0]) : nullptr;
  // Anything else is evaluated the ordinary way, and its resulting array merged.
  if (!inner) return ObjectFlatMerge(Eval(apply->args[0], env, self), apply);
  // Steps down through nested `for` and `if` parts to the innermost body. A flatMap over x holding
  // a conditional that holds a flatMap over y takes three steps to reach the one-element array
  // with the object literal. Each step moves to a child, so the loop ends.
  const Node* body = inner;
  for (;;) {
    if (const syntax::Apply* a = isComprehension(body))
      body = static_cast<const syntax::Function*>(a->args[0].get())->body;
    else if (const auto* c = body->As<syntax::Conditional>())
      body = c->thenBranch;
    else
      break;
  }
  // Stays null when the innermost body isn't an array of exactly one object literal.
  const syntax::Object* made = nullptr;
  if (const auto* a = body->As<syntax::Array>(); a && a->elements.size() == 1) made = a->elements[0]->As<syntax::Object>();
  // Evaluating the elements can run another comprehension, which sets the same two members; the
  // outer one's values have to come back afterwards.
  auto savedObject = comprehensionObject_;
  auto savedSite = comprehensionSite_;
  comprehensionObject_ = made;
  comprehensionSite_ = apply;
  Value arr;
  try {
    arr = FlatMapNative(inner, env, self, apply);
    // Merged while the two members are still set, and inside the `try` so that a failing merge
    // restores them too.
    arr = ObjectFlatMerge(arr, apply);
  } catch (...) {
    comprehensionObject_ = savedObject;
    comprehensionSite_ = savedSite;
    throw;
  }
  comprehensionObject_ = savedObject;
  comprehensionSite_ = savedSite;
  return arr;
}

std::string* Interpreter::TakeBuffer() {
  if (buffers_.empty()) {
    // `ownedBuffers_` owns every buffer and `buffers_` lists the free ones. The strings are
    // allocated singly, so their addresses hold when either vector grows.
    ownedBuffers_.push_back(std::make_unique<std::string>());
    return ownedBuffers_.back().get();
  }
  std::string* b = buffers_.back();
  buffers_.pop_back();
  // Emptied on reuse, not on return; the capacity is normally kept, which spares the next user the
  // allocation.
  b->clear();
  return b;
}

// Give a buffer back once and don't use it afterwards, or two users could end up sharing it. One
// that is never returned, say after an error, is still freed with the interpreter but isn't
// reused.
void Interpreter::GiveBackBuffer(std::string* buffer) {
  // A buffer that grew very large gives its memory back.
  if (buffer->capacity() > (std::size_t{1} << 24)) std::string().swap(*buffer);
  buffers_.push_back(buffer);
}

}  // namespace quorvex::evaluator
