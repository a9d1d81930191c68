// Manifestation as text: JSON with any indentation and separators, YAML
// documents and streams, Python literals and variables, INI, XML from
// JsonML, TOML. Fields come sorted and hidden ones are left out, as the
// output does.
#include <cmath>

#include "evaluator/stdlib/call.hpp"
#include "evaluator/stdlib/natives.hpp"

namespace quorvex::evaluator::stdlib {

namespace {

using evaluator::Type;

// Where the value being written stands: the keys and indexes from the top,
// for messages ("at [\"a\", 0]").
struct Path {
  // A step is either a key or an index: index keeps its -1 for a key, and index >= 0 is the test
  // by which Text and the TOML header tell the two apart. The key is a view, so the names it
  // points into must live until the step is popped.
  struct Step {
    std::string_view key;
    std::int64_t index = -1;
  };
  std::vector<Step> steps;
  // Keys are quoted and escaped while indexes stay plain, so the steps "a", 0 and "b" give ["a",
  // 0, "b"]. With no steps, the value is the top one and the text is [ ].
  std::string Text() const {
    if (steps.empty()) return "[ ]";
    std::string out = "[";
    for (std::size_t i = 0; i < steps.size(); ++i) {
      if (i) out += ", ";
      if (steps[i].index >= 0) out += std::to_string(steps[i].index);
      else EscapeJsonString(steps[i].key, out);
    }
    return out + "]";
  }
};

// std.toString's text of a value that stands in for a string: the
// reference joins its separators with `+`.
std::string TextOf(const Call& c, Value v) {
  // A string gives its bare characters, without quotes. Anything else goes through ToString, so
  // the number 2 given as an indentation is the text 2 and not two spaces.
  if (v.type == Type::kString) return std::string(v.s->View());
  return std::string(c.in.ToString(v, nullptr, c.Place())->View());
}

// A separator or indentation given as an argument, read the first time the
// text needs it (a scalar needs none).
class Separator {
 public:
  // A null thunk means the argument was not given, and the fallback then stays the text for good.
  Separator(const Call& c, Thunk* given, std::string fallback) : c_(c), given_(given), text_(std::move(fallback)) {}
  // The thunk is cleared once it has been read, so later uses return the stored text. An error in
  // the argument shows only when the value being written needs the separator. The reference
  // returned points at text_ and lasts no longer than the Separator.
  const std::string& operator*() {
    if (given_) {
      text_ = TextOf(c_, c_.Force(given_));
      given_ = nullptr;
    }
    return text_;
  }

 private:
  const Call& c_;
  Thunk* given_;
  std::string text_;
};

// A field's value, the object's assertions checked first as `o[f]` does.
Value FieldOf(const Call& c, Object* o, std::string_view name) {
  c.in.CheckAsserts(o, nullptr, c.Place());
  return c.in.Field(o, name, nullptr, c.Place());
}

// ---- JSON ----

struct JsonWriter {
  // The call and the output are borrowed by reference, so the writer must not outlive them; it is
  // built on the stack for a single walk.
  const Call& c;
  Separator indent, newline, keyValue;
  std::string& out;
  Path path;

