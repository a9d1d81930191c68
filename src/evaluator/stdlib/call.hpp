// What the library's native functions work with: a call (its arguments as
// thunks, forced when used; where it stands; how its failures show in
// traces) and the pieces most of them share: arrays and strings made in
// the evaluation's heap, UTF-8, numbers in messages.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "evaluator/interpreter.hpp"
#include "evaluator/stdlib/library.hpp"

namespace quorvex::evaluator::stdlib {

// The frames a failure shows between the library function's own frame and
// the place of the failure, innermost first, as the reference prints them:
// "thunk <arr>", "function <aux>", "" for an unnamed one.
using Chain = std::initializer_list<std::string_view>;

// Frames of the reference between a function and an argument it forces:
// through std.type(v) == '...' (std.isString(v) and its kin), and through
// such a test of its own parameter (std.isNumber(n) inside std.abs).
inline constexpr std::string_view kTypeTest[] = {"", "thunk <a>", "function <anonymous>"};
inline constexpr std::string_view kParamTypeTest[] = {"thunk <v>", "", "thunk <a>", "function <anonymous>",
                                                      "function <anonymous>"};

// This entry's place in traces: "std.jsonnet:<row>:1", the row of the
// entry in the library's table (the library has no text of its own).
const char* PlaceOf(const Entry& entry);

class Call {
 public:
  Call(Interpreter& interpreter, const Entry& e, const syntax::Node* node, const char* label, Thunk* const* arguments)
      : in(interpreter), entry(e), where(node), at(label), args(arguments) {}

  Interpreter& in;
  const Entry& entry;
  const syntax::Node* where;  // the call, or none when the library calls itself
  const char* at;             // then a named place (the library's), or none

  bool Given(std::size_t i) const { return args[i] != nullptr; }
  Thunk* Arg(std::size_t i) const { return args[i]; }
  // The argument's value: forced where a function of this style forces it.
  Value operator[](std::size_t i) const { return Force(args[i]); }
  Value Force(Thunk* t) const {
    if (t->state == Thunk::State::kDone) return t->value;
    if (entry.style == Style::kFunction) return in.Force(t, nullptr, Place());
    return in.Force(t, where, at);
  }
  // Forced with `chain` between this function's frame and the thunk's.
  Value Force(Thunk* t, Chain chain) const {
    return Force(t, std::span<const std::string_view>(chain.begin(), chain.size()));
  }
  Value Force(Thunk* t, std::span<const std::string_view> chain) const;
  // Where this function's own code stands, for its own frames and forces.
  const char* Place() const { return PlaceOf(entry); }
  // The function fails: at its own place (a native one at its call), with
  // `chain` between.
  [[noreturn]] void Fail(std::string message, Chain chain = {}) const {
    Fail(std::move(message), std::span<const std::string_view>(chain.begin(), chain.size()));
  }
  [[noreturn]] void Fail(std::string message, std::span<const std::string_view> chain) const;
  // Pushes `chain` (innermost first) as frames at this function's place; the
  // caller pops them (PopTo).
  void PushChain(std::span<const std::string_view> chain) const;
  // Calls a function value the way this function calls its callbacks: a
  // function in Jsonnet calls from its own place in a frame named after its
  // parameter (`frame`: "func", "keyF"), with `chain` between; a native one
  // calls at its call, in an anonymous frame.
  Value CallBack(Value fn, std::string_view frame, std::initializer_list<Thunk*> arguments, Chain chain = {}) const;
  Value CallBack(Value fn, std::string_view frame, std::span<Thunk* const> arguments, Chain chain = {}) const;

  Heap& heap() const { return in.heap(); }
  Thunk* Ready(Value v) const { return in.heap().Ready(v); }
  Value String(std::string_view s) const { return in.MakeString(s); }

