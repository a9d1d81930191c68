// The interpreter's set-up (the standard library's object), literals,
// thunks and calls, and the evaluation loop.
#include "evaluator/interpreter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "evaluator/stdlib/call.hpp"

namespace quorvex::evaluator {

Interpreter::Interpreter(const Options& options, Heap& heap) : options_(options), heap_(heap) {
  // PushFrame refuses to go past maxStack; the eight spare places leave room for frames pushed
  // without that check, such as FailIn's labels.
  frames_.reserve(options.maxStack + 8);
  // One layer of every function and field of the library, all hidden; each
  // file's `std` adds its own `thisFile` above it.
  const auto& library = stdlib::Library();
  libraryFunctions_.resize(library.size());
  Layer* layer = heap_.Make<Layer>();
  layer->fields = heap_.MakeArray<FieldDef>(library.size());
  layer->index = heap_.Make<std::pmr::unordered_map<std::string_view, std::uint32_t>>(heap_.Resource());
  std::uint32_t n = 0;
  for (const stdlib::Entry& e : library) {
    Value v;
    if (e.style == stdlib::Style::kField) {
      if (!e.native) continue;  // thisFile
      stdlib::Call call(*this, e, nullptr, nullptr, nullptr);
      v = e.native(call);
    } else {
      Function* f = heap_.Make<Function>();
      f->native = &e;
      libraryFunctions_[e.index] = f;
      v = Value::Func(f);
    }
    // An internal entry gets its function in libraryFunctions_ but no field in `std`, so a program
    // cannot look it up by name, while a bound call still reaches it by index.
    if (e.internal) continue;
    FieldDef& d = layer->fields[n];
    d.name = e.name;
    d.ready = heap_.Ready(v);
    d.visibility = syntax::Visibility::kHidden;
    (*layer->index)[d.name] = n++;
  }
  layer->size = n;
  stdBase_ = WithLayer(nullptr, layer);
}

Object* Interpreter::MakeStd(const std::string& file) {
  Layer* l = heap_.Make<Layer>();
  l->size = 1;
  l->fields = heap_.MakeArray<FieldDef>(1);
  l->fields[0].name = "thisFile";
  l->fields[0].ready = heap_.Ready(MakeString(file));
  l->fields[0].visibility = syntax::Visibility::kHidden;
  return WithLayer(stdBase_, l);
}

Env* Interpreter::FileScope(const syntax::Tree& tree) {
  // Functions and thunks point straight at nodes, and kept literals are keyed by node address. The
  // tree must therefore outlive the values made from it: a freed node's address, used again, would
  // find another literal's value.
  trees_.push_back(tree);
  BindLibraryCalls(tree);
  Object* std = MakeStd(tree.FileName());
  Env* env = heap_.MakeEnv(nullptr, 2);
  Thunk* t = heap_.Ready(Value::Obj(std));
  env->bindings[0] = {"std", t};
  // Both names share one thunk. A program's own `local std = ...` hides the first but leaves
  // `$std` reachable for nodes that refer to it.
  env->bindings[1] = {"$std", t};
  return env;
}

Value Interpreter::EvaluateFile(const syntax::Tree& tree) { return Eval(tree.Root(), FileScope(tree), {}); }


// ---- literals ----

Value Interpreter::Literal(const Node* node) {
  if (const Value* kept = FindLiteral(node)) return *kept;
  Value v;
  if (auto* s = node->As<syntax::LiteralString>()) {
    v = Value::String(heap_.WrapString(s->value()));
  } else if (auto* n = node->As<syntax::LiteralNumber>()) {
    std::string text(n->text());
    v = Value::Number(std::strtod(text.c_str(), nullptr));
    // An overflowing number such as 1e999 fails before KeepLiteral, so it is never kept. Delay
    // relies on that: a number FindLiteral knows can be read without failing.
    if (std::isinf(v.n)) Fail(node, "overflow");
  }
  KeepLiteral(node, v);
  return v;
}

namespace {
// The lowest address bits hardly differ between aligned nodes, so they are dropped; the product
// mixes the rest and its middle bits pick the slot. The mask works as a remainder only while the
// table's size is a power of two.
std::size_t SlotOf(const Node* node, std::size_t mask) {
  return (reinterpret_cast<std::uintptr_t>(node) >> 3) * 0x9E3779B97F4A7C15ull >> 20 & mask;
}
}  // namespace

// Probes neighbouring slots, wrapping at the end, until the node or a gap appears. KeepLiteral
// leaves at least half the table empty, so the search ends. The returned pointer holds only until
// a KeepLiteral that grows the table.
const Value* Interpreter::FindLiteral(const Node* node) const {
  std::size_t mask = literals_.size() - 1;
  for (std::size_t i = SlotOf(node, mask);; i = (i + 1) & mask) {
    if (literals_[i].node == node) return &literals_[i].value;
    if (!literals_[i].node) return nullptr;
  }
}

void Interpreter::KeepLiteral(const Node* node, Value v) {
  // With 1024 slots, the 512th literal still fits (512 * 2 is not above 1024) and the 513th
  // doubles the table to 2048. Slots depend on the mask, so all entries are placed anew; the
  // recursive calls cannot grow it again, as the entries fill only about a quarter.
  if ((literalCount_ + 1) * 2 > literals_.size()) {
    TracedVector<LiteralSlot> old(literals_.size() * 2);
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
  // A thunk's value is kept once computed. kRunning is not tested here: in `local x = x; x` the
  // thunk is entered again, one frame deeper each time, until the frame limit gives the error.
  if (t->state == Thunk::State::kDone) return t->value;
  if (push) PushFrame(where, kThunkFrame, t->Name(), special);
  t->state = Thunk::State::kRunning;
  Value v;
  try {
    v = t->deferred ? t->work.compute(*this, *t) : Eval(t->body, t->scope.env, t->scope.selfRef);
  } catch (...) {
    // A failed thunk keeps no result, so forcing it again repeats the work. PopFrame is skipped on
    // this path; the frame is left for a FramesGuard further out.
    t->state = Thunk::State::kPending;
    throw;
  }
  if (push) PopFrame();
  t->value = v;
  t->state = Thunk::State::kDone;
  return v;
}

// Builds the callee's scope in a fixed order: positional arguments, then named ones, then defaults
// for what is left. The checks follow that order, so the first mistake is the one reported. The
// new scope's parent is the scope where the function was made, not the caller's.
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
    // For parameters (x, y), the call f(1, x=2) stops at i = 0, where a thunk already stands, and
    // fails. An unknown name leaves i == n, so testing i < n first keeps the read inside the
    // bindings.
    if (i < n && env->bindings[i].thunk) fail("binding parameter a second time: " + std::string(name));
    if (i == n) fail("function has no parameter " + std::string(name));
    env->bindings[i].thunk = thunk;
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    if (env->bindings[i].thunk) continue;
    if (!params[i].defaultValue) fail("function parameter " + std::string(params[i].name) + " not bound in call.");
    // A default is evaluated in the new scope, so it can use other parameters: with f(a, b=a+1),
    // the call f(1) makes b's thunk find a and give 2. It stays lazy, so a default that would fail
    // does so only if used.
    env->bindings[i].thunk = heap_.Pending(&params[i].name, params[i].defaultValue, env, f->selfRef);
  }
  return env;
}