  // The caller has already written whatever precedes the value on its line; current is the
  // indentation of that line and is needed for the closing bracket. With two spaces of
  // indentation, {a: [1]} opens the object at "", writes "a" at two spaces, the 1 at four, the ]
  // at two again and the } at none.
  void Write(Value v, const std::string& current) {
    // Nested values recurse on the native stack, so the check comes before any work at each level.
    c.in.CheckNativeStack(c.where);
    switch (v.type) {
      case Type::kNull: out += "null"; return;
      case Type::kBoolean: out += v.b ? "true" : "false"; return;
      case Type::kNumber: out += UnparseNumber(v.n); return;
      case Type::kString: EscapeJsonString(v.s->View(), out); return;
      // Fail does not return, which is why no break is needed before the array case.
      case Type::kFunction: c.Fail("Tried to manifest function at " + path.Text(), {"function <aux>"});
      case Type::kArray: {
        Level level(c, {"function <aux>", "thunk <array_element>"});
        out += "[";
        // This is written for an empty array as well, and the one after the loop too, so with the
        // default newline [] becomes a [, two line ends and a ]. The newline argument is therefore
        // read even when there are no elements.
        out += *newline;
        // The indentation is read only when an element needs it.
        std::string inner = v.a->size ? current + *indent : current;
        for (std::uint32_t i = 0; i < v.a->size; ++i) {
          if (i) {
            out += ",";
            out += *newline;
          }
          out += inner;
          // The step goes on before the element is forced and written, so that a function found
          // below is reported at this index. It must come off again before the next element.
          path.steps.push_back({{}, i});
          Write(c.Force(v.a->elements[i]), inner);
          path.steps.pop_back();
        }
        out += *newline;
        out += current;
        out += "]";
        return;
      }
      case Type::kObject: {
        Level level(c, {"function <aux>", "thunk <array_element>"});
        out += "{";
        out += *newline;
        TracedVector<std::string_view> names = c.in.FieldNames(v.o, false);
        std::string inner = names.empty() ? current : current + *indent;
        bool first = true;
        for (std::string_view name : names) {
          if (!first) {
            out += ",";
            out += *newline;
          }
          first = false;
          out += inner;
          EscapeJsonString(name, out);
          // The separator is first read at the first field, so an object without visible fields
          // never forces that argument.
          out += *keyValue;
          path.steps.push_back({name});
          Write(FieldOf(c, v.o, name), inner);
          path.steps.pop_back();
        }
        out += *newline;
        out += current;
        out += "}";
        return;
      }
    }
  }
};

Value Json(const Call& c, Value v, Thunk* indent, const char* fallback, Thunk* newline, Thunk* keyValue,
           const char* keyValueFallback) {
  // The writer appends straight to this buffer, so Finish may run only after the walk has ended.
  TextBuffer out(c.in);
  JsonWriter w{c, Separator(c, indent, fallback), Separator(c, newline, "\n"),
               Separator(c, keyValue, keyValueFallback), *out, {}};
  w.Write(v, "");
  return out.Finish(c);
}

// ---- YAML ----

bool BareYamlKey(std::string_view k) {
  if (k.empty()) return false;
  for (char ch : k)
    if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '.' ||
          ch == '/' || ch == '-'))
      return false;
  std::string lower(k);
  for (char& ch : lower)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  // Words YAML 1.1 reads as booleans or null, in any case.
  for (std::string_view word : {"y", "n", "yes", "no", "on", "off", "true", "false", "null"})
    if (lower == word) return false;
  std::string_view body = k;
  // The sign is dropped only for the hexadecimal and binary tests, so that -0x1F is caught like
  // 0x1F. The later count of dashes works on the whole key.
  if (body[0] == '-') body.remove_prefix(1);
  if (lower == ".inf" || lower == "-.inf" || lower == ".nan") return false;
  // Hexadecimal and binary numbers.
  auto allOf = [](std::string_view s, std::string_view set) {
    // An empty rest does not count as a number, so the key 0x alone passes this test.
    return !s.empty() && s.find_first_not_of(set) == std::string_view::npos;
  };
  if (body.starts_with("0x") && allOf(body.substr(2), "0123456789abcdefABCDEF_x-")) return false;
  if (body.starts_with("0b") && allOf(body.substr(2), "0123456789_b-")) return false;
  // What reads as an integer, a date or a float by its characters alone.
  if (allOf(k, "0123456789_-.eE")) {
    // The characters are counted rather than parsed, so the test is wider than real numbers: a
    // lone dash or underscore gets quotes too.
    std::size_t dots = 0, es = 0, dashes = 0, unders = 0;
    for (char ch : k) {
      dots += ch == '.';
      es += ch == 'e' || ch == 'E';
      dashes += ch == '-';
      unders += ch == '_';
    }
    // One dot reads as a float: 1.5e-3 has one dot, one e and one dash and is refused, while 1.2.3
    // has two dots and stays bare.
    if (dots == 1 && es <= 1 && dashes <= 2) return false;
    // Without dot or e, up to one dash reads as an integer and two dashes without underscore as a
    // date, so 2024-01-15 is refused. With three dashes 1-2-3-4 stays bare; --- also has three but
    // marks a document, hence its own clause.
    if (dots == 0 && es == 0 && (dashes <= 1 || (dashes == 2 && unders == 0) || k == "---")) return false;
  }
  return true;
}

