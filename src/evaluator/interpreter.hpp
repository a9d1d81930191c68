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
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "evaluator/evaluator.hpp"
#include "evaluator/stdlib/library.hpp"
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
  // `special`: the named place of the value when `where` is none (the
  // library's); with neither, the manifestation of the output.
  std::string ManifestJson(Value v, bool multiline, const std::string& indent, const syntax::Node* where = nullptr,
                           const char* special = nullptr);
  // Appends the compact JSON form (std.toString's) of a value to `out`.
  // `name`: the variable of the library's code holding the value, which
  // names its fields' frames ("object <a>").
  void AppendJson(Value v, std::string& out, const syntax::Node* where, const char* special,
                  std::string_view name = {});
  std::string ManifestTop(Value v, bool string_output);

  Value Eval(const syntax::Node* node, Env* env, SelfRef self);
  Value Force(Thunk* t, const syntax::Node* where, const char* special = nullptr, bool push = true);
  Value Call(Value fn, const syntax::Node* where, std::span<Thunk* const> args);
  Value CallValues(Value fn, const syntax::Node* where, std::initializer_list<Value> args);
  // A call made by the library: at `where` or the named place `special`,
  // in a frame named `name` ("anonymous" when empty).
  Value CallFrom(Value fn, const syntax::Node* where, const char* special, std::string_view name,
                 std::span<Thunk* const> args);
  // A library function called with its arguments bound to its parameters
  // (the left-out optional ones null).
  Value CallNative(Function* f, const syntax::Node* where, std::span<Thunk* const> args,
                   std::span<const std::pair<std::string_view, Thunk*>> named, const char* special = nullptr);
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
  // The number of field names, with or without the hidden ones.
  std::size_t CountFields(Object* o, bool include_hidden);
  void CheckAsserts(Object* o, const syntax::Node* where, const char* special = nullptr);
  // Deep equality as `==` gives it (std.equals): fields and elements are
  // forced as needed; functions cannot be compared.
  bool Equals(Value a, Value b, const syntax::Node* where, const char* special = nullptr);
  // Equality run again when it failed, with the frames the library's
  // std.equals shows (`tail`: called in tail position, as `==` is).
  bool EqualsTraced(Value a, Value b, bool tail);
  // A binary operator on values, failing at `where` or else the named place.
  Value BinaryAt(syntax::BinaryOp op, Value l, Value r, const syntax::Node* where, const char* special);
  // The order of `<` on arrays (std.__compare_array) and on the values in
  // them (std.__compare): below 0, 0 or above.
  int CompareArrays(const Array* a, const Array* b, const syntax::Node* where, const char* special);
  int CompareValues(Value a, Value b, const syntax::Node* where, const char* special);
  // The string of a value as `+` and std.toString give it.
  const Str* ToString(Value v, const syntax::Node* where, const char* special = nullptr, std::string_view name = {});

  [[noreturn]] void Fail(const syntax::Node* where, std::string message);
  [[noreturn]] void FailAt(const syntax::LocationRange& where, std::string message);
  // At the node, or without one at the named place.
  [[noreturn]] void FailPlace(const syntax::Node* where, const char* special, std::string message) {
    if (!where && special) FailAt(syntax::LocationRange{special, {}, {}}, std::move(message));
    Fail(where, std::move(message));
  }
  // Fails at a named place with the frames `chain` (innermost first, each
  // printed as given) above the current ones.
  [[noreturn]] void FailIn(const char* place, std::span<const std::string_view> chain, std::string message);
  // Deep recursion of the evaluator itself fails as the frame limit does,
  // well before the thread's stack ends.
  void CheckNativeStack(const syntax::Node* where) {
    char here;
    if (stackBase_ && static_cast<std::size_t>(stackBase_ - &here) > stackSize_) Fail(where, "max stack frames exceeded.");
  }

  Heap& heap() { return heap_; }
  const Options& options() const { return options_; }
  Value MakeString(std::string_view s) { return Value::String(heap_.MakeString(s)); }
  // A string of one codepoint (one string per ASCII character).
  Value CharString(std::string_view s) {
    if (s.size() == 1 && static_cast<unsigned char>(s[0]) < 128) {
      unsigned char c = static_cast<unsigned char>(s[0]);
      if (!asciiChars_[c]) asciiChars_[c] = heap_.MakeString(s);
      return Value::String(asciiChars_[c]);
    }
    return MakeString(s);
  }
  Value MakeArray(const TracedVector<Value>& values);
  Value ExtVar(const syntax::Node* where, std::string_view name);
  // The object of a comprehension: its one-field objects merged.
  Value ObjectFlatMerge(Value arr, const syntax::Node* where);
  Value Import(const syntax::Node* where, syntax::NodeKind kind, std::string_view path);
  // Evaluates Jsonnet code given as text (external variables given as code).
  Value EvaluateSnippet(const std::string& name, const std::string& code);

  // The frames of the stack (calls, forced thunks, fields), named in traces
  // "function <f>", "thunk <x>", "object <o>".
  // kLabel: a frame of the library named by its text as given.
  enum class FrameKind : std::uint8_t { kCall, kThunk, kObject, kLabel };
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
  Frame& TopFrame() { return frames_.back(); }
  // What the library keeps of a string it read once (std.format's parsed
  // codes): the string and its answer, in the collected heap.
  struct KeptParse {
    const Str* key = nullptr;
    const void* value = nullptr;
    std::uint32_t size = 0;
  };
  KeptParse& KeptParseOf(const Str* key) {
    return keptParses_[(reinterpret_cast<std::uintptr_t>(key) >> 4) % keptParses_.size()];
  }
  // Buffers for strings the library builds, kept between uses.
  std::string* TakeBuffer();
  void GiveBackBuffer(std::string* buffer);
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
  Value FlatMapNative(const syntax::Apply* node, Env* env, SelfRef self, const syntax::Node* where);
  Value ObjectComprehension(const syntax::Apply* node, Env* env, SelfRef self);
  // The calls of the library a file's code makes, found when it is loaded.
  void BindLibraryCalls(const syntax::Tree& tree);
  enum class Bound : std::uint8_t { kNone, kEntry, kComprehension, kIn, kObjectFlatMerge };
  struct BoundCall {
    const syntax::Node* target = nullptr;  // the `std.f` index node
    Bound kind = Bound::kNone;
    const stdlib::Entry* entry = nullptr;
  };
  const BoundCall* FindBound(const syntax::Node* target) const;
  // The names of the thunks of a call's arguments ("thunk <x>"): a Jsonnet
  // function's parameters, and those of a library function of the
  // reference's written in Jsonnet; none for the others.
  static const syntax::CompactString* ArgumentName(const Function* f, std::size_t i);
  static const syntax::CompactString* NamedArgumentName(const Function* f, const syntax::CompactString& name);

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
  Object* stdBase_ = nullptr;    // the library's functions and fields
  TracedVector<Function*> libraryFunctions_;  // by entry
  // Open addressing over a power of two, by target node.
  std::vector<BoundCall> bound_ = std::vector<BoundCall>(64);
  std::size_t boundCount_ = 0;
  std::vector<std::string*> buffers_;  // free ones
  TracedVector<KeptParse> keptParses_ = TracedVector<KeptParse>(64);
  std::vector<std::unique_ptr<std::string>> ownedBuffers_;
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

// The library's forms of numbers and strings in JSON.
std::string UnparseNumber(double v);
void EscapeJsonString(std::string_view s, std::string& out);
std::string Quote(std::string_view s);  // EscapeJsonString into a new string

// A node's range as the library's own tree has it.
syntax::LocationRange LibraryRange(const syntax::Node* node);

// A range as the library prints it in traces and static errors.
std::string LibraryLocation(const syntax::LocationRange& loc);

}  // namespace quorvex::evaluator
