// The call of a library function and the helpers its natives share.
#include "evaluator/stdlib/call.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace quorvex::evaluator::stdlib {

// The table is built on first use, one string for each entry in Library() order, and never changes
// afterwards, so the returned pointer stays valid. The entry's index must be its position in that
// order; index 4 gives "std.jsonnet:5:1".
const char* PlaceOf(const Entry& entry) {
  static const std::vector<std::string> places = [] {
    std::vector<std::string> out;
    for (const Entry& e : Library()) out.push_back("std.jsonnet:" + std::to_string(e.index + 1) + ":1");
    return out;
  }();
  return places[entry.index].c_str();
}

// The branches have no returns between them, so this relies on FailIn and Fail never coming back.
// A function-style entry fails at its own place; another fails at `at` when it has no `where`, and
// otherwise at `where`.
void Call::Fail(std::string message, std::span<const std::string_view> chain) const {
  if (entry.style == Style::kFunction) in.FailIn(Place(), chain, std::move(message));
  if (!where && at) in.FailIn(at, chain, std::move(message));
  // A chain at the call itself: its frames stand at the call.
  for (std::size_t i = chain.size(); i-- > 0;) in.PushFrame(where, Interpreter::FrameKind::kLabel, chain[i]);
  in.Fail(where, std::move(message));
}

// Pushes from last to first, so chain[0] ends up as the innermost frame. Nothing is popped here:
// the caller has to record the depth beforehand and restore it.
void Call::PushChain(std::span<const std::string_view> chain) const {
  const char* place = entry.style == Style::kFunction ? Place() : at;
  for (std::size_t i = chain.size(); i-- > 0;)
    in.PushFrame(place ? nullptr : where, Interpreter::FrameKind::kLabel, chain[i], place);
}

Value Call::Force(Thunk* t, std::span<const std::string_view> chain) const {
  // A finished thunk has nothing left to evaluate, so the label frames would serve no purpose.
  if (t->state == Thunk::State::kDone || entry.style != Style::kFunction) return Force(t);
  // Taken before the chain is pushed, so that PopTo removes exactly those frames.
  std::size_t depth = in.Depth();
  PushChain(chain);
  Value v = in.Force(t, nullptr, Place());
  in.PopTo(depth);
  return v;
}

Value Call::CallBack(Value fn, std::string_view frame, std::initializer_list<Thunk*> arguments, Chain chain) const {
  return CallBack(fn, frame, std::span<Thunk* const>(arguments.begin(), arguments.size()), chain);
}

Value Call::CallBack(Value fn, std::string_view frame, std::span<Thunk* const> arguments, Chain chain) const {
  // Outside the function style, the frame name and the chain are dropped and the call is reported
  // where the library call stands.
  if (entry.style != Style::kFunction) return in.CallFrom(fn, where, at, {}, arguments);
  std::size_t depth = in.Depth();
  for (auto it = chain.end(); it != chain.begin();) {
    --it;
    in.PushFrame(nullptr, Interpreter::FrameKind::kLabel, *it, Place());
  }
  Value v = in.CallFrom(fn, nullptr, Place(), frame, arguments);
  in.PopTo(depth);
  return v;
}

// There must be at least as many values as types, since the check steps through both together.
// Surplus values go unchecked but still appear in the message.
void Expect(const Call& c, std::initializer_list<Value> values, std::initializer_list<Type> types) {
  bool ok = true;
  auto v = values.begin();
  for (Type t : types) ok = ok && (v++)->type == t;
  if (ok) return;
  std::string message = "Builtin function " + std::string(c.entry.name) + " expected (";
  const char* sep = "";
  for (Type t : types) {
    message += sep;
    message += TypeName(t);
    sep = ", ";
  }
  message += ") but got (";
  sep = "";
  for (Value x : values) {
    message += sep;
    message += TypeName(x.type);
    sep = ", ";
  }
  c.Fail(message + ")");
}

// Keeps NaN and infinity out of number values: 1e308 * 10 becomes infinite and fails as
// "overflow", while a finite result passes unchanged.
Value Checked(const Call& c, double v) {
  if (std::isnan(v)) c.Fail("not a number");
  if (std::isinf(v)) c.Fail("overflow");
  return Value::Number(v);
}

double LengthOf(const Call& c, Value v) {
  switch (v.type) {
    case Type::kArray: return v.a->size;
    case Type::kString: return v.s->length;
    case Type::kFunction: return v.f->Arity();
    case Type::kObject: return static_cast<double>(c.in.CountFields(v.o, false));
    default: c.Fail("length operates on strings, objects, and arrays, got " + TypeOf(v));
  }
}

// The slots are left for the caller to fill, and size must fit in 32 bits. An empty array still
// gets one slot allocated.
Array* NewArray(Heap& heap, std::size_t size) {
  Array* a = heap.Make<Array>();
  a->size = static_cast<std::uint32_t>(size);
  a->elements = static_cast<Thunk**>(heap.Allocate(sizeof(Thunk*) * (size ? size : 1)));
  return a;
}