// Write puts neither indentation before its first line nor a line end after its last. Whoever
// calls it does both, which lets the same code follow a dash, a key or the start of a document.
struct YamlWriter {
  const Call& c;
  Thunk* indentArrays;  // indent_array_in_object, read when an array in an object needs it
  Thunk* quoteKeys;
  std::string& out;
  Path path;

  // A null thunk is an argument that was not given and takes the fallback. A given one must be a
  // boolean, since nothing is converted here.
  bool Flag(Thunk* t, bool fallback) {
    if (!t) return fallback;
    Value v = c.Force(t);
    if (v.type != Type::kBoolean) c.Fail("condition must be boolean, got " + TypeOf(v) + ".", {"thunk <array_element>", "function <aux>"});
    return v.b;
  }
  // A string that ends in a line end is written as a literal block. The size test has to come
  // before back(), which is undefined on an empty view.
  static bool Block(Value v) { return v.type == Type::kString && v.s->size > 0 && v.s->View().back() == '\n'; }
  // Only visible fields count, so an object whose fields are all hidden is empty here and is
  // written as {} on its key's line.
  static bool Empty(const Call& c, Value v) {
    return (v.type == Type::kArray && v.a->size == 0) || (v.type == Type::kObject && c.in.CountFields(v.o, false) == 0);
  }

  // Write has dealt with functions, arrays and objects before it comes here, so the default case
  // is not reached from there.
  void Scalar(Value v, const std::string& current) {
    switch (v.type) {
      case Type::kNull: out += "null"; return;
      case Type::kBoolean: out += v.b ? "true" : "false"; return;
      case Type::kNumber: out += UnparseNumber(v.n); return;
      case Type::kString: {
        std::string_view s = v.s->View();
        if (!Block(v)) {
          EscapeJsonString(s, out);
          return;
        }
        out += "|";
        // The last line end is implied by the block form; left in, it would add one more line.
        // With current empty, "a\nb\n" gives the bar, then a and b on lines of their own, two
        // spaces in.
        s.remove_suffix(1);
        for (std::size_t start = 0;;) {
          // The search finds nothing on the last line, which is then written up to the end of the
          // text before the loop stops.
          std::size_t end = s.find('\n', start);
          out += "\n";
          out += current;
          out += "  ";
          out.append(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
          if (end == std::string_view::npos) break;
          start = end + 1;
        }
        return;
      }
      default: break;
    }
  }

  void Write(Value v, const std::string& current) {
    c.in.CheckNativeStack(c.where);
    if (v.type == Type::kFunction) c.Fail("Tried to manifest function at " + path.Text(), {"function <aux>"});
    if (v.type == Type::kArray) {
      if (v.a->size == 0) {
        out += "[]";
        return;
      }
      Level level(c, {"function <aux>", "thunk <array_element>"});
      // Two spaces are the width of "- ", so the later keys of an object in an array line up under
      // its first: [{a: 1, b: 2}] puts "a" right after the dash and "b" two columns in on the next
      // line.
      std::string inner = current + "  ";
      for (std::uint32_t i = 0; i < v.a->size; ++i) {
        if (i) {
          out += "\n";
          out += current;
        }
        path.steps.push_back({{}, i});
        Value e = c.Force(v.a->elements[i]);
        // An inner array with elements starts on a line of its own below a lone dash, so [[1, 2]]
        // gives a dash and then - 1 and - 2, each indented by two. Empty ones and other values
        // stay on the dash's line.
        if (e.type == Type::kArray && e.a->size > 0) {
          out += "-\n";
          out += inner;
        } else {
          out += "- ";
        }
        // A string's block lines stand as the element's dash does.
        Write(e, e.type == Type::kString ? current : inner);
        path.steps.pop_back();
      }
      return;
    }
    if (v.type == Type::kObject) {
      TracedVector<std::string_view> names = c.in.FieldNames(v.o, false);
      if (names.empty()) {
        out += "{}";
        return;
      }
      Level level(c, {"function <aux>", "thunk <array_element>"});
      bool first = true;
      for (std::string_view name : names) {
        if (!first) {
          out += "\n";
          out += current;
        }
        first = false;
        // The key's characters matter only when quote_keys is given as false, because by default
        // every key is quoted.
        if (Flag(quoteKeys, true) || !BareYamlKey(name)) EscapeJsonString(name, out);
        else out += name;
        out += ":";
        path.steps.push_back({name});
        Value f = FieldOf(c, v.o, name);
        // By default the dashes stand in the same column as the key, which YAML allows. With
        // indent_array_in_object they move in by two. The flag is read only on this path, so a
        // document without such an array never forces it.
        if (f.type == Type::kArray && f.a->size > 0) {
          std::string inner = Flag(indentArrays, false) ? current + "  " : current;
          out += "\n";
          out += inner;
          Write(f, inner);
        } else if (f.type == Type::kObject && !Empty(c, f)) {
          std::string inner = current + "  ";
          out += "\n";
          out += inner;
          Write(f, inner);
        } else {
          // Scalars and empty containers follow the key on its line. Passing current is enough for
          // a block string, as Scalar adds two spaces to it and so sets the lines deeper than the
          // key.
          out += " ";
          Write(f, current);
        }
        path.steps.pop_back();
      }
      return;
    }
    Scalar(v, current);
  }
};

// The text is appended to a buffer the caller owns, so a stream can write several documents into
// one. Each document gets a fresh path, and messages count from that document's top, not from its
// place in the stream.
void Yaml(const Call& c, Value v, Thunk* indentArrays, Thunk* quoteKeys, std::string& out) {
  YamlWriter w{c, indentArrays, quoteKeys, out, {}};
  w.Write(v, "");
}

// ---- Python ----

void Python(const Call& c, Value v, std::string& out) {
  c.in.CheckNativeStack(c.where);
  switch (v.type) {
    case Type::kNull: out += "None"; return;
    case Type::kBoolean: out += v.b ? "True" : "False"; return;
    case Type::kNumber: out += UnparseNumber(v.n); return;
    case Type::kString: EscapeJsonString(v.s->View(), out); return;
    case Type::kFunction: c.Fail("cannot manifest function");
    case Type::kArray: {
      Level level(c, {"function <anonymous>", "thunk <array_element>"});
      out += "[";
      for (std::uint32_t i = 0; i < v.a->size; ++i) {
        if (i) out += ", ";
        Python(c, c.Force(v.a->elements[i]), out);
      }
      out += "]";
      return;
    }
    case Type::kObject: {
      Level level(c, {"function <anonymous>", "thunk <array_element>"});
      out += "{";
      bool first = true;
      for (std::string_view name : c.in.FieldNames(v.o, false)) {
        if (!first) out += ", ";
        first = false;
        EscapeJsonString(name, out);
        out += ": ";
        Python(c, FieldOf(c, v.o, name), out);
      }
      out += "}";
      return;
    }
  }
}

// ---- TOML ----

bool BareTomlKey(std::string_view k) {
  for (char ch : k)
    if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '-'))
      return false;
  return true;
}

