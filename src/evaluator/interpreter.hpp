// The evaluation of core trees: one Interpreter per evaluation, on one thread.
// Values are lazy (thunks), objects are stacks of layers with late-bound
// `self` and `super`, and every call, forced thunk and field is a frame of
// the stack that runtime errors print.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "evaluator/evaluator.hpp"
#include "evaluator/value.hpp"
#include "syntax/parse.hpp"

namespace quorvex::evaluator {

struct TraceFrame {
  syntax::LocationRange location;
  std::string name;
};

// Thrown by the evaluation; caught only at the entry point.
struct RuntimeError {
  std::string message;
  std::vector<TraceFrame> trace;
  bool frameLimit = false;  // the evaluation reached the frame limit
};

class Interpreter {
 public:
  Interpreter(const Options& options, Heap& heap);

  // The evaluation of a whole file: its value.
  Value EvaluateFile(const syntax::Tree& tree);
  // The scope a file's code starts in: `std` for that file.
  Env* FileScope(const syntax::Tree& tree);
  // The top-level arguments applied when the value is a function.
  Value ApplyTopLevelArgs(Value v);

  // The manifested forms (JSON with 3-space indentation, or a string).
  std::string ManifestJson(Value v, bool multiline, const std::string& indent, const syntax::Node* where = nullptr);
  std::string ManifestTop(Value v, bool string_output);

  Value Eval(const syntax::Node* node, Env* env, SelfRef self);
  Value Force(Thunk* t, const syntax::Node* where, const char* special = nullptr, bool push = true);
  Value Call(Value fn, const syntax::Node* where, std::span<Thunk* const> args);
  Value CallValues(Value fn, const syntax::Node* where, std::initializer_list<Value> args);
  // A field of an object (its value kept once computed). `special` places
  // the frame at a named place, `push` false leaves the frame to the caller,
  // `scope` is where the object was reached (which may name the frame).
  Value Field(Object* o, std::string_view name, const syntax::Node* where, const char* special = nullptr,
              bool push = true, Env* scope = nullptr);
  const FieldDef* FindField(Object* o, std::string_view name) const;
  bool HasField(Object* o, std::string_view name, std::uint32_t below) const;
  // Field names, sorted, with or without the hidden ones.
  TracedVector<std::string_view> FieldNames(Object* o, bool include_hidden);
  bool FieldVisible(Object* o, std::string_view name);
  void CheckAsserts(Object* o, const syntax::Node* where, const char* special = nullptr);
  bool Equals(Value a, Value b, const syntax::Node* where);
  // The string of a value as `+` and std.toString give it.
  const Str* ToString(Value v, const syntax::Node* where);

  [[noreturn]] void Fail(const syntax::Node* where, std::string message);
  [[noreturn]] void FailAt(const syntax::LocationRange& where, std::string message);
  // Deep recursion of the evaluator itself fails as the frame limit does,
  // well before the thread's stack ends.
  void CheckNativeStack(const syntax::Node* where) {
    char here;
    if (stackBase_ && static_cast<std::size_t>(stackBase_ - &here) > stackSize_) Fail(where, "max stack frames exceeded.");
  }

  Heap& heap() { return heap_; }
  const Options& options() const { return options_; }
  Value MakeString(std::string_view s) { return Value::String(heap_.MakeString(s)); }
  Value MakeArray(const TracedVector<Value>& values);
  Value ExtVar(const syntax::Node* where, std::string_view name);
  Value Import(const syntax::Node* where, syntax::NodeKind kind, std::string_view path);
  // Evaluates Jsonnet code given as text (external variables given as code).
  Value EvaluateSnippet(const std::string& name, const std::string& code);

  // The frames of the stack (calls, forced thunks, fields), named in traces
  // "function <f>", "thunk <x>", "object <o>".
  enum class FrameKind : std::uint8_t { kCall, kThunk, kObject };
  struct Frame {
    const syntax::Node* where;          // the call site, or none
    const char* special;                // a named place (manifestation), or none
    FrameKind kind;
    std::string_view name;
    bool tail = false;
    // Object and call frames: the object or function, and the scope of the
    // code that reached it, where a variable holding it names the frame.
    const Layer* layer = nullptr;
    Function* function = nullptr;
    Env* scope = nullptr;
  };
  void PushFrame(const syntax::Node* where, FrameKind kind, std::string_view name, const char* special = nullptr);
  void PopFrame() { frames_.pop_back(); }
  // The library names a field's frame after the object literal (the layer)
  // that defines the field.
  void SetFrameObject(const Layer* layer, Env* scope) {
    frames_.back().layer = layer;
    frames_.back().scope = scope;
  }
  const Layer* DefiningLayer(Object* o, std::string_view name) const;
  // The scope a field's code closes over (without the object's locals).
  Env* FieldScope(Object* o, std::string_view name) const;
  std::size_t Depth() const { return frames_.size(); }
  void PopTo(std::size_t depth) { frames_.resize(depth); }

  void SetStackBase(const char* base, std::size_t size) { stackBase_ = base; stackSize_ = size; }
  // The heap's deadline is also checked once every so many steps of the
  // evaluation loop (the first step included, so a deadline already past
  // ends it at once): loops that allocate little never reach the heap's
  // checks.
  void CheckClock() {
    if (--clockCountdown_ == 0) {
      clockCountdown_ = kStepsPerClockRead;
      heap_.CheckTime();
    }
  }

