// The Resolver of one document, as the server and the lint command use it:
// its newest usable tree, imported trees fetched through an evaluation
// machine (parsed once per machine), the scope stacks NodeAt found, and per
// tree a scope index so that variable lookups in a large file do not walk
// the tree from the root each time.
//
// Threads: a resolver lives for one request, one diagnostics run or one
// linted file and is used by that task only. Imports go through the machine's ImportAST, which
// never waits for a running evaluation.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "analysis/inference_cache.hpp"
#include "analysis/resolver.hpp"
#include "analysis/scope_index.hpp"
#include "evaluation/vm_cache.hpp"
#include "syntax/parse.hpp"

namespace quorvex::server {

class valueResolver : public analysis::Resolver {
 public:
  using GetVM = std::function<std::shared_ptr<evaluation::vmCache>()>;

  // A resolver for the document `rootURI` without a tree yet (the pipeline
  // sets it with SetRoot); `getvm` may be empty, and then nothing imports.
  valueResolver(std::string rootURI, GetVM getvm);

  // Makes `tree` the document's tree (rootAST) and registers it.
  void SetRoot(syntax::Tree tree);
  const syntax::Node* Root() const { return rootAST.Root(); }
  const syntax::Tree& RootTree() const { return rootAST; }
  // The text of the tree handed out whose file, as a file URI, is `uri` (the
  // document's own tree first), or null: answers point into these texts.
  const std::string* SourceOf(std::string_view uri) const;

  const syntax::Node* Import(std::string_view importingFile, std::string_view path) override;
  // The found-at paths of every file this resolver imported, parsed or not:
  // what its answers depend on besides the document itself.
  const std::set<std::string>& ImportedFiles() const { return imported; }
  analysis::NodeAtResult NodeAt(syntax::Location loc) override;
  analysis::VarMap Vars(const syntax::Node* node) override;
  std::optional<analysis::Var> Lookup(const syntax::Var& var) override;
  analysis::ScopeStack StackAt(const syntax::Node* node) override;
  analysis::InferenceCache* Cache() override { return &cache; }

 private:
  // One tree handed out, with its scope index.
  struct KnownTree {
    syntax::Tree tree;  // keeps the nodes alive for the resolver's life
    std::unique_ptr<analysis::ScopeIndex> index;
  };
  void registerTree(const syntax::Tree& tree);
  // The registered tree a node belongs to, or null after logging the broken
  // invariant (a node of a tree this resolver never handed out).
  KnownTree* rootOf(const syntax::Node* node);
  // The stack at `node`: the one NodeAt stored for it, else a fresh one.
  analysis::ScopeStack stackAt(KnownTree& root, const syntax::Node* node);

  std::string rootURI;
  syntax::Tree rootAST;
  std::unordered_map<const syntax::Node*, analysis::ScopeStack> stackCache;
  // Keyed by the tree's source, so two trees of one file name (a document
  // that imports itself) are never confused. A tree parsed again by its
  // changed field is found under the source of the nodes it shares too.
  std::unordered_map<const syntax::SourceFile*, std::shared_ptr<KnownTree>> roots;
  GetVM getvm;
  std::shared_ptr<evaluation::vmCache> vm;
  analysis::InferenceCache cache;
  std::set<std::string> imported;
};

}  // namespace quorvex::server
