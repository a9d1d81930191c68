// The standard-library catalogue as values: every table entry becomes a
// signature, and StdLibValue has one sorted field per catalogue entry and per
// field of the linked library's `std`. Written to hold for any size of table.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "../common/tree_resolver.hpp"
#include "analysis/inference.hpp"
#include "analysis/init_tables.hpp"
#include "analysis/stdlib.hpp"
#include "analysis/stdlib_table.hpp"
#include "fixture.hpp"

namespace quorvex::analysis {
namespace {

TEST(StdLibFunctions, HoldEveryTableEntry) {
  InitTables();
  std::set<std::string_view> names;
  for (const StdFunctionEntry& e : StdLibTable()) {
    // The set also counts the distinct names, which the size comparison after the loop needs.
    if (!names.insert(e.name).second) continue;  // a repeated name keeps its first entry
    auto fn = StdLibFunction(e.name);
    ASSERT_NE(fn, nullptr) << e.name;
    // The catalogue gives a result type but no expression, so Return stays null and only
    // ReturnType is filled.
    EXPECT_EQ(fn->Return, nullptr);
    // The expected type goes through the same conversion as the table text, so this checks that
    // the type is carried over, not what each type name converts to.
    EXPECT_EQ(fn->ReturnType, NewValueType(e.result).first) << e.name;
    if (e.doc.empty()) {
      EXPECT_TRUE(fn->Comment.empty()) << e.name;
    } else {
      // The whole text is a single comment element, even where it spans several lines.
      EXPECT_EQ(fn->Comment, (CommentLines{e.doc})) << e.name;
    }
    ASSERT_EQ(fn->Params.size(), e.params.size()) << e.name;
    for (std::size_t i = 0; i < e.params.size(); ++i) {
      const Param& p = fn->Params[i];
      EXPECT_EQ(p.Name, e.params[i].name) << e.name;
      EXPECT_EQ(p.Type, NewValueType(e.params[i].type).first) << e.name << " " << p.Name;
      EXPECT_FALSE(p.Range.IsSet());
      // Only the presence of a default is compared here; NotableEntries looks at the kind and
      // value of some of them.
      EXPECT_EQ(p.Default != nullptr, e.params[i].defaultKind != StdDefault::kNone) << e.name << " " << p.Name;
      if (p.Default != nullptr) {
        // Default nodes are not parsed from a document, so they carry no source range.
        EXPECT_FALSE(p.Default->HasRange());
      }
    }
  }
  // Equal sizes rule out functions that have no table entry, which the loop alone could not
  // detect.
  EXPECT_EQ(StdLibFunctions().size(), names.size());
}

TEST(StdLibFunctions, NotableEntries) {
  auto get = StdLibFunction("get");
  ASSERT_NE(get, nullptr);
  // The printed form shows =null for inc_hidden although its default is the literal true, so the
  // node itself is examined below. No arrow follows because get has no specific result type.
  EXPECT_EQ(String(*get), "(o: object, f: string, default=null, inc_hidden=null)");
  ASSERT_EQ(get->Params.size(), 4u);
  EXPECT_EQ(get->Params[0].Default, nullptr);
  EXPECT_EQ(get->Params[1].Default, nullptr);
  EXPECT_EQ(get->Params[2].Default->kind, syntax::NodeKind::kLiteralNull);
  ASSERT_EQ(get->Params[3].Default->kind, syntax::NodeKind::kLiteralBoolean);
  EXPECT_TRUE(get->Params[3].Default->As<syntax::LiteralBoolean>()->value());
  EXPECT_TRUE(std::string_view(get->Comment.at(0)).starts_with(
      "Returns the object's field if it exists or default value otherwise."));

  auto substr = StdLibFunction("substr");
  ASSERT_NE(substr, nullptr);
  EXPECT_EQ(String(*substr), "(str: string, from: number, len: number) -> string");

  auto foldl = StdLibFunction("foldl");
  ASSERT_NE(foldl, nullptr);
  EXPECT_EQ(foldl->Params.at(0).Comment, (CommentLines{"function(agg, x) -> agg"}));
  for (std::size_t i = 1; i < foldl->Params.size(); ++i) EXPECT_TRUE(foldl->Params[i].Comment.empty());
  if (auto foldr = StdLibFunction("foldr")) {
    EXPECT_TRUE(foldr->Params.at(0).Comment.empty());
  }

  auto abs = StdLibFunction("abs");
  ASSERT_NE(abs, nullptr);
  EXPECT_TRUE(abs->Comment.empty());
  EXPECT_EQ(String(*abs), "(n: number) -> number");

  auto json = StdLibFunction("manifestJsonEx");
  ASSERT_NE(json, nullptr);
  const auto* newline = json->Params.at(2).Default->As<syntax::LiteralString>();
  ASSERT_NE(newline, nullptr);
  // The node holds the actual line feed, not the two-character escape that the catalogue notation
  // shows.
  EXPECT_EQ(newline->value(), "\n");
  EXPECT_EQ(json->Params.at(1).Default, nullptr);  // indent is required

  auto thisFile = StdLibFunction("thisFile");
  ASSERT_NE(thisFile, nullptr);
  // thisFile is a field in Jsonnet but is stored as a function without parameters, so its type
  // appears after the arrow.
  EXPECT_EQ(String(*thisFile), "() -> string");
  EXPECT_TRUE(std::string_view(thisFile->Comment.at(0)).starts_with("Note that this is a field."));
  EXPECT_EQ(StdLibFunction("nosuch"), nullptr);
}

TEST(StdLibValue, OneSortedFieldPerName) {
  InitTables();
  const Value& v = StdLibValue();
  EXPECT_EQ(v.Type, ValueType::kObject);
  EXPECT_EQ(v.Comment, (CommentLines{"The built-in jsonnet standard library"}));
  EXPECT_FALSE(v.Range.IsSet());
  EXPECT_EQ(v.Node, nullptr);
  EXPECT_EQ(v.Function, nullptr);
  EXPECT_FALSE(v.StringValue.has_value());
  ASSERT_TRUE(v.Object.has_value());
  EXPECT_TRUE(v.Object->AllFieldsKnown);

  // The expected names are the union of catalogue and library. The set removes the overlap and
  // sorts by bytes, the same order required of Fields().
  std::set<std::string> want;
  for (const auto& [name, fn] : StdLibFunctions()) want.insert(std::string(name));
  for (std::string_view name : StdLibraryFieldNames()) {
    if (!name.starts_with("__")) want.insert(std::string(name));
  }
  std::vector<std::string> got;
  for (const Field& f : v.Object->Fields()) {
    got.push_back(f.Name);
    // Comparing addresses shows that lookup by name leads to this very element, not to a copy or
    // to another field of the same name.
    EXPECT_EQ(v.Object->Get(f.Name), &f);
    // This holds for thisFile too; the conversion to a plain string shows up only when an
    // expression is inferred, as in the next test.
    EXPECT_EQ(f.Type, ValueType::kFunction) << f.Name;
    EXPECT_FALSE(f.Hidden);
    EXPECT_EQ(f.Node, nullptr);
    EXPECT_FALSE(f.Range.IsSet());
    // The signature can be checked only for names with a catalogue entry. The comment is the name
    // joined to the printed signature, for example "length" and "(x) -> number".
    if (auto fn = StdLibFunction(f.Name)) {
      EXPECT_EQ(f.Comment, (CommentLines{f.Name + String(*fn)})) << f.Name;
    }
  }
  EXPECT_EQ(got, std::vector<std::string>(want.begin(), want.end()));  // ascending byte order, no repeats
  for (const std::string& name : got) EXPECT_FALSE(name.starts_with("__")) << name;

  EXPECT_EQ(v.Object->Get("get")->Comment, (CommentLines{"get(o: object, f: string, default=null, inc_hidden=null)"}));
  EXPECT_EQ(v.Object->Get("length")->Comment, (CommentLines{"length(x) -> number"}));
  EXPECT_TRUE(IsStdLibValue(v));
}

TEST(StdLibValue, ThisFileInfersToAStringWithItsDocumentation) {
  auto tree = testing::MustParse("std.thisFile");
  ::quorvex::testutil::TreeResolver r(tree);
  // Going through the resolver, the access gives the function's result type instead of a function
  // value, and the comment is the documentation instead of the signature line.
  Value v = NodeToValue(tree.Root(), r);
  EXPECT_EQ(v.Type, ValueType::kString);
  EXPECT_EQ(v.Function, nullptr);
  EXPECT_EQ(v.Comment, StdLibFunction("thisFile")->Comment);
}

TEST(InitTables, BuildsOnceAndKeepsTheSameRecords) {
  InitTables();
  // The address and the function pointer are taken before the second InitTables() call. If that
  // call rebuilt the tables, values held from earlier would no longer be the current records.
  const Value* first = &StdLibValue();
  const auto get = StdLibFunction("get");
  InitTables();
  EXPECT_EQ(&StdLibValue(), first);
  EXPECT_EQ(StdLibFunction("get"), get);
}

}  // namespace
}  // namespace quorvex::analysis