 private:
  Value EvalObject(const syntax::Object* node, Env* env, SelfRef self);
  // `base`'s layers (none when null) with `layer` on top.
  Object* WithLayer(const Object* base, Layer* layer);
  // An object of the one layer a literal or a comprehension makes.
  Value OneLayerObject(Layer* layer);
  Value EvalBinary(const syntax::Binary* node, Env* env, SelfRef self);
  Value EqualsAsLibrary(const syntax::Binary* node, Env* env, SelfRef self);
  Value EvalFrom(const syntax::Node* node, Env* env, SelfRef self, std::size_t owned);
  Value EvalUnary(const syntax::Unary* node, Env* env, SelfRef self);
  Value EvalIndex(const syntax::Index* node, Env* env, SelfRef self);
  Value IndexValue(Value target, Value index, const syntax::Node* where);
  Value ObjectFlatMerge(Value arr, const syntax::Node* where);
  Value FlatMapNative(const syntax::Apply* node, Env* env, SelfRef self, const syntax::Node* where);
  Env* BindLocals(const syntax::Object* literal, Env* env, Object* self, std::uint32_t layer);
  Env* BindCall(Function* f, const syntax::Node* where, std::span<Thunk* const> args,
                std::span<const std::pair<std::string_view, Thunk*>> named, const char* special = nullptr);
  // The field as the layers below `top` define it (super lookups start below
  // their own layer); `found` tells whether any does.
  Value FieldFrom(Object* o, std::string_view name, std::uint32_t top, const syntax::Node* where, bool* found,
                  const char* special = nullptr, bool push = true, Env* scope = nullptr);
  Value Literal(const syntax::Node* node);
  void Keep(Object* o, std::string_view name, std::uint32_t layer, Value v);
  Thunk* Delay(const syntax::CompactString* name, const syntax::Node* node, Env* env, SelfRef self);
  Value CallNative(Function* f, const syntax::Node* where, std::span<Thunk* const> args,
                   std::span<const std::pair<std::string_view, Thunk*>> named);
  Object* MakeStd(const std::string& file);
  std::string FrameName(const Frame& f) const;
  Value BinaryValues(syntax::BinaryOp op, Value l, Value r, const syntax::Node* where);

  const Options& options_;
  Heap& heap_;
  TracedVector<Frame> frames_;
  // The values of literals, by node: open addressing over a power of two.
  struct LiteralSlot {
    const syntax::Node* node = nullptr;
    Value value;
  };
  TracedVector<LiteralSlot> literals_ = TracedVector<LiteralSlot>(1024);
  std::size_t literalCount_ = 0;
  const Str* asciiChars_[128] = {};
  const Value* FindLiteral(const syntax::Node* node) const;
  void KeepLiteral(const syntax::Node* node, Value v);
  // The shared fields of object literals without computed names.
  std::unordered_map<const syntax::Object*, Layer, std::hash<const syntax::Object*>,
                     std::equal_to<const syntax::Object*>, Traced<std::pair<const syntax::Object* const, Layer>>>
      layouts_;
  // The object literal an object comprehension is making, and where.
  const syntax::Object* comprehensionObject_ = nullptr;
  const syntax::Node* comprehensionSite_ = nullptr;
  Object* stdBase_ = nullptr;    // std.jsonnet with the native functions
  std::vector<syntax::Tree> trees_;  // every parsed file, kept alive
  struct ImportEntry {
    std::string path;
    std::string text;
    bool done = false;
    Value value;
    syntax::Tree tree;
  };
  std::map<std::pair<std::string, std::string>, std::string> resolved_;  // (from, path) -> path
  std::unordered_map<std::string, ImportEntry, std::hash<std::string>, std::equal_to<std::string>,
                     Traced<std::pair<const std::string, ImportEntry>>>
      imports_;
  std::unordered_map<std::string, Value, std::hash<std::string>, std::equal_to<std::string>,
                     Traced<std::pair<const std::string, Value>>>
      extVarCache_;
  bool frameLimitReached_ = false;
  bool equalsAsLibrary_ = false;  // a failed == runs again as std.equals
  const char* stackBase_ = nullptr;
  std::size_t stackSize_ = 0;
  // About a millisecond of evaluation between reads of the clock.
  static constexpr std::uint32_t kStepsPerClockRead = 1 << 14;
  std::uint32_t clockCountdown_ = 1;
};

// The names the interpreter's own sources use throughout.
using syntax::Node;
using syntax::NodeKind;
using FrameKind = Interpreter::FrameKind;
inline constexpr auto kCall = FrameKind::kCall;
inline constexpr auto kThunkFrame = FrameKind::kThunk;
inline constexpr auto kObjectFrame = FrameKind::kObject;

// The native functions of the standard library, by name.
struct BuiltinEntry {
  std::string_view name;
  Builtin fn;
  std::vector<std::string_view> params;
};
const std::vector<BuiltinEntry>& Builtins();

// The library's forms of numbers and strings in JSON.
std::string UnparseNumber(double v);
void EscapeJsonString(std::string_view s, std::string& out);
std::string Quote(std::string_view s);  // EscapeJsonString into a new string

std::string_view StdSource();

// A node's range as the library's own tree has it.
syntax::LocationRange LibraryRange(const syntax::Node* node);

// A range as the library prints it in traces and static errors.
std::string LibraryLocation(const syntax::LocationRange& loc);

}  // namespace quorvex::evaluator
