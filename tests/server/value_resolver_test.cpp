// The server's value resolver: the document's tree, nodes at positions,
// variables in scope, and imported trees through the evaluation machine.
#include "server/value_resolver.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "analysis/inference.hpp"
#include "server_fixture.hpp"
#include "syntax/parse.hpp"

namespace quorvex::server {
namespace {

using ::testing::HasSubstr;

class ValueResolverTest : public ServerTest {
 protected:
  void SetUp() override { InitializeWorkspace(); }
};

TEST_F(ValueResolverTest, ResolversOfOpenDocumentsOnly) {
  EXPECT_EQ(server_.NewResolver(Uri("never.jsonnet")), nullptr);
  // A text that does not parse has its tree all the same.
  Open("broken.jsonnet", "{ a: ");
  EXPECT_NE(server_.NewResolver(Uri("broken.jsonnet")), nullptr);
}

TEST_F(ValueResolverTest, NodeAtAndVars) {
  Open("a.jsonnet", "local x = 1;\n{ f(p): x + p }");
  auto r = server_.NewResolver(Uri("a.jsonnet"));
  ASSERT_NE(r, nullptr);

  // Outside every node: nothing, and nothing stored.
  auto none = r->NodeAt({9, 1});
  EXPECT_EQ(none.node, nullptr);
  EXPECT_TRUE(none.stack.empty());

  auto at = r->NodeAt({2, 14});  // the `p` of `x + p`
  ASSERT_NE(at.node, nullptr);
  ASSERT_NE(at.node->As<syntax::Var>(), nullptr);
  EXPECT_EQ(at.node->As<syntax::Var>()->name(), "p");
  const analysis::VarMap vars = r->Vars(at.node);
  EXPECT_EQ(vars.Names(), (std::vector<std::string_view>{"$", "p", "self", "std", "x"}));
  EXPECT_EQ(r->Lookup(*at.node->As<syntax::Var>())->Name, "p");

  // An absent node or one without a range: an empty map, not an error.
  EXPECT_TRUE(r->Vars(nullptr).Names().empty());
}

TEST_F(ValueResolverTest, ImportsGoThroughTheMachineAndAreRegistered) {
  dir_.Write("lib.libsonnet", "local k = 'v';\n{ field: k }");
  Open("a.jsonnet", "local lib = import 'lib.libsonnet';\nlib.field");
  auto r = server_.NewResolver(Uri("a.jsonnet"));
  ASSERT_NE(r, nullptr);

  const syntax::Node* lib = r->Import(Path("a.jsonnet"), "lib.libsonnet");
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(r->Import(Path("a.jsonnet"), "lib.libsonnet"), lib);  // the machine keeps the tree
  EXPECT_EQ(r->Import(Path("a.jsonnet"), "missing.libsonnet"), nullptr);

  // Inference follows the variable into the imported file, whose nodes the
  // resolver can then answer for.
  auto at = r->NodeAt({2, 5});
  const analysis::Value v = analysis::NodeToValue(at.node, *r);
  EXPECT_EQ(v.Type, analysis::ValueType::kString);
  EXPECT_EQ(v.Range.file, Path("lib.libsonnet"));
}

TEST_F(ValueResolverTest, NodesOfTreesNeverHandedOutAreAnInvariantFailure) {
  Open("a.jsonnet", "local y = 2; y");
  auto r = server_.NewResolver(Uri("a.jsonnet"));
  ASSERT_NE(r, nullptr);
  auto other = syntax::ParseValid(Path("other.jsonnet"), "local z = 1; z");
  ASSERT_TRUE(other);
  testing::internal::CaptureStderr();
  const analysis::VarMap vars = r->Vars(other->Root());
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(vars.Names().empty());
  EXPECT_THAT(log, HasSubstr("invariant: resolving var from "));
  EXPECT_THAT(log, HasSubstr(" where no root was imported"));
}

TEST_F(ValueResolverTest, TheFirstImportMakesTheDocumentTheMachinesOne) {
  dir_.Write("lib.libsonnet", "{}");
  Open("a.jsonnet", "import 'lib.libsonnet'");
  Open("b.jsonnet", "import 'lib.libsonnet'");
  auto ra = server_.NewResolver(Uri("a.jsonnet"));
  ASSERT_NE(ra, nullptr);
  ASSERT_NE(ra->Import(Path("a.jsonnet"), "lib.libsonnet"), nullptr);
  EXPECT_EQ(server_.getVM(Uri("a.jsonnet"))->From(), Uri("a.jsonnet"));
  // A request for b replaces the machine; a's resolver keeps the one it has.
  auto machineB = server_.getVM(Uri("b.jsonnet"));
  ASSERT_NE(ra->Import(Path("a.jsonnet"), "lib.libsonnet"), nullptr);
  EXPECT_EQ(server_.getVM(Uri("b.jsonnet")), machineB);
}

}  // namespace
}  // namespace quorvex::server