// A dot is not among the bare characters, so the key a.b is written as "a.b"; bare, TOML would
// read it as b inside a.
void TomlKey(std::string_view k, std::string& out) {
  if (BareTomlKey(k)) out += k;
  else EscapeJsonString(k, out);
}

struct TomlWriter {
  const Call& c;
  Separator indent;
  std::string& out;
  Path path;

  // The reference's frames, as the walk goes (which also bounds its depth).
  struct Frames {
    // PushFrame and PopTo are put behind push and pop here. A pop takes off exactly the newest
    // frame, so each push below needs its own pop in reverse order.
    const Call& c;
    void push_back(std::string_view f) {
      c.in.PushFrame(nullptr, Interpreter::FrameKind::kLabel, f, c.Place());
    }
    void pop_back() { c.in.PopTo(c.in.Depth() - 1); }
    void resize(std::size_t) = delete;
  } frames{c};

  // Being marked as not returning, it lets the null and function cases of Value_ end without a
  // break.
  [[noreturn]] void Fail(std::string message) { c.Fail(std::move(message)); }

  // An empty array is no array of tables and is written as []. One element that is not an object
  // is enough to make the whole array a plain value, so [{a: 1}, 2] is written with an inline
  // table in it. All elements up to that one are forced.
  bool TableArray(Value v) {
    if (v.type != Type::kArray || v.a->size == 0) return false;
    for (std::uint32_t i = 0; i < v.a->size; ++i)
      if (c.Force(v.a->elements[i]).type != Type::kObject) return false;
    return true;
  }

