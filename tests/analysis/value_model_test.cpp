// Type names, the field-name form, the text forms of parameters and
// signatures, and the simple type of each node kind.
#include <gtest/gtest.h>

#include <string>

#include "analysis/keywords.hpp"
#include "analysis/simple_type.hpp"
#include "analysis/value.hpp"
#include "analysis/value_type.hpp"
#include "analysis/var_map.hpp"
#include "fixture.hpp"

namespace quorvex::analysis {
namespace {

using testing::MustParse;

// Pins the values and exact texts the analysis gives for types, names and signatures, largely
// through tables checked row by row. Types are cast from plain integers, so the numeric order of
// the enumerators is part of what is tested. The two SimpleType tests belong together: one asks
// simpleToValueType about parsed snippets, the other asks the call and operator tables directly,
// and the answers can differ for one construct, as they do for `in`.
TEST(ValueType, NamesAndLookup) {
  const char* names[] = {"any", "function", "object", "array", "boolean", "number", "string", "null"};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(String(static_cast<ValueType>(i)), names[i]);
    EXPECT_EQ(NewValueType(names[i]), std::make_pair(static_cast<ValueType>(i), true)) << names[i];
  }
  // Eight is one past the last named type, so an out-of-range value prints a marker instead of
  // reading beyond the names.
  EXPECT_EQ(String(static_cast<ValueType>(8)), "<invalid value type>");
  // Lookup is exact: case, surrounding blanks and cut-off words all miss. A miss also carries
  // kAny, so only the flag tells it from the real word "any", which gives kAny with true.
  for (const char* word : {"Number", " number", "number ", "int", "", "nul"}) {
    EXPECT_EQ(NewValueType(word), std::make_pair(ValueType::kAny, false)) << word;
  }
}

// A plain name comes back unchanged, while a keyword or any other text becomes an index form with
// a quoted string, so foo-bar turns into ["foo-bar"]. Inside the quotes an invalid byte such as
// 0xff is written as an escape, but a valid UTF-8 letter is kept.
TEST(SafeIdent, QuotesWhatIsNotAPlainIdentifier) {
  struct Case {
    std::string name;
    std::string want;
  } cases[] = {
      {"foo_1", "foo_1"},
      {"_", "_"},
      {"importbin", "importbin"},  // not a keyword
      {"foo-bar", "[\"foo-bar\"]"},
      {"local", "[\"local\"]"},
      {"tailstrict", "[\"tailstrict\"]"},
      {"self", "[\"self\"]"},
      {"1x", "[\"1x\"]"},
      {"", "[\"\"]"},
      {"a\nb", "[\"a\\nb\"]"},
      {"say \"hi\"\\", "[\"say \\\"hi\\\"\\\\\"]"},
      {"\x01\x7f", "[\"\\x01\\x7f\"]"},
      {"bad\xff", "[\"bad\\xff\"]"},
      {"caf\xc3\xa9", "[\"caf\xc3\xa9\"]"},  // letters beyond ASCII stand unchanged
      {"a\tb", "[\"a\\tb\"]"},
      // Long names are tested without deep recursion.
      {std::string(1 << 20, 'a'), std::string(1 << 20, 'a')},
      {std::string(1 << 20, 'a') + "-", "[\"" + std::string(1 << 20, 'a') + "-\"]"},
  };
  // The message is cut to 20 bytes because two of the names are over a million bytes long.
  for (const Case& c : cases) EXPECT_EQ(SafeIdent(c.name), c.want) << c.name.substr(0, 20);
  // A word added to the set changes how SafeIdent prints that name, so the size is fixed here to
  // make such a change deliberate.
  EXPECT_EQ(KeywordSet().size(), 17u);
}

TEST(TextForms, ParametersAndSignatures) {
  // Root() points into this tree, so the tree has to stay in scope as long as the parameters that
  // use it.
  auto lit = MustParse("'x'");
  Param plain;
  plain.Name = "a";
  Param typedDefault;
  typedDefault.Name = "n";
  typedDefault.Type = ValueType::kNumber;
  typedDefault.Default = lit.Root();
  Param anyDefault;
  anyDefault.Name = "s";
  anyDefault.Default = lit.Root();  // a string default still prints as null
  EXPECT_EQ(String(plain), "a");
  EXPECT_EQ(String(typedDefault), "n: number=null");
  EXPECT_EQ(String(anyDefault), "s=null");

  Function fn;
  EXPECT_EQ(String(fn), "()");
  // A null function prints like one without parameters, so callers need no check before printing.
  EXPECT_EQ(String(nullptr), "()");
  fn.Params = {plain, typedDefault, anyDefault};
  EXPECT_EQ(String(fn), "(a, n: number=null, s=null)");
  fn.ReturnType = ValueType::kString;
  EXPECT_EQ(String(fn), "(a, n: number=null, s=null) -> string");
  // The bad type goes through the same fallback as in the first test, and the rest of the
  // signature still prints.
  fn.ReturnType = static_cast<ValueType>(9);
  EXPECT_EQ(String(fn), "(a, n: number=null, s=null) -> <invalid value type>");
}

// One snippet with both halves of the expected pair. A false `certain` does not mean that no type
// was found: the row for `1` expects kNumber with false.
struct SimpleCase {
  std::string text;
  ValueType type;
  bool certain;
};

TEST(SimpleType, ByNodeKind) {
  const SimpleCase cases[] = {
      {"null", ValueType::kNull, true},
      {"importstr 'a.txt'", ValueType::kString, true},
      {"importbin 'a.bin'", ValueType::kString, true},
      {"import 'a.jsonnet'", ValueType::kAny, false},
      {"local a = 1, b = 2; a == b", ValueType::kBoolean, true},
      {"local a = 1, b = 2; a != b", ValueType::kBoolean, true},
      {"local a = 1, b = 2; a < b", ValueType::kBoolean, true},
      {"local a = 1, b = 2; a >= b", ValueType::kBoolean, true},
      {"local a = 1, b = 2; a && b", ValueType::kBoolean, true},
      {"local a = 1, b = 2; a || b", ValueType::kAny, false},
      {"local a = 1, b = 2; a + b", ValueType::kAny, false},
      {"local a = 1, b = 2; a * b", ValueType::kAny, false},
      // `%` is modulo as well as formatting: its type is not known.
      {"local a = 1, b = 2; a % b", ValueType::kAny, false},
      {"local a = 1, b = 2; std.mod(a, b)", ValueType::kAny, false},
      {"local a = 'x', b = {}; a in b", ValueType::kAny, false},
      {"[x for x in [1]]", ValueType::kArray, true},
      {"{[k]: 1 for k in ['a']}", ValueType::kObject, true},
      {"std.flatMap(function(x) [x], [1])", ValueType::kAny, false},
      {"true", ValueType::kBoolean, false},
      {"1", ValueType::kNumber, false},
      {"'s'", ValueType::kString, false},
      {"[]", ValueType::kArray, false},
      {"{}", ValueType::kObject, false},
      {"function() 1", ValueType::kFunction, false},
      {"local a = 1; -a", ValueType::kAny, false},
      {"local a = 1; a", ValueType::kAny, false},
      {"if true then 1", ValueType::kAny, false},
      {"error 'x'", ValueType::kAny, false},
  };
  for (const SimpleCase& c : cases) {
    auto tree = MustParse(c.text);
    // The body below the locals is what gets typed. For `local a = 1, b = 2; a == b` that is the
    // comparison, whereas the root would be the local node.
    auto [vars, node] = UnwindLocals(tree.Root());
    EXPECT_EQ(simpleToValueType(node), std::make_pair(c.type, c.certain)) << c.text;
  }
  EXPECT_EQ(simpleToValueType(nullptr), std::make_pair(ValueType::kAny, false));
}

TEST(SimpleType, Tables) {
  EXPECT_EQ(KnownCallType("$std", "flatMap"), ValueType::kArray);
  EXPECT_EQ(KnownCallType("$std", "$objectFlatMerge"), ValueType::kObject);
  EXPECT_EQ(KnownCallType("$std", "mod"), std::nullopt);
  // The table is keyed by `$std`, the name used in calls the front end generates. A call written
  // with `std` misses, which fits the `std.flatMap` row above staying at kAny.
  EXPECT_EQ(KnownCallType("std", "flatMap"), std::nullopt);
  int listed = 0;
  // The scan relies on kOr being the last operator; one declared after it would not be visited.
  for (int op = 0; op <= static_cast<int>(syntax::BinaryOp::kOr); ++op) {
    if (auto t = OperatorResultType(static_cast<syntax::BinaryOp>(op))) {
      ++listed;
      EXPECT_EQ(*t, ValueType::kBoolean);
    }
  }
  // Each hit is already checked to be boolean, so the count is what notices an operator added to
  // or dropped from the table.
  EXPECT_EQ(listed, 8);
  EXPECT_EQ(OperatorResultType(syntax::BinaryOp::kIn), ValueType::kBoolean);
  EXPECT_EQ(OperatorResultType(syntax::BinaryOp::kPercent), std::nullopt);
}

}  // namespace
}  // namespace quorvex::analysis
