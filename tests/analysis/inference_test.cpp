// Value inference of each node kind, following variables, fields, calls and
// imports; merges; the depth limit; and the rules for `$`, `+:` fields,
// std.thisFile, `%` and documentation written above definitions.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "../common/tree_resolver.hpp"
#include "analysis/inference.hpp"
#include "analysis/stdlib.hpp"
#include "fixture.hpp"

namespace quorvex::analysis {
namespace {

using ::quorvex::testutil::ImportedText;
using ::quorvex::testutil::TreeResolver;
using testing::MustParse;

// Infers the values of small jsonnet texts and checks their type, comment lines, fields, ranges
// and whether all fields are known. Infer evaluates a text's result expression and InferAt the
// expression at a position, both by building a TreeResolver over the parsed tree and calling
// NodeToValue. They return the tree and the resolver with the value, because the value points at
// nodes of the tree. Imports are served from a map in memory, and a resolver can be built with its
// cache off to compare results or to check that inference still ends soon.
std::vector<std::string> Lines(const CommentLines& c) { return {c.begin(), c.end()}; }

// Names come in the order of Fields(), repeated ones included. An empty result can mean an object
// without fields or no object at all, so a test that must tell them apart checks Object first.
std::vector<std::string> FieldNames(const Value& v) {
  std::vector<std::string> out;
  if (v.Object) {
    for (const Field& f : v.Object->Fields()) out.push_back(f.Name);
  }
  return out;
}

// Files by name for imports; the importing file's name is ignored.
TreeResolver::Reader Files(std::map<std::string, std::string> files) {
  // The map moves into the closure, which then owns it. Paths are looked up exactly as the import
  // writes them, and a path that is not in the map gives no text.
  return [files = std::move(files)](std::string_view, std::string_view path) -> std::optional<ImportedText> {
    auto it = files.find(std::string(path));
    if (it == files.end()) return std::nullopt;
    return ImportedText{it->first, it->second};
  };
}

// The value of the document's result expression (after its locals).
struct Inferred {
  // Declared before the resolver and the value, so it is destroyed after them: the value's Node
  // points into it.
  syntax::Tree tree;
  std::unique_ptr<TreeResolver> resolver;
  Value value;
};
Inferred Infer(const std::string& text, std::map<std::string, std::string> files = {}, bool cache = true) {
  Inferred out;
  out.tree = MustParse(text);
  out.resolver = std::make_unique<TreeResolver>(out.tree, Files(std::move(files)), cache);
  out.value = NodeToValue(out.tree.Root(), *out.resolver);
  return out;
}

struct TypeCase {
  std::string text;
  ValueType type;
  std::vector<std::string> comment;
};

TEST(Inference, TypesAndCommentsOfExpressions) {
  using T = ValueType;
  // An argument does not type a parameter: `f(2)` with `p=1` gives the default's number and its
  // text `1`, and without a default the result is any. A number's comment is its text as written,
  // so `[10, 20][1]` gives `20`. `std.a` is any although a local `std` has an `a`, because the
  // name still means the library.
  const TypeCase cases[] = {
      {"local o = { a: 1, b:: 'x' }; o.a", T::kNumber, {"1"}},
      {"local o = { a: 1, b:: 'x' }; o.b", T::kString, {"x"}},
      {"local o = { a: 1 }; o.c", T::kAny, {}},
      {"'a' + 'b'", T::kString, {}},
      {"'a' + 1", T::kAny, {}},
      {"[10, 20][1]", T::kNumber, {"20"}},
      {"[10][5]", T::kAny, {}},
      {"[10][0.5]", T::kAny, {}},
      {"[10][1e0]", T::kAny, {}},
      {"[10][99999999999999999999]", T::kAny, {}},
      {"local i = 0; [10][i]", T::kAny, {}},
      {"local x = 1, y = 2; x % y", T::kAny, {}},
      {"local a = 1, b = 2; a == b", T::kBoolean, {}},
      {"local a = 1, b = 2; a || b", T::kAny, {}},
      {"local xs = []; [x for x in xs]", T::kArray, {}},
      {"local f(p=1) = p; f(2)", T::kNumber, {"1"}},
      {"local f(p) = p; f(2)", T::kAny, {}},
      {"local f = function(x) { a: x }; f(1).a", T::kAny, {}},
      {"local f(x) = local y = x; assert true; [y]; f(1)", T::kArray, {}},
      {"true", T::kBoolean, {"true"}},
      {"false", T::kBoolean, {"false"}},
      {"/* n */ null", T::kNull, {"/* n */"}},
      {"1.50", T::kNumber, {"1.50"}},
      {"importstr 'x.txt'", T::kString, {}},
      {"if true then 1 else 2", T::kAny, {}},
      {"local a = 1; -a", T::kAny, {}},
      {"error 'x'", T::kAny, {}},
      {"{ a: self }.a", T::kObject, {}},
      {"local std = { a: 1 }; std.a", T::kAny, {}},
      {"std.nosuch", T::kAny, {}},
      {"std.length('x')", T::kAny, {}},
      {"std.thisFile", T::kString, {}},  // comment lines checked in the catalogue tests
      {"std.thisFile + '.json'", T::kAny, {}},
      {"local s = std; s", T::kObject, {"The built-in jsonnet standard library"}},
  };
  for (const TypeCase& c : cases) {
    Inferred got = Infer(c.text);
    EXPECT_EQ(got.value.Type, c.type) << c.text;
    if (c.text != "std.thisFile") {
      EXPECT_EQ(Lines(got.value.Comment), c.comment) << c.text;
    }
  }
}

TEST(Inference, ShapeOfAnObject) {
  // The object is reached through `o`, so the checks below also cover following a variable to the
  // literal.
  std::string text = "local o = { a: 1, b:: 'x', c::: [], d+: {}, f(x):: x }; o";
  Inferred got = Infer(text);
  ASSERT_TRUE(got.value.Object);
  EXPECT_EQ(got.value.Type, ValueType::kObject);
  EXPECT_TRUE(got.value.Object->AllFieldsKnown);
  EXPECT_EQ(FieldNames(got.value), (std::vector<std::string>{"a", "b", "c", "d", "f"}));
  const Field* a = got.value.Object->Get("a");
  const Field* b = got.value.Object->Get("b");
  const Field* c = got.value.Object->Get("c");
  const Field* f = got.value.Object->Get("f");
  ASSERT_TRUE(a && b && c && f);
  EXPECT_FALSE(a->Hidden);
  EXPECT_TRUE(b->Hidden);
  // `:::` forces a field to be visible, so it counts with `:` here and not with `::`.
  EXPECT_FALSE(c->Hidden);
  EXPECT_EQ(a->Type, ValueType::kNumber);
  EXPECT_EQ(c->Type, ValueType::kArray);
  EXPECT_EQ(f->Type, ValueType::kFunction);
  // A plain field's range runs from its name to just after its value, which is the position where
  // `, b` starts.
  EXPECT_EQ(a->Range.begin(), testing::LocOf(text, "a: 1"));
  EXPECT_EQ(a->Range.end(), testing::LocOf(text, ", b"));
  // A method's range is its body's.
  EXPECT_EQ(f->Range.begin(), testing::LocOf(text, "x }"));
  // The node is the object literal, not the variable that led to it.
  EXPECT_EQ(got.value.Node, testing::FindKind(got.tree.Root(), syntax::NodeKind::kObject));
}

TEST(Inference, ComputedFieldNames) {
  // Both names can be worked out: `[k]` through the local, the other by joining two literals.
  Inferred known = Infer("local k = 'name'; { [k]: 1, ['a' + 'b']: 2 }");
  EXPECT_EQ(FieldNames(known.value), (std::vector<std::string>{"name", "ab"}));
  EXPECT_TRUE(known.value.Object->AllFieldsKnown);

  ::testing::internal::CaptureStderr();
  Inferred unknown = Infer("{ [std.toString(1)]: 1, b: 2 }");
  std::string log = ::testing::internal::GetCapturedStderr();
  // The call is not evaluated, so its field is left out, and the flag below tells that the list is
  // incomplete.
  EXPECT_EQ(FieldNames(unknown.value), (std::vector<std::string>{"b"}));
  EXPECT_FALSE(unknown.value.Object->AllFieldsKnown);
  // `std.toString(1)` starts at column 4 and is 15 bytes long, so its end, the position after it,
  // is 19.
  EXPECT_NE(log.find("]unknown fld name: Apply (Apply)[test.jsonnet:1:4-19]\n"), std::string::npos) << log;
}

TEST(Inference, MergeOfTwoShapes) {
  std::string text = "{ a: 1, c: 3 } + /* r */ { b: 2, a: 'x' }";
  Inferred got = Infer(text);
  ASSERT_TRUE(got.value.Object);
  // Fields of the left that the right does not redefine come first, then the right's in their own
  // order. The left `a` goes, which leaves `c`, then `b` and `a`.
  EXPECT_EQ(FieldNames(got.value), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(got.value.Object->Get("a")->Type, ValueType::kString);
  // The sum takes both its range and its comment from the right operand.
  EXPECT_EQ(got.value.Range.begin(), testing::LocOf(text, "{ b"));
  EXPECT_EQ(Lines(got.value.Comment), (std::vector<std::string>{"/* r */"}));
  EXPECT_TRUE(got.value.Object->AllFieldsKnown);
  // A field of the right declared with +: or hidden replaces the left one.
  Inferred hidden = Infer("{ a: 1 } + { a:: 'x' }");
  EXPECT_TRUE(hidden.value.Object->Get("a")->Hidden);
  Inferred unknown = Infer("{ a: 1 } + { [std.toString(1)]: 2 }");
  // One operand with an unknown name is enough: that name might replace `a` or add a field.
  EXPECT_FALSE(unknown.value.Object->AllFieldsKnown);
}

TEST(Inference, MergeOfObjectsWithRepeatedNames) {
  // The front end refuses a literal name twice, but computed names may
  // repeat: the later one is the map's and the merge keeps it once.
  Inferred got = Infer("local k = 'a'; { [k]: 1, [k]: 'two' } + { b: 2 }");
  EXPECT_EQ(FieldNames(got.value), (std::vector<std::string>{"a", "b"}));
  // The type is that of `'two'`, the value of the second `[k]`.
  EXPECT_EQ(got.value.Object->Get("a")->Type, ValueType::kString);
}

TEST(Inference, StandardLibrary) {
  Inferred stdValue = Infer("std");
  EXPECT_TRUE(IsStdLibValue(stdValue.value));
  EXPECT_EQ(stdValue.value.Object->Table, StdLibValue().Object->Table);
  // `std` is the library even where a local shadows it.
  EXPECT_TRUE(IsStdLibValue(Infer("local std = {}; std").value));

  Inferred length = Infer("std.length");
  EXPECT_EQ(length.value.Type, ValueType::kFunction);
  // Library functions are not written in the parsed text, so the value has the library's function
  // but no range and no node.
  EXPECT_EQ(length.value.Function, StdLibFunction("length"));
  EXPECT_FALSE(length.value.Range.IsSet());
  EXPECT_EQ(length.value.Node, nullptr);
  EXPECT_EQ(Lines(length.value.Comment), Lines(StdLibFunction("length")->Comment));
}

TEST(Inference, Imports) {
  // `next` imports `lib` itself, through the same reader, and `broken` is there to fail in the
  // parser.
  std::map<std::string, std::string> files = {
      {"lib.libsonnet", "local x = 1; { a: x }"},
      {"broken.libsonnet", "{ a: }"},
      {"next.libsonnet", "(import 'lib.libsonnet') + { b: 2 }"},
  };
  Inferred lib = Infer("import 'lib.libsonnet'", files);
  EXPECT_EQ(FieldNames(lib.value), (std::vector<std::string>{"a"}));
  Inferred field = Infer("(import 'lib.libsonnet').a", files);
  EXPECT_EQ(field.value.Type, ValueType::kNumber);
  // The range names the imported file, not the importing one, so its positions must be read
  // against that file's text.
  EXPECT_EQ(field.value.Range.file, "lib.libsonnet");
  Inferred chained = Infer("local n = import 'next.libsonnet'; n", files);
  EXPECT_EQ(FieldNames(chained.value), (std::vector<std::string>{"a", "b"}));

  // A file that is not there and one that does not parse end alike: type any, no node and a range
  // that begins at 1:1.
  for (const char* text : {"import 'missing.libsonnet'", "import 'broken.libsonnet'"}) {
    Inferred missing = Infer(text, files);
    EXPECT_EQ(missing.value.Type, ValueType::kAny) << text;
    EXPECT_EQ(missing.value.Range.begin(), (syntax::Location{1, 1})) << text;
    EXPECT_EQ(missing.value.Node, nullptr) << text;
  }
}

TEST(Inference, FilesImportingEachOtherEndAtTheDepthLimit) {
  std::map<std::string, std::string> files = {{"a.jsonnet", "import 'b.jsonnet'"}, {"b.jsonnet", "import 'a.jsonnet'"}};
  Inferred got = Infer("import 'a.jsonnet'", files);
  EXPECT_EQ(got.value.Type, ValueType::kAny);
  // One import for each depth from 0 to 300; at 301 nodeToValue returns the default value before
  // it imports again.
  EXPECT_EQ(got.resolver->imports, 301);
}

// Each further local is the body of the one before, so the final `5` lies n levels below the root.
std::string NestedLocals(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "local x" + std::to_string(i) + " = 1; ";
  return text + "5";
}

TEST(Inference, DepthLimit) {
  // The root has depth 0, so under 300 locals `5` has depth 300, the last that is evaluated in
  // full. With 301 locals the type is still number, but the comment lines are gone.
  Inferred inside = Infer(NestedLocals(300));
  EXPECT_EQ(inside.value.Type, ValueType::kNumber);
  EXPECT_EQ(Lines(inside.value.Comment), (std::vector<std::string>{"5"}));
  Inferred beyond = Infer(NestedLocals(301));
  EXPECT_EQ(beyond.value.Type, ValueType::kNumber);
  EXPECT_TRUE(beyond.value.Comment.empty());
  // nodeToValue past the limit gives the default value at once.
  auto tree = MustParse("local a = 1; a");
  TreeResolver r(tree);
  // The third argument is the depth. That varsCalls stays 0 shows that the limit is tested before
  // the resolver is asked for variables.
  EXPECT_EQ(nodeToValue(tree.Root(), r, 301).Type, ValueType::kAny);
  EXPECT_EQ(r.varsCalls, 0);
}

TEST(Inference, SelfReferenceEnds) {
  // Loops through a computed name, two locals, a function, a field, and a field that refers to its
  // object twice at each turn.
  for (const char* text : {
           "local o = { [o.a]: 1 }; o",
           "local a = b, b = a; a",
           "local f(x) = f(x); f(1)",
           "local o = { a: o.a }; o.a",
           "local o = { a: o + o }; o.a",
       }) {
    Inferred got = Infer(text);
    // Coming back at all is what counts; the type found is not checked.
    SUCCEED() << text << " -> " << String(got.value.Type);
  }
}

// Definitions built from the same variable twice over: without remembering
// the values of `+`, inference would take 2^n steps.
TEST(Inference, RepeatedSharingStaysCheap) {
  // Three chains of 60 steps, in which a step uses the one before it twice: in a sum of objects,
  // in a sum of strings and in two computed field names.
  std::string objects = "local a0 = { x: 1 };\n";
  std::string strings = "local a0 = 'ab';\n";
  std::string names = "local a0 = { x: 'k' };\n";
  for (int i = 1; i <= 60; ++i) {
    const std::string prev = fmt::format("a{}", i - 1);
    objects += fmt::format("local a{} = {} + {};\n", i, prev, prev);
    strings += fmt::format("local a{} = {} + {};\n", i, prev, prev);
    // Doubled braces are how fmt writes single ones. Both computed names read `.x` of the step
    // before, so both come out as `k`.
    names += fmt::format("local a{} = {{ [{}.x]: 1, [{}.x]: 2, x: 'k' }};\n", i, prev, prev);
  }
  auto start = std::chrono::steady_clock::now();
  Inferred o = Infer(objects + "a60");
  // Merging an object that has just `x` with itself keeps one `x`, so the shape does not grow over
  // the steps.
  EXPECT_EQ(FieldNames(o.value), (std::vector<std::string>{"x"}));
  // 2^61 bytes cannot be known: past a limit the content is dropped (and a
  // string of unknown content added to another gives any, as always).
  EXPECT_FALSE(Infer(strings + "a60").value.StringValue.has_value());
  Inferred big = Infer(strings + "a16");  // 128 KB
  EXPECT_EQ(big.value.Type, ValueType::kString);
  EXPECT_FALSE(big.value.StringValue.has_value());
  // a0 has 2 bytes and a step doubles that, so a14 has 2 << 14 = 32768 bytes and is kept. As a16
  // with 131072 is dropped, the limit lies between the two.
  EXPECT_EQ(Infer(strings + "a14").value.StringValue->size(), 2u << 14);
  EXPECT_EQ(Infer(strings + "a3").value.StringValue, "abababababababab");
  Inferred named = Infer(names + "a60");
  // Without a merge an object lists a repeated name twice, unlike the sum in
  // MergeOfObjectsWithRepeatedNames, which keeps it once.
  EXPECT_EQ(FieldNames(named.value), (std::vector<std::string>{"k", "k", "x"}));
  EXPECT_TRUE(named.value.Object->AllFieldsKnown);
  // The resolver's cache is off here, and the object chain still has to finish within the time
  // below.
  Infer(objects + "a60", {}, false);
  // A guard against hangs, not a speed measurement.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

TEST(Inference, DollarIsALowerBound) {
  std::string text = "{ a: { b: 1 }, c: $, d: $.a, e: self }";
  Inferred got = Infer(text + ".c");
  ASSERT_TRUE(got.value.Object);
  // `$` gives the object as written, but a later `+` could add fields, so the list is not taken as
  // complete.
  EXPECT_FALSE(got.value.Object->AllFieldsKnown);
  EXPECT_EQ(FieldNames(got.value), (std::vector<std::string>{"a", "c", "d", "e"}));
  // Through `$` the field's own shape is as written.
  Inferred a = Infer(text + ".d");
  EXPECT_TRUE(a.value.Object->AllFieldsKnown);
  // The object itself, seen directly, is fully known.
  EXPECT_TRUE(Infer(text).value.Object->AllFieldsKnown);
}

// The value of the expression that ends where `needle` ends in `text`.
struct At {
  syntax::Tree tree;
  std::unique_ptr<TreeResolver> resolver;
  Value value;
};
// Works like Infer for one expression inside the text, without imports. The needle must first
// occur at the wanted place, since LocOf takes the first match here.
At InferAt(const std::string& text, std::string_view needle) {
  At out;
  out.tree = MustParse(text);
  out.resolver = std::make_unique<TreeResolver>(out.tree);
  // The position is the needle's last byte. In `self.x` that is `x`, which is past the end of
  // `self`, so the node found is the whole index and not the `self` in it.
  const syntax::Location loc = testing::LocOf(text, needle, static_cast<int>(needle.size()) - 1);
  const NodeAtResult found = out.resolver->NodeAt(loc);
  out.value = NodeToValue(found.node, *out.resolver);
  return out;
}

TEST(Inference, SelfAndSuper) {
  using T = ValueType;
  // `self` sees the whole sum, so in `base + { y: self }` it has `x` and `y`, and the right
  // operand's field wins. `super` sees the left operand alone. An object nested in the right
  // operand has no left operand of its own, so `super.x` in it is any.
  struct Case {
    const char* name;
    std::string text;
    std::string needle;  // the expression ends where this ends
    T type;
    std::vector<std::string> fields;  // of an object value
  } cases[] = {
      {"self in a plain object", "{ a: 1, b: self }", "self", T::kObject, {"a", "b"}},
      {"a field through self", "{ a: 1, b: self.a }", "self.a", T::kNumber, {}},
      {"self in the right operand of +", "local base = { x: 1 }; base + { y: self }", "self", T::kObject, {"x", "y"}},
      {"object applied to a base", "local base = { x: 1 }; base { y: self.x }", "self.x", T::kNumber, {}},
      {"the right operand's field wins", "local base = { x: 1 }; base + { x: 'v', y: self.x }", "self.x", T::kString, {}},
      {"self of a nested object", "{ a: 1, b: { c: 2, d: self } }", "self", T::kObject, {"c", "d"}},
      {"self in an object local", "{ local s = self, a: 1, b: s }", "b: s", T::kObject, {"a", "b"}},
      {"through a local bound to an object", "local o = { a: 'x', b: self.a }; o.b", "o.b", T::kString, {}},
      {"super is the left operand", "local base = { x: 1 }; base + { y: super.x }", "super.x", T::kNumber, {}},
      {"super of a sum", "({ a: 1 } + { b: 'x' }) + { c: super.b }", "super.b", T::kString, {}},
      {"super's own field", "local base = { x: { p: 1 } }; base + { x: super.x }", "super.x", T::kObject, {"p"}},
      {"super without a base", "{ x: super.x }", "super.x", T::kAny, {}},
      {"super in a nested object", "local base = { x: 1 }; base + { o: { p: super.x } }", "super.x", T::kAny, {}},
      {"super of a missing field", "local base = { x: 1 }; base + { y: super.z }", "super.z", T::kAny, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const At got = InferAt(c.text, c.needle);
    EXPECT_EQ(got.value.Type, c.type);
    EXPECT_EQ(FieldNames(got.value), c.fields);
  }
  // Both are lower bounds: late binding may add fields.
  EXPECT_FALSE(InferAt("{ a: 1, b: self }", "self").value.Object->AllFieldsKnown);
  EXPECT_FALSE(InferAt("local base = { x: { p: 1 } }; base + { x: super.x }", "super.x").value.Object->AllFieldsKnown ==
               false);
  EXPECT_FALSE(InferAt("{ a: self }", "self").value.Object->AllFieldsKnown);
}

TEST(Inference, SelfReferencesEnd) {
  // A field defined through itself ends at the depth limit.
  const At got = InferAt("{ a: self.b, b: self.a, c: self.a }", "c: self.a");
  // The chain from `a` to `b` and back reaches no literal, so what remains is the default value's
  // type.
  EXPECT_EQ(got.value.Type, ValueType::kAny);
}

TEST(Inference, PlusFieldsAreLowerBounds) {
  Inferred plus = Infer("{ a+: { b: 1 } }.a");
  ASSERT_TRUE(plus.value.Object);
  // `+:` adds to a field of a base that is not in view here, so `b` may not be the only field.
  EXPECT_FALSE(plus.value.Object->AllFieldsKnown);
  EXPECT_EQ(FieldNames(plus.value), (std::vector<std::string>{"b"}));
  Inferred merged = Infer("({ a: { b: 1 } } + { a+: { c: 2 } }).a");
  EXPECT_FALSE(merged.value.Object->AllFieldsKnown);
  // The right operand's field is taken as written and the left one's `b` is missing, which is why
  // the flag above must be false.
  EXPECT_EQ(FieldNames(merged.value), (std::vector<std::string>{"c"}));
  Inferred plain = Infer("{ a: { b: 1 } }.a");
  EXPECT_TRUE(plain.value.Object->AllFieldsKnown);
  // The object holding the `+:` field is itself fully known.
  EXPECT_TRUE(Infer("{ a+: { b: 1 } }").value.Object->AllFieldsKnown);
}

TEST(Inference, DocumentationAboveDefinitions) {
  // The lines above the definition come first, then the value's own; for a number that is its
  // text, as in `// The b.` and `2`. A comment above `local a = 1, b = 2` belongs to `a` alone, so
  // `b` gives just `2`.
  struct Case {
    std::string text;
    std::vector<std::string> comment;
  } cases[] = {
      {"{\n  // Greets someone.\n  hello(name):: 'hi ' + name,\n}.hello", {"// Greets someone."}},
      {"{\n  // Doc of a.\n  a: /* own */ { b: 1 },\n}.a", {"// Doc of a.", "/* own */"}},
      {"// The x.\nlocal x = { a: 1 }; x", {"// The x."}},
      {"local a = 1,\n  // The b.\n  b = 2; b", {"// The b.", "2"}},
      {"// Only for a.\nlocal a = 1, b = 2; b", {"2"}},
      {"{\n  // Helps.\n  local help(x) = x,\n  a: help,\n}.a", {"// Helps."}},
      {"local o = {\n  // Doc.\n  \"q\": 1,\n}; o.q", {"// Doc.", "1"}},
      {"// Outer.\nlocal a = 1; local b = a; b", {"// Outer.", "1"}},
      // Only what stands directly above: not a header parted by a blank
      // line, not a note that ends the line before.
      {"// License.\n\n// The x.\nlocal x = {}; x", {"// The x."}},
      {"// License.\n\nlocal x = {}; x", {}},
      {"local a = 1, // about a\n  b = 2; b", {"2"}},
      {"{\n  a: 1,  // about a\n  b: {},\n}.b", {}},
      {"/* inline */ local x = {}; x", {"/* inline */"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(Infer(c.text).value.Comment), c.comment) << c.text;

  Inferred shape = Infer("{\n  // Greets someone.\n  hello(name):: 'hi ' + name,\n}");
  EXPECT_EQ(Lines(shape.value.Object->Get("hello")->Comment), (std::vector<std::string>{"// Greets someone."}));
  // An annotation above a definition types nothing but parameters.
  Inferred annotated = Infer("{\n  /*: number */\n  f(x):: x,\n}.f");
  // The annotation is kept as an ordinary comment line, while the parameter `x` stays untyped.
  EXPECT_EQ(Lines(annotated.value.Comment), (std::vector<std::string>{"/*: number */"}));
  EXPECT_EQ(annotated.value.Function->Params[0].Type, ValueType::kAny);
}

TEST(Inference, FunctionValues) {
  std::string text = "local f = function(a, b=2) local c = a; c + b; f";
  Inferred got = Infer(text);
  ASSERT_NE(got.value.Function, nullptr);
  // The printed form tells that `b` has a default but not that it is 2: it prints null.
  EXPECT_EQ(String(*got.value.Function), "(a, b=null)");
  EXPECT_EQ(got.value.Range.begin(), testing::LocOf(text, "function"));
  // Return is the body after its locals: `local c = a;` is skipped and the sum is left.
  EXPECT_EQ(syntax::NodeKindName(got.value.Function->Return->kind), "Binary");
  // Function form: the function node has no range, the value takes the body's.
  std::string form = "local g(x) = [x]; g";
  Inferred g = Infer(form);
  EXPECT_EQ(g.value.Range.begin(), testing::LocOf(form, "[x]"));
  // The body `[x]` is an array whatever `x` is, so the return type is known without a call.
  EXPECT_EQ(g.value.Function->ReturnType, ValueType::kArray);
}

TEST(Inference, UnregisteredTreeGivesDefaultValues) {
  auto other = MustParse("local a = 1; a", "other.jsonnet");
  auto doc = MustParse("1");
  // The resolver is built for `doc` alone, so the variable in `other` has no root to be looked up
  // from.
  TreeResolver r(doc);
  ::testing::internal::CaptureStderr();
  Value v = NodeToValue(other.Root(), r);
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(v.Type, ValueType::kAny);
  // `a` stands at column 14, after the 13 bytes of the local in front of it, and ends at 15.
  EXPECT_NE(log.find("invariant: resolving var from (var=a)[other.jsonnet:1:14-15] where no root was imported"),
            std::string::npos)
      << log;
}

TEST(Inference, CacheGivesTheSameValues) {
  std::string text =
      "local lib = { a: 1, f(x):: { y: x } };\n"
      "{ b: lib.f(2), c: $.b, d: lib + { e: 'x' }, g: [lib.a, $.d.e][1], h: { [lib.f(1).y]: 1 } }";
  auto tree = MustParse(text);
  TreeResolver cached(tree);
  TreeResolver plain(tree, {}, false);
  // Both resolvers serve the whole loop, so a value cached for one node can be used again when a
  // later node leads to it.
  for (const syntax::Node* n : testing::AllNodes(tree.Root())) {
    // The second round asks for the same node again, after the first has had the chance to fill
    // the cache.
    for (int round = 0; round < 2; ++round) {
      Value a = NodeToValue(n, cached);
      Value b = NodeToValue(n, plain);
      EXPECT_EQ(a.Type, b.Type);
      EXPECT_EQ(a.Range, b.Range);
      EXPECT_EQ(a.Comment, b.Comment);
      EXPECT_EQ(a.Node, b.Node);
      EXPECT_EQ(a.StringValue, b.StringValue);
      EXPECT_EQ(FieldNames(a), FieldNames(b));
      // The flag is read only where there is an object; no object and an incomplete one count
      // alike in this line.
      EXPECT_EQ(a.Object.has_value() && a.Object->AllFieldsKnown, b.Object.has_value() && b.Object->AllFieldsKnown);
    }
  }
}

}  // namespace
}  // namespace quorvex::analysis