  // inline_ is false only for a field's own value, as Body passes it, and true for everything
  // nested. Only the outermost array is thus spread over lines: x: [1, [2, 3]] puts 1 and [ 2, 3 ]
  // on lines of their own, while the inner array stays on one.
  void Value_(Value v, const std::string& current, bool inline_) {
    c.in.CheckNativeStack(c.where);
    frames.push_back("function <renderValue>");
    switch (v.type) {
      // TOML has no null, so this is an error where JSON and YAML have a word for it.
      case Type::kNull: Fail("Tried to manifest \"null\" at " + path.Text());
      case Type::kFunction: Fail("Tried to manifest function at " + path.Text());
      case Type::kBoolean: out += v.b ? "true" : "false"; break;
      case Type::kNumber: out += UnparseNumber(v.n); break;
      case Type::kString: EscapeJsonString(v.s->View(), out); break;
      case Type::kArray: {
        if (v.a->size == 0) {
          out += "[]";
          break;
        }
        std::string inner = inline_ ? current : current + *indent;
        out += inline_ ? "[ " : "[\n";
        for (std::uint32_t i = 0; i < v.a->size; ++i) {
          if (i) out += inline_ ? ", " : ",\n";
          if (!inline_) out += inner;
          path.steps.push_back({{}, i});
          frames.push_back("thunk <array_element>");
          Value_(c.Force(v.a->elements[i]), inner, true);
          frames.pop_back();
          path.steps.pop_back();
        }
        if (inline_) {
          out += " ]";
        } else {
          out += "\n";
          out += current;
          out += "]";
        }
        break;
      }
      case Type::kObject: {
        // Objects arrive here only from within an array or another inline object, and they stay on
        // one line. Those held directly by a field, or in an array of nothing but objects, become
        // tables in Body.
        out += "{ ";
        bool first = true;
        for (std::string_view name : c.in.FieldNames(v.o, false)) {
          if (!first) out += ", ";
          first = false;
          TomlKey(name, out);
          out += " = ";
          path.steps.push_back({name});
          frames.push_back("thunk <array_element>");
          Value_(FieldOf(c, v.o, name), current, true);
          frames.pop_back();
          path.steps.pop_back();
        }
        out += " }";
        break;
      }
    }
    // The cases leave by break and not by return, so that the frame pushed at the top is taken off
    // here.
    frames.pop_back();
  }

  // The names come from the whole path, not from the last key alone: the steps a, 0, b give [a.b],
  // or [[a.b]] for an array of tables.
  std::string Header(bool array) {
    std::string h = array ? "[[" : "[";
    bool first = true;
    for (const Path::Step& step : path.steps) {
      if (step.index >= 0) continue;  // the element of an array of tables
      if (!first) h += ".";
      first = false;
      TomlKey(step.key, h);
    }
    return h + (array ? "]]" : "]");
  }

  // The body of a table: its plain fields, then its tables and arrays of
  // tables, each sorted by name.
  void Body(Object* o, const std::string& current) {
    frames.push_back("function <renderTableInternal>");
    TracedVector<std::string_view> names = c.in.FieldNames(o, false);
    // All values are read before anything is written, because a field's type decides which of the
    // two loops writes it.
    TracedVector<Value> values(names.size());
    std::vector<bool> table(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      values[i] = FieldOf(c, o, names[i]);
      table[i] = values[i].type == Type::kObject || TableArray(values[i]);
    }
    bool first = true;
    // Plain fields must come first: once a header has been written, TOML counts every following
    // line as part of that table.
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (table[i]) continue;
      if (!first) out += "\n";
      first = false;
      out += current;
      TomlKey(names[i], out);
      out += " = ";
      path.steps.push_back({names[i]});
      frames.push_back("thunk <array_element>");
      frames.push_back("thunk <array_element>");
      Value_(values[i], current, false);
      frames.pop_back();
      frames.pop_back();
      path.steps.pop_back();
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (!table[i]) continue;
      path.steps.push_back({names[i]});
      frames.push_back("thunk <array_element>");
      if (values[i].type == Type::kObject) {
        frames.push_back("function <renderTable>");
        Table(values[i].o, current, false);
        frames.pop_back();
      } else {
        frames.push_back("function <renderTableArray>");
        for (std::uint32_t k = 0; k < values[i].a->size; ++k) {
          frames.push_back("thunk <array_element>");
          path.steps.push_back({{}, k});
          // The element is used as an object without a test, since TableArray has already found
          // each one to be an object.
          Table(c.Force(values[i].a->elements[k]).o, current, true);
          path.steps.pop_back();
          frames.pop_back();
        }
        frames.pop_back();
      }
      frames.pop_back();
      path.steps.pop_back();
    }
    frames.pop_back();
  }

  void Table(Object* o, const std::string& current, bool array) {
    // The blank line comes before every header, even when nothing has been written yet: {a: {b:
    // 1}} starts with two line ends, then [a], then b = 1 indented once.
    out += "\n\n";
    out += current;
    out += Header(array);
    // The size just after the header shows later whether the body wrote anything. If only the line
    // end was added, it is taken off again and an empty table ends with its header.
    std::size_t header = out.size();
    out += "\n";
    Body(o, current + *indent);
    if (out.size() == header + 1) out.pop_back();
  }
};