Value Interpreter::Call(Value fn, const Node* where, std::span<Thunk* const> args) {
  return CallFrom(fn, where, nullptr, {}, args);
}

Value Interpreter::CallFrom(Value fn, const Node* where, const char* special, std::string_view name,
                            std::span<Thunk* const> args) {
  if (fn.type != Type::kFunction) {
    std::string message = "only functions can be called, got " + std::string(TypeName(fn.type));
    if (!where && special) FailAt(syntax::LocationRange{special, {}, {}}, std::move(message));
    Fail(where, std::move(message));
  }
  Function* f = fn.f;
  if (f->native) return CallNative(f, where, args, {}, special);
  Env* env = BindCall(f, where, args, {}, special);
  // Eval drops only frames pushed after it starts, so the call's own frame has to be removed here,
  // back to the depth before the push.
  std::size_t depth = frames_.size();
  PushFrame(where, kCall, name, special);
  Value v = Eval(f->node->body, env, f->selfRef);
  PopTo(depth);
  return v;
}

Value Interpreter::CallValues(Value fn, const Node* where, std::initializer_list<Value> args) {
  // Callers may pass at most eight values; they are wrapped as finished thunks, so nothing is left
  // to evaluate.
  Thunk* thunks[8];
  std::size_t n = 0;
  for (Value v : args) thunks[n++] = heap_.Ready(v);
  return Call(fn, where, std::span<Thunk* const>(thunks, n));
}


// ---- the evaluation loop ----

