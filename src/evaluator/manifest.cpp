// Manifestation: values as the JSON text the library prints (3-space
// indentation, fields sorted by codepoint, its number and string forms).
#include <cmath>
#include <cstdio>

#include "evaluator/interpreter.hpp"

namespace quorvex::evaluator {

namespace {
// Turns a value into text by walking it depth first and appending to a single string that the
// whole walk shares. Array elements and object fields are evaluated as the walk reaches them, so
// an error can surface halfway through the output. Around each child a trace frame is pushed
// before evaluation and popped after printing, which keeps the path to the failing part in the
// trace. When there is no source node to blame, the text below is the reported place.
constexpr const char* kManifesting = "During manifestation";
}  // namespace

std::string UnparseNumber(double v) {
  // Integers print every digit (up to 309 of them), as a fixed-point stream does.
  char buf[400];
  // Negative zero equals its own floor, so it prints as -0. A fraction such as 0.1 takes the other
  // branch and prints as 0.10000000000000001, since 17 significant digits are enough to read the
  // same double back.
  if (v == std::floor(v)) std::snprintf(buf, sizeof buf, "%.0f", v);
  else std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// Appends to `out` without clearing it, so the walk can build its output in place. Input is taken
// to be UTF-8; characters from U+00A0 up pass through unescaped.
void EscapeJsonString(std::string_view s, std::string& out) {
  out.push_back('"');
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Runs of bytes that need no escape go out whole.
    std::size_t run = i;
    while (run < s.size()) {
      unsigned char c = static_cast<unsigned char>(s[run]);
      // 0xC2 ends a run because it is the lead byte of U+0080..U+00BF, and the next byte decides
      // whether an escape is needed.
      if (c < 0x20 || c == '"' || c == '\\' || c == 0x7f || c == 0xC2) break;
      ++run;
    }
    if (run > i) {
      out.append(s.data() + i, run - i);
      i = run;
      // A run that reached the end leaves no byte at `i` to read.
      if (i == s.size()) break;
    }
    unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        unsigned cp = c;
        // U+007F..U+009F are escaped too: 0x7f is one byte, U+0080..U+009F two.
        if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
          cp = static_cast<unsigned char>(s[i + 1]);
          ++i;
        } else if (c >= 0x20 && c != 0x7f) {
          out.push_back(static_cast<char>(c));
          break;
        }
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", cp);
        out += buf;
      }
    }
  }
  out.push_back('"');
}

std::string Quote(std::string_view s) {
  std::string out;
  EscapeJsonString(s, out);
  return out;
}

namespace {
  struct Manifester {
    Interpreter& in;
    bool multiline;
    std::string& out;
    // The name of the variable holding the value, for the frames of its
    // own fields; the frames of fields further in are named from scopes.
    std::string_view heldBy = {};
    // `scope`: that of the code whose value this is, which may name it.
    void Run(Value v, const std::string& indent, const syntax::Node* where, const char* special, Env* scope) {
      in.CheckNativeStack(where);
      switch (v.type) {
        case Type::kNull: out += "null"; return;
        case Type::kBoolean: out += v.b ? "true" : "false"; return;
        case Type::kNumber: out += UnparseNumber(v.n); return;
        case Type::kString: EscapeJsonString(v.s->View(), out); return;
        case Type::kFunction:
          if (special) in.FailAt(syntax::LocationRange{special, {}, {}}, "couldn't manifest function in JSON output.");
          in.Fail(where, "couldn't manifest function in JSON output.");
        case Type::kArray: {
          if (v.a->size == 0) {
            out += "[ ]";
            return;
          }
          std::string indent2 = multiline ? indent + "   " : indent;
          out += multiline ? "[\n" : "[";
          for (std::uint32_t i = 0; i < v.a->size; ++i) {
            if (i) out += multiline ? ",\n" : ", ";
            out += indent2;
            Thunk* t = v.a->elements[i];
            const syntax::Node* body = t->body;
            std::size_t depth = in.Depth();
            Env* elementScope = t->state == Thunk::State::kDone ? scope : t->PendingScope();
            in.PushFrame(where, Interpreter::FrameKind::kThunk, t->Name(), special);
            Value e = in.Force(t, body, nullptr, false);
            Run(e, indent2, body ? body : where, body ? nullptr : special, elementScope);
            in.PopTo(depth);
          }
          out += multiline ? "\n" : "";
          out += indent;
          out += "]";
          return;
        }
        case Type::kObject: {
          Object* o = v.o;
          in.CheckAsserts(o, where, special);
          TracedVector<std::string_view> names = in.FieldNames(o, false);
          if (names.empty()) {
            out += "{ }";
            return;
          }
          std::string indent2 = multiline ? indent + "   " : indent;
          out += multiline ? "{\n" : "{";
          bool first = true;
          for (std::string_view name : names) {
            if (!first) out += multiline ? ",\n" : ", ";
            first = false;
            out += indent2;
            EscapeJsonString(name, out);
            out += ": ";
            const FieldDef* d = in.FindField(o, name);
            const syntax::Node* body = d ? d->body : nullptr;
            // A method's function has no place of its own: its body's.
            if (body && !body->HasRange())
              if (const auto* fn = body->As<syntax::Function>()) body = fn->body;
            std::size_t depth = in.Depth();
            const Layer* layer = in.DefiningLayer(o, name);
            in.PushFrame(where, Interpreter::FrameKind::kObject, {}, special);
            if (!heldBy.empty() && !scope) in.TopFrame().name = heldBy;
            else in.SetFrameObject(layer, scope);
            Value f = in.Field(o, name, where, special, false);
            // The reference's `a+: e` is a field its desugarer makes up, which
            // stands where the object literal stands: so do the fields of an
            // object it gives.
            if (d && d->plus && d->literal && f.type == Type::kObject) body = d->literal;
            std::string_view held = heldBy;
            heldBy = {};
            if (!body && layer && layer->place) Run(f, indent2, nullptr, layer->place, nullptr);
            else Run(f, indent2, body ? body : where, body ? nullptr : special, in.FieldScope(o, name));
            heldBy = held;
            in.PopTo(depth);
          }
          out += multiline ? "\n" : "";
          out += indent;
          out += "}";
          return;
        }
      }
    }
  };
}  // namespace

std::string Interpreter::ManifestJson(Value v, bool multiline, const std::string& indent, const syntax::Node* where,
                                      const char* special) {
  std::string out;
  Manifester m{*this, multiline, out};
  m.Run(v, indent, where, where ? nullptr : special ? special : kManifesting, nullptr);
  return out;
}

void Interpreter::AppendJson(Value v, std::string& out, const syntax::Node* where, const char* special,
                             std::string_view name) {
  Manifester m{*this, false, out, name};
  m.Run(v, "", where, where ? nullptr : special ? special : kManifesting, nullptr);
}

// With `string_output` the bytes are returned raw, without quotes or escapes.
std::string Interpreter::ManifestTop(Value v, bool string_output) {
  if (string_output) {
    if (v.type != Type::kString)
      FailAt(syntax::LocationRange{kManifesting, {}, {}}, "expected string result, got: " + std::string(TypeName(v.type)));
    return std::string(v.s->View());
  }
  return ManifestJson(v, true, "");
}

}  // namespace quorvex::evaluator