 private:
  Thunk* const* args;
};

// The check every native function of the reference makes of its
// arguments' types: "Builtin function f expected (number) but got (string)".
void Expect(const Call& c, std::initializer_list<Value> values, std::initializer_list<Type> types);
// A number result, checked as arithmetic is: no NaN ("not a number"), no
// infinity ("overflow").
Value Checked(const Call& c, double v);

// std.member's test: `x` a substring of a string, or an element == of an
// array; anything else fails.
bool MemberOf(const Call& c, Value arr, Value x);

// std.length's answer for a value, or its failure, at this function's place.
double LengthOf(const Call& c, Value v);

// std.format(str, vals) with `vals` not forced yet (a string's `%` forces
// it as the reference does).
Value FormatValues(const Call& c, const Str* format, Thunk* vals);

// One level of a walk over nested values (manifestation, std.prune): a
// frame of the library's, so that a value nested without end (an object
// holding itself) ends at the frame limit, as the reference's walks do.
class Level {
 public:
  // `frames`: those of the level, outermost first.
  Level(const Call& c, std::initializer_list<std::string_view> frames) : in_(c.in), depth_(c.in.Depth()) {
    const char* place = c.entry.style == Style::kFunction ? c.Place() : c.at;
    for (std::string_view f : frames) c.in.PushFrame(place ? nullptr : c.where, Interpreter::FrameKind::kLabel, f, place);
  }
  ~Level() { in_.PopTo(depth_); }
  Level(const Level&) = delete;
  Level& operator=(const Level&) = delete;

 private:
  Interpreter& in_;
  std::size_t depth_;
};

// Arrays made natively: the elements' slots, filled by the caller.
Array* NewArray(Heap& heap, std::size_t size);
// An array of slots that grows (std.filter's result): its elements are
// copied once into the array made at the end.
class ArrayBuilder {
 public:
  explicit ArrayBuilder(Heap& heap) : heap_(heap) {}
  void Push(Thunk* t) {
    if (size_ == capacity_) Grow();
    slots_[size_++] = t;
  }
  void Append(const Array* a);
  std::size_t size() const { return size_; }
  Value Finish(const Call& c);

 private:
  void Grow();
  Heap& heap_;
  Thunk** slots_ = nullptr;
  std::size_t size_ = 0, capacity_ = 0;
};

// An object of one layer made natively, its fields in the order added
// (names distinct), each visible as `:` makes it unless said otherwise.
class ObjectBuilder {
 public:
  explicit ObjectBuilder(const Call& c) : c_(c) {}
  void Add(std::string_view name, Thunk* value, syntax::Visibility v = syntax::Visibility::kInherit) {
    fields_.push_back(FieldDef{});
    fields_.back().name = name;
    fields_.back().ready = value;
    fields_.back().visibility = v;
  }
  std::size_t size() const { return fields_.size(); }
  Value Finish();

 private:
  const Call& c_;
  TracedVector<FieldDef> fields_;
};

// Strings made natively go through a buffer of the interpreter's that keeps
// its capacity from one use to the next (nested uses take their own).
class TextBuffer {
 public:
  explicit TextBuffer(Interpreter& in);
  ~TextBuffer();
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;
  std::string& operator*() { return *text_; }
  std::string* operator->() { return text_; }
  Value Finish(const Call& c);  // the string made, checked against the length strings may have

 private:
  Interpreter& in_;
  std::string* text_;
};

// "number", "string" ... of a value.
inline std::string TypeOf(Value v) { return std::string(TypeName(v.type)); }

// A number in a message, as the reference's std.toString writes it.
std::string NumberText(double v);
// An integer in a message, as the reference's native functions write it.
inline std::string IntegerText(double v) { return std::to_string(ToInt64(v)); }

// Codepoints of UTF-8 text (a malformed sequence reads as the bytes it has).
std::u32string Decode(std::string_view s);
void Encode(char32_t c, std::string& out);
// The byte offset of codepoint `index` of `s` (its size when past the end).
std::size_t OffsetOf(const Str* s, std::size_t index);

// Strings and arrays count in 32 bits.
inline constexpr std::size_t kMaxLength = 0xFFFFFFF0u;

}  // namespace quorvex::evaluator::stdlib