// The thunk of an expression in a scope. A computed variable's own thunk is
// shared and a literal's value is ready, so neither costs a new pending thunk.
Thunk* Interpreter::Delay(const syntax::CompactString* name, const Node* node, Env* env, SelfRef self) {
  switch (node->kind) {
    case NodeKind::kVar: {
      // A computed variable is shared; a pending one gets a thunk of its own,
      // whose frame the library's traces show when forcing it fails.
      std::string_view var = static_cast<const syntax::Var*>(node)->name();
      // The search matches the one in EvalFrom: innermost scope first, last binding first. A name
      // not found ends in a pending thunk, so an unknown variable fails only if it is used.
      for (Env* e = env; e; e = e->parent)
        for (std::uint32_t i = e->size; i-- > 0;)
          if (SameName(e->bindings[i].name, var)) {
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
struct FramesGuard {
  Interpreter& in;
  std::size_t depth;
  // Runs on return and on exceptions alike. FailAt has already copied the frames into the error,
  // so popping them loses nothing of the trace.
  ~FramesGuard() { in.PopTo(depth); }
};
}  // namespace

Value Interpreter::Eval(const Node* node, Env* env, SelfRef self) { return EvalFrom(node, env, self, frames_.size()); }

// The frames from `owned` on belong to this evaluation: the calls it made in
// tail position. A tailstrict call's frame lasts, as in the library, only
// until its body makes the next call or forces the next value in tail
// position: that frame takes its place.
Value Interpreter::EvalFrom(const Node* node, Env* env, SelfRef self, std::size_t owned) {
  // The frame count does not measure the native stack: nested conditions, for one, recurse through
  // Eval without pushing a frame.
  CheckNativeStack(node);
  FramesGuard guard{*this, owned};
  // The scope of the caller whose frame was trimmed: the frame taking its
  // place is named from there, as nothing of the trimmed call remains.
  Env* trimmedScope = nullptr;
  bool trimmed = false;
  auto trimTail = [&] {
    // The test against `owned` protects the callers' frames. A plain call's frame is not marked
    // tail and stays, so ordinary recursion in tail position still counts against maxStack, though
    // this loop uses no more native stack for it.
    if (frames_.size() > owned && frames_.back().tail) {
      trimmedScope = frames_.back().scope;
      trimmed = true;
      frames_.pop_back();
    }
  };
  for (;;) {
    // Checked on every turn, since a tailstrict recursion can go round this loop without its
    // frames or the native stack growing.
    CheckClock();
    switch (node->kind) {
      case NodeKind::kLiteralString:
      case NodeKind::kLiteralNumber:
        return Literal(node);
      case NodeKind::kLiteralBoolean:
        return Value::Bool(static_cast<const syntax::LiteralBoolean*>(node)->value());
      case NodeKind::kLiteralNull:
        return Value::Null();
      case NodeKind::kSelf:
        return Value::Obj(self.self);
      case NodeKind::kVar: {
        std::string_view name = static_cast<const syntax::Var*>(node)->name();
        for (Env* e = env; e; e = e->parent) {
          for (std::uint32_t i = e->size; i-- > 0;)
            if (SameName(e->bindings[i].name, name)) {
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
        // The scope exists before its thunks, and each thunk gets that scope, so binds see
        // themselves and each other in any order: `local a = b, b = 1; a` gives 1.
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
        if (const auto* err = node->As<syntax::ErrorExpr>(); err && !err->HasRange()) {
          // An assertion: the library reports it at the assertion (an object's
          // at its message, or its condition without one).
          Value m = Eval(err->expr, env, self);
          std::string message(ToString(m, node)->View());
          const auto* made = err->expr->As<syntax::LiteralString>();
          bool madeUp = made && made->style() == syntax::StringStyle::kMadeUp;
          if (madeUp && message == "Assertion failed") message = "Assertion failed.";
          // An object's assertion is recognised by its success branch, a boolean literal with no
          // place in the source.
          bool objectAssert = c->thenBranch->kind == NodeKind::kLiteralBoolean && !c->thenBranch->HasRange();
          const Node* at = c;
          if (objectAssert) at = err->expr->HasRange() ? err->expr : c->cond;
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
        // The library places these errors at `super` itself, in `super.x`
        // and `super[e]` alike.
        auto atSuper = [node] {
          syntax::LocationRange at = node->Loc();
          // `super` has five letters: begun at column 9, the range ends at column 14, just past
          // the word.
          at.end = {at.begin.line, at.begin.column + 5};
          return at;
        };
        // self.layer caps the lookup, as the object's full count does for `in`; at 0 there is no
        // layer beneath to search. The check comes before the index is evaluated, so this error
        // wins over one inside the brackets.
        if (!self.self || self.layer == 0) FailAt(atSuper(), "attempt to use super when there is no super class.");
        Value name = Eval(s->index, env, self);
        if (name.type != Type::kString) Fail(node, "super index must be string, got " + std::string(TypeName(name.type)) + ".");
        bool found = false;
        Value v = FieldFrom(self.self, name.s->View(), self.layer, node, &found);
        if (!found) FailAt(atSuper(), "field does not exist: " + std::string(name.s->View()));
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
        return Import(node, node->kind, imp->path->value());
      }
      case NodeKind::kUnparsed:
        // Only trees of valid texts are evaluated; this keeps a mistake an error.
        Fail(node, "invariant: text that did not parse was evaluated");
      case NodeKind::kApply: {
        const auto* apply = static_cast<const syntax::Apply*>(node);
        Value fv;
        // A target bound to the library is handled without evaluating `std.x` itself. Some cases
        // below take shortcuts; a call that does not fit one breaks out to the ordinary native
        // call.
        if (const BoundCall* bound = apply->target->kind == NodeKind::kIndex ? FindBound(apply->target) : nullptr) {
          switch (bound->kind) {
            case Bound::kComprehension:
              if (apply->args.size() == 2 && apply->namedArgs.empty() && apply->args[0]->kind == NodeKind::kFunction)
                return FlatMapNative(apply, env, self, node);
              break;
            case Bound::kIn: {
              // `a in b`, with the operator's order and messages.
              Value name = Eval(apply->args[1], env, self);
              // The left operand is the second argument, and is evaluated first. Both are
              // evaluated before either type is checked, so a failure inside the right one is
              // reported ahead of a left one that is no string.
              Value target = Eval(apply->args[0], env, self);
              if (name.type != Type::kString)
                Fail(node, "the left hand side of the 'in' operator should be a string,  got " + std::string(TypeName(name.type)));
              if (target.type != Type::kObject)
                Fail(node, "the right hand side of the 'in' operator should be an object, got " + std::string(TypeName(target.type)));
              return Value::Bool(HasField(target.o, name.s->View(), target.o->count));
            }
            case Bound::kObjectFlatMerge:
              return ObjectComprehension(apply, env, self);
            default:
              break;
          }
          fv = Value::Func(libraryFunctions_[bound->entry->index]);
        } else {
          fv = Eval(apply->target, env, self);
        }
        if (fv.type != Type::kFunction)
          Fail(node, "only functions can be called, got " + std::string(TypeName(fv.type)));
        Function* f = fv.f;
        std::size_t np = apply->args.size();
        Thunk* stackArgs[8];
        TracedVector<Thunk*> heapArgs;
        Thunk** args = stackArgs;
        if (np > 8) {
          heapArgs.resize(np);
          args = heapArgs.data();
        }
        for (std::size_t i = 0; i < np; ++i) args[i] = Delay(ArgumentName(f, i), apply->args[i], env, self);
        TracedVector<std::pair<std::string_view, Thunk*>> named;
        for (const syntax::NamedArg& na : apply->namedArgs)
          named.emplace_back(na.name, Delay(NamedArgumentName(f, na.name), na.value, env, self));
        std::span<Thunk* const> positional(args, np);
        if (apply->tailStrict() && f->native) {
          for (std::size_t i = 0; i < np; ++i) Force(args[i], node);
          for (auto& [name, t] : named) Force(t, node);
        }
        if (f->native) return CallNative(f, node, positional, named);
        // Bound before any frame changes, so a wrong argument is reported with the caller's
        // frames.
        Env* callEnv = BindCall(f, node, positional, named);
        // Reset because an earlier turn may have set it, and the old scope would then be used to
        // name this frame.
        trimmed = false;
        trimTail();
        PushFrame(node, kCall, {});
        frames_.back().function = f;
        frames_.back().scope = trimmed ? trimmedScope : env;
        frames_.back().tail = apply->tailStrict();
        // For f(n - 1, acc + n) tailstrict, acc is a finished number on each turn. Left lazy, the
        // sums would chain up and be forced at the end, one frame inside another. Defaults filled
        // in by BindCall stay lazy.
        if (apply->tailStrict()) {
          // Forced in the new call's frame, at the call, as the library does.
          for (std::size_t i = 0; i < np; ++i) Force(args[i], node);
          for (auto& [name, t] : named) Force(t, node);
        }
        // Switching to the callee must wait until here, since the arguments were delayed in the
        // caller's env and self. The body then runs on the next turn, so tail calls do not deepen
        // the native stack.
        env = callEnv;
        self = f->selfRef;
        node = f->node->body;
        continue;
      }
    }
    Fail(node, "cannot evaluate this node");
  }
}

}  // namespace quorvex::evaluator