void ArrayBuilder::Grow() {
  // Capacity runs 16, 32, 64 and so on, which keeps the copying cost per added element constant on
  // average.
  std::size_t capacity = capacity_ ? capacity_ * 2 : 16;
  auto** grown = static_cast<Thunk**>(heap_.Allocate(sizeof(Thunk*) * capacity));
  if (size_) std::memcpy(grown, slots_, sizeof(Thunk*) * size_);
  slots_ = grown;
  capacity_ = capacity;
}

// Copies thunk pointers, so both arrays share their elements and nothing is evaluated. With 10 of
// 16 slots used and 30 to add, Grow runs twice: 32 leaves 22 free, 64 leaves 54.
void ArrayBuilder::Append(const Array* a) {
  while (capacity_ - size_ < a->size) Grow();
  if (a->size) std::memcpy(slots_ + size_, a->elements, sizeof(Thunk*) * a->size);
  size_ += a->size;
}

Value ArrayBuilder::Finish(const Call& c) {
  // Has to come before the size is narrowed to 32 bits.
  if (size_ > kMaxLength) c.Fail("array too long");
  Array* a = heap_.Make<Array>();
  a->size = static_cast<std::uint32_t>(size_);
  // The slots are the array's own: nothing else holds them.
  a->elements = slots_ ? slots_ : static_cast<Thunk**>(heap_.Allocate(sizeof(Thunk*)));
  // The array now owns the slots; letting go of them makes later additions start a new block
  // instead of writing into it.
  slots_ = nullptr;
  size_ = capacity_ = 0;
  return Value::Arr(a);
}

// Builds an object with a single layer holding the fields in the order they were added.
Value ObjectBuilder::Finish() {
  Heap& heap = c_.heap();
  Layer* l = heap.Make<Layer>();
  l->size = static_cast<std::uint32_t>(fields_.size());
  l->fields = heap.MakeArray<FieldDef>(fields_.size());
  std::copy(fields_.begin(), fields_.end(), l->fields);
  // Nine or more fields get a map from name to position; smaller layers carry none. If a name
  // occurs twice, the map keeps the later position.
  if (l->size > 8) {
    l->index = heap.Make<std::pmr::unordered_map<std::string_view, std::uint32_t>>(heap.Resource());
    for (std::uint32_t i = 0; i < l->size; ++i) (*l->index)[l->fields[i].name] = i;
  }
  if (c_.entry.style == Style::kFunction) l->place = c_.Place();
  Object* o = heap.Make<Object>();
  o->count = 1;
  o->layers = heap.MakeArray<Layer*>(1);
  o->layers[0] = l;
  return Value::Obj(o);
}

// The buffer is borrowed for the lifetime of this object and goes back in the destructor, so the
// text must be taken out through Finish before then.
TextBuffer::TextBuffer(Interpreter& in) : in_(in), text_(in.TakeBuffer()) {}
TextBuffer::~TextBuffer() { in_.GiveBackBuffer(text_); }

Value TextBuffer::Finish(const Call& c) {
  if (text_->size() > kMaxLength) c.Fail("string too long");
  return c.String(*text_);
}

std::string NumberText(double v) { return UnparseNumber(v); }

std::u32string Decode(std::string_view s) {
  // As strings count their codepoints: each byte that is no continuation
  // byte starts one, which takes the continuation bytes after it; a
  // malformed one reads as U+FFFD.
  std::u32string out;
  // The byte count is an upper bound, as each codepoint uses at least one byte.
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp;
    std::size_t n;
    if (c < 0x80) { cp = c; n = 1; }
    else if ((c >> 5) == 6) { cp = c & 0x1F; n = 2; }
    else if ((c >> 4) == 14) { cp = c & 0x0F; n = 3; }
    else if ((c >> 3) == 30) { cp = c & 0x07; n = 4; }
    else { cp = 0; n = 0; }
    // Counts the bytes really present, the lead included. For C3 A9 the lead gives cp = 3 and n =
    // 2, then 3 << 6 | 0x29 is U+00E9 with k = 2.
    std::size_t k = 1;
    for (; i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    // A bad lead byte has n = 0, which k never equals, so it always yields U+FFFD. Too few or too
    // many continuation bytes also give a single U+FFFD for the whole group.
    out.push_back(k == n && cp <= 0x10FFFF ? cp : 0xFFFD);
    i += k;
  }
  return out;
}

// Appends one to four bytes by range, without checking the upper limit of c. U+20AC takes the
// three-byte branch and becomes E2 82 AC.
void Encode(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Turns a codepoint index into a byte offset, stopping at the end of the text if the index lies
// beyond it. In "aéb", index 2 gives offset 3, because é takes two bytes.
std::size_t OffsetOf(const Str* s, std::size_t index) {
  std::string_view v = s->View();
  // In ASCII text each codepoint is one byte, so the index is already the offset and no scan is
  // needed.
  if (s->Ascii()) return std::min(index, v.size());
  std::size_t pos = 0;
  for (std::size_t k = 0; k < index && pos < v.size(); ++k) {
    ++pos;
    while (pos < v.size() && (static_cast<unsigned char>(v[pos]) & 0xC0) == 0x80) ++pos;
  }
  return pos;
}

}  // namespace quorvex::evaluator::stdlib
