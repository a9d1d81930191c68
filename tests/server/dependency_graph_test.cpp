/*
 * Checks which documents depend on a file, directly or through other documents. Record stores the
 * paths a document read under its URI, and DependentsOf takes a path and answers with URIs, so the
 * graph has to match the two forms. Later steps change the same graph, so their order matters.
 */
#include "server/dependency_graph.hpp"

#include <algorithm>

#include <gtest/gtest.h>

namespace quorvex::server {
namespace {

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(DependencyGraphTest, DependentsDirectAndThroughOtherDocumentsWithCycles) {
  DependencyGraph g;
  g.Record("file:///ws/main.jsonnet", {"/ws/mid.libsonnet", "/ws/lib.libsonnet"});
  g.Record("file:///ws/mid.libsonnet", {"/ws/lib.libsonnet"});
  g.Record("file:///ws/top.jsonnet", {"/ws/main.jsonnet"});
  g.Record("file:///ws/other.jsonnet", {"/ws/x.libsonnet"});
  // A cycle between two documents.
  g.Record("file:///ws/a.libsonnet", {"/ws/b.libsonnet"});
  g.Record("file:///ws/b.libsonnet", {"/ws/a.libsonnet"});

  EXPECT_EQ(Sorted(g.DependentsOf("/ws/lib.libsonnet")),
            (std::vector<std::string>{"file:///ws/main.jsonnet", "file:///ws/mid.libsonnet", "file:///ws/top.jsonnet"}));
  // The cycle leads back to a.libsonnet, yet it is not listed as its own dependent.
  EXPECT_EQ(g.DependentsOf("/ws/a.libsonnet"), std::vector<std::string>{"file:///ws/b.libsonnet"});
  EXPECT_TRUE(g.DependentsOf("/ws/top.jsonnet").empty());

  // A new run replaces what a document read; a closed one reads nothing.
  g.Record("file:///ws/main.jsonnet", {});
  // top.jsonnet drops out too: it still reads main.jsonnet, which no longer leads to
  // lib.libsonnet.
  EXPECT_EQ(g.DependentsOf("/ws/lib.libsonnet"), std::vector<std::string>{"file:///ws/mid.libsonnet"});
  g.Forget("file:///ws/mid.libsonnet");
  EXPECT_TRUE(g.DependentsOf("/ws/lib.libsonnet").empty());
}

}  // namespace
}  // namespace quorvex::server