Value Toml(const Call& c, Value v, Thunk* indent) {
  if (v.type != Type::kObject) c.Fail("TOML body must be an object. Got " + TypeOf(v));
  TextBuffer out(c.in);
  TomlWriter w{c, Separator(c, indent, "  "), *out, {}, {c}};
  w.Body(v.o, "");
  return out.Finish(c);
}

// ---- XML ----

void Xml(const Call& c, Value v, std::string& out) {
  c.in.CheckNativeStack(c.where);
  if (v.type == Type::kString) {
    out.append(v.s->View());
    return;
  }
  if (v.type != Type::kArray) {
    // The messages are those of indexing such a value with 0, so they speak of indexes and not of
    // XML.
    if (v.type == Type::kObject) c.Fail("object index must be string, got number.");
    c.Fail("can only index objects, strings, and arrays, got " + TypeOf(v) + ".");
  }
  const Array* a = v.a;
  if (a->size == 0) c.Fail("array bounds error: 0 not within [0, 0)");
  Level level(c, {"function <aux>", "thunk <array_element>"});
  Value tag = c.Force(a->elements[0]);
  if (tag.type != Type::kString) c.Fail("Expected string or array, got " + TypeOf(tag));
  // Children start at 1, or at 2 when the second element is an object and so holds the attributes.
  // Without any, the loop is skipped and ["br"] becomes <br></br>.
  std::uint32_t children = 1;
  Object* attrs = nullptr;
  if (a->size > 1) {
    Value second = c.Force(a->elements[1]);
    if (second.type == Type::kObject) {
      attrs = second.o;
      children = 2;
    }
  }
  out += "<";
  out += tag.s->View();
  if (attrs) {
    for (std::string_view name : c.in.FieldNames(attrs, false)) {
      out += " ";
      out += name;
      out += "=\"";
      out += c.in.ToString(FieldOf(c, attrs, name), nullptr, c.Place())->View();
      out += "\"";
    }
  }
  out += ">";
  for (std::uint32_t i = children; i < a->size; ++i) Xml(c, c.Force(a->elements[i]), out);
  out += "</";
  out += tag.s->View();
  out += ">";
}

}  // namespace

Value ManifestJsonEx(Call& c) {
  // The value is forced before the separators, so its own error comes ahead of theirs.
  Value v = c[0];
  return Json(c, v, c.Arg(1), "", c.Arg(2), c.Arg(3), ": ");
}

Value ManifestJson(Call& c) { return Json(c, c[0], nullptr, "    ", nullptr, nullptr, ": "); }

Value ManifestJsonMinified(Call& c) {
  Value v = c[0];
  TextBuffer out(c.in);
  Thunk* none = c.Ready(c.String(""));
  JsonWriter w{c, Separator(c, none, ""), Separator(c, none, ""), Separator(c, nullptr, ":"), *out, {}};
  w.Write(v, "");
  return out.Finish(c);
}

Value ManifestYamlDoc(Call& c) {
  Value v = c[0];
  TextBuffer out(c.in);
  // The quoting flag is argument 2 here but 3 in the stream function, where 2 says whether to
  // close the stream.
  Yaml(c, v, c.Arg(1), c.Arg(2), *out);
  return out.Finish(c);
}

