// The stack of frames and the runtime errors made from it, in the
// library's places and names.
#include "evaluator/interpreter.hpp"

#include <string>

namespace quorvex::evaluator {

// Checks before it pushes: with a limit of 500, the 501st frame fails and the stack keeps its 500.
// The flag is set first because FailAt copies it into the error, and both failure calls throw, so
// the push is not reached.
void Interpreter::PushFrame(const Node* where, FrameKind kind, std::string_view name, const char* special) {
  if (frames_.size() >= options_.maxStack) {
    frameLimitReached_ = true;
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
    case FrameKind::kLabel: return std::string(f.name);
    default: return {};
  }
}

// Builds the trace from the innermost frame outwards and throws. Each entry pairs a place with the
// name of the frame around it: an error at E inside f, called from C, gives E with "function <f>",
// then C with the next frame's name.
void Interpreter::FailAt(const syntax::LocationRange& where, std::string message) {
  RuntimeError e;
  e.message = std::move(message);
  e.frameLimit = frameLimitReached_;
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
          // Only finished thunks are compared, so naming a frame never evaluates anything.
          if (!t || t->state != Thunk::State::kDone) continue;
          // Matching is by identity, and an object built of several layers is not matched.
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
    // A frame without a place adds no entry, so the next frame out renames the last one.
    if (loc.IsSet() || !loc.file.empty()) e.trace.push_back(TraceFrame{loc, {}});
  }
  throw e;
}

void Interpreter::FailIn(const char* place, std::span<const std::string_view> chain, std::string message) {
  // Frames of the library that the limit cannot refuse: they stand only for
  // the trace of a failure already decided.
  for (std::size_t i = chain.size(); i-- > 0;) frames_.push_back(Frame{nullptr, place, FrameKind::kLabel, chain[i], false});
  FailAt(syntax::LocationRange{place, {}, {}}, std::move(message));
}

void Interpreter::Fail(const Node* where, std::string message) {
  FailAt(where ? LibraryRange(where) : syntax::LocationRange{}, std::move(message));
}

// A node's range as the library places it: a call ends at its ")", before
// any "tailstrict".
syntax::LocationRange LibraryRange(const Node* node) {
  // The library's `$` is a variable of its own making, without a place.
  if (const auto* var = node->As<syntax::Var>(); var && var->name() == "$") return {};
  syntax::LocationRange loc = node->Loc();
  const auto* apply = node->As<syntax::Apply>();
  if (!apply || !apply->tailStrict() || !loc.IsSet()) return loc;
  const std::string& text = *node->File()->text;
  std::size_t pos = 0;
  // Finds the offset where the end line starts; the exclusive end column then leads just past the
  // call.
  for (int line = 1; line < loc.end.line && pos < text.size(); ++pos)
    if (text[pos] == '\n') ++line;
  pos += static_cast<std::size_t>(loc.end.column - 1);
  // The length test keeps the subtraction of 10, the length of "tailstrict", from wrapping.
  if (pos > text.size() || pos < 10 || text.compare(pos - 10, 10, "tailstrict") != 0) return loc;
  pos -= 10;
  while (pos > 0 && (text[pos - 1] == ' ' || text[pos - 1] == '\t' || text[pos - 1] == '\n' || text[pos - 1] == '\r')) --pos;
  // Counted afresh, as the ")" may be on an earlier line than the keyword. For "f(1) tailstrict"
  // the offset goes from 15 to 5, then to 4 past the space, giving end column 5.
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


}  // namespace quorvex::evaluator
