// Comment lines of values, functions and parameters, and type annotations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../common/tree_resolver.hpp"
#include "analysis/comments.hpp"
#include "analysis/inference.hpp"
#include "fixture.hpp"

namespace quorvex::analysis {
namespace {

using testing::MustParse;

// Copies the lines into owned strings, so one comparison checks the whole list, order and repeats
// included.
std::vector<std::string> Lines(const CommentLines& c) { return {c.begin(), c.end()}; }

// The types of the parameters of the function that `text` is.
std::vector<ValueType> ParamTypes(const std::string& text) {
  auto tree = MustParse(text);
  Value v = functionToValue(*tree.Root()->As<syntax::Function>());
  std::vector<ValueType> out;
  for (const Param& p : v.Function->Params) out.push_back(p.Type);
  return out;
}

TEST(Annotations, TypeParameters) {
  using T = ValueType;
  struct Case {
    std::string text;
    std::vector<ValueType> types;
  } cases[] = {
      {"function(a /*: number */, b /*: string */) a", {T::kNumber, T::kString}},
      {"function(x /*:number*/) x", {T::kNumber}},
      {"function(x /*: Number */) x", {T::kAny}},
      {"function(x /* : number */) x", {T::kAny}},
      {"function(x /*: number\n */) x", {T::kAny}},
      {"function(x /*: any */ /*: number */) x", {T::kAny}},
      {"function(x /*: int */ /*: number */) x", {T::kNumber}},
      {"function(x // number\n) x", {T::kAny}},
      {"function(/*: boolean */ x) x", {T::kBoolean}},
      {"function(x /*: object */ = {}) x", {T::kObject}},
      {"function(x = /*: array */ []) x", {T::kArray}},
      {"function(x = 1 /*: null */, y) x", {T::kNull, T::kAny}},
      {"function(x, y = 1 /*: function */) x", {T::kAny, T::kFunction}},
      {"function(x /*:*/) x", {T::kAny}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParamTypes(c.text), c.types) << c.text;
}

TEST(Annotations, CommentsToTypeOverLines) {
  // The first two lines name no type, so the third decides with string and the number after it has
  // no effect.
  std::vector<std::string_view> lines = {"// string", "/*: */", "/*:string*/", "/*: number */"};
  EXPECT_EQ(commentsToType(lines), ValueType::kString);
  EXPECT_EQ(commentsToType({}), ValueType::kAny);
  std::vector<std::string_view> shortLines = {"/*:", "*/", "/*:*/"};
  EXPECT_EQ(commentsToType(shortLines), ValueType::kAny);
}

TEST(Comments, OfAFunctionAndItsParameters) {
  auto tree = MustParse(
      "// doc\n"
      "function /* before ( */ (\n"
      "  // a\n"
      "  a /* after a */ = /* before 1 */ 1 /* before , */,\n"
      "  b /*: string */\n"
      ") a");
  Value v = functionToValue(*tree.Root()->As<syntax::Function>());
  // The annotation before ")" is a line of the function and the type of `b`.
  EXPECT_EQ(Lines(v.Comment), (std::vector<std::string>{"// doc", "/* before ( */", "/*: string */"}));
  EXPECT_TRUE(v.Function->Comment.empty());
  // Stops the test on a wrong count, since the checks below index both parameters.
  ASSERT_EQ(v.Function->Params.size(), 2u);
  // The default value's comment comes first, though written third; the others keep their source
  // order.
  EXPECT_EQ(Lines(v.Function->Params[0].Comment),
            (std::vector<std::string>{"/* before 1 */", "// a", "/* after a */", "/* before , */"}));
  EXPECT_EQ(Lines(v.Function->Params[1].Comment), (std::vector<std::string>{"/*: string */"}));
  EXPECT_EQ(v.Function->Params[1].Type, ValueType::kString);
}

TEST(Comments, OfAnObjectAppearOnce) {
  auto tree = MustParse("// doc\n{ a: 1 }");
  ::quorvex::testutil::TreeResolver r(tree);
  Value v = NodeToValue(tree.Root(), r);
  // The exact list would fail if the leading comment were collected twice.
  EXPECT_EQ(Lines(v.Comment), (std::vector<std::string>{"// doc"}));
}

TEST(Comments, OfAnArrayIncludeTheClosingBracket) {
  auto tree = MustParse("/* a */ [1 /* last */]");
  ::quorvex::testutil::TreeResolver r(tree);
  EXPECT_EQ(Lines(NodeToValue(tree.Root(), r).Comment), (std::vector<std::string>{"/* a */", "/* last */"}));
}

TEST(Comments, MultiLineBlockCommentsKeepTheirLines) {
  auto tree = MustParse("/**\n * Two\n * lines.\n */\nnull");
  // One comment over four lines gives four entries, with the blank before each later star kept.
  EXPECT_EQ(Lines(foddersToComment(tree.Root())), (std::vector<std::string>{"/**", " * Two", " * lines.", " */"}));
  EXPECT_TRUE(foddersToComment(nullptr).empty());
}

}  // namespace
}  // namespace quorvex::analysis