Value ManifestYamlStream(Call& c) {
  Value v = c[0];
  if (v.type != Type::kArray) c.Fail("manifestYamlStream only takes arrays, got " + TypeOf(v));
  TextBuffer out(c.in);
  *out += "---\n";
  // The marker between documents is written from the second on, the first having been given above.
  // An empty array therefore still yields the opening marker and the end.
  for (std::uint32_t i = 0; i < v.a->size; ++i) {
    if (i) *out += "\n---\n";
    Yaml(c, c.Force(v.a->elements[i]), c.Arg(1), c.Arg(3), *out);
  }
  // The closing marker is the default. Its argument is read only after all documents are written,
  // so an error in a document comes first.
  bool end = true;
  if (c.Given(2)) {
    Value e = c[2];
    if (e.type != Type::kBoolean) c.Fail("condition must be boolean, got " + TypeOf(e) + ".");
    end = e.b;
  }
  *out += end ? "\n...\n" : "\n";
  return out.Finish(c);
}

Value ManifestPython(Call& c) {
  Value v = c[0];
  TextBuffer out(c.in);
  Python(c, v, *out);
  return out.Finish(c);
}

Value ManifestPythonVars(Call& c) {
  Value v = c[0];
  if (v.type != Type::kObject)
    c.Fail("Builtin function objectFieldsEx expected (object, boolean) but got (" + TypeOf(v) + ", boolean)");
  TextBuffer out(c.in);
  // One assignment for each visible field, ended by a line end: {a: true} gives the line a = True.
  for (std::string_view name : c.in.FieldNames(v.o, false)) {
    out->append(name);
    out->append(" = ");
    Python(c, FieldOf(c, v.o, name), *out);
    out->push_back('\n');
  }
  return out.Finish(c);
}

Value ManifestIni(Call& c) {
  Value ini = c[0];
  if (ini.type != Type::kObject)
    c.Fail("Builtin function objectHasEx expected (object, string, boolean) but got (" + TypeOf(ini) + ", string, boolean)");
  TextBuffer out(c.in);
  auto section = [&](Value body) {
    if (body.type != Type::kObject)
      c.Fail("Builtin function objectFieldsEx expected (object, boolean) but got (" + TypeOf(body) + ", boolean)");
    for (std::string_view name : c.in.FieldNames(body.o, false)) {
      Value v = FieldOf(c, body.o, name);
      auto line = [&](Value x) {
        out->append(name);
        out->append(" = ");
        out->append(c.in.ToString(x, nullptr, c.Place())->View());
        out->push_back('\n');
      };
      // An array repeats the key, so p: [1, 2] gives the lines p = 1 and p = 2, and an empty array
      // gives none.
      if (v.type == Type::kArray)
        for (std::uint32_t i = 0; i < v.a->size; ++i) line(c.Force(v.a->elements[i]));
      else
        line(v);
    }
  };
  // main is optional and is skipped when hidden, whereas sections is read without such a test. Its
  // lines must come before any [name] line, or they would belong to that section.
  if (c.in.HasField(ini.o, "main", ini.o->count) && c.in.FieldVisible(ini.o, "main")) section(FieldOf(c, ini.o, "main"));
  Value sections = FieldOf(c, ini.o, "sections");
  if (sections.type != Type::kObject)
    c.Fail("Builtin function objectFieldsEx expected (object, boolean) but got (" + TypeOf(sections) + ", boolean)");
  for (std::string_view name : c.in.FieldNames(sections.o, false)) {
    out->push_back('[');
    out->append(name);
    out->append("]\n");
    section(FieldOf(c, sections.o, name));
  }
  return out.Finish(c);
}

Value ManifestXmlJsonml(Call& c) {
  Value v = c[0];
  // A bare string is refused here, although Xml accepts one as a child.
  if (v.type != Type::kArray) c.Fail("Expected a JSONML value (an array), got " + TypeOf(v));
  TextBuffer out(c.in);
  Xml(c, v, *out);
  return out.Finish(c);
}

Value ManifestTomlEx(Call& c) {
  Value v = c[0];
  return Toml(c, v, c.Arg(1));
}

Value ManifestToml(Call& c) {
  Value v = c[0];
  // Toml makes the same test; this one comes first to add the frame label to the error.
  if (v.type != Type::kObject) c.Fail("TOML body must be an object. Got " + TypeOf(v), {"function <anonymous>"});
  // The null thunk selects Toml's own indentation of two spaces.
  return Toml(c, v, nullptr);
}

}  // namespace quorvex::evaluator::stdlib
