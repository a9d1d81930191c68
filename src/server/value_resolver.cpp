/*
 * Answers scope and variable questions about one document and the files it imports. Each tree,
 * whether set by SetRoot or fetched by Import, is registered with a scope index under its source
 * file. Vars, Lookup and StackAt go from a node to its file, then to that index, so a node can be
 * resolved only after its tree was registered.
 */
#include "server/value_resolver.hpp"

#include "analysis/fmt_node.hpp"
#include "analysis/var_map.hpp"
#include "support/log.hpp"
#include "support/uri.hpp"

namespace quorvex::server {

valueResolver::valueResolver(std::string rootURI, GetVM getvm)
    : rootURI(std::move(rootURI)), getvm(std::move(getvm)) {}

void valueResolver::SetRoot(syntax::Tree tree) {
  rootAST = std::move(tree);
  registerTree(rootAST);
}

void valueResolver::registerTree(const syntax::Tree& tree) {
  if (!tree) return;
  std::shared_ptr<KnownTree>& slot = roots[tree.File()];
  // The same root again keeps its index; a different root under the same source replaces the
  // entry.
  if (slot && slot->tree.Root() == tree.Root()) return;
  slot = std::make_shared<KnownTree>(KnownTree{tree, std::make_unique<analysis::ScopeIndex>(tree.Root())});
  // `slot` stays valid here even if this insertion rehashes the map, since unordered_map never
  // moves its elements.
  if (const syntax::SourceFile* base = tree.BaseFile()) roots[base] = slot;
}

valueResolver::KnownTree* valueResolver::rootOf(const syntax::Node* node) {
  auto it = roots.find(node->File());
  if (it == roots.end()) {
    support::logf("invariant: resolving var from {} where no root was imported", analysis::FmtNode(node));
    return nullptr;
  }
  return it->second.get();
}

analysis::ScopeStack valueResolver::stackAt(KnownTree& root, const syntax::Node* node) {
  // Reuses the stack NodeAt found for this very node, sparing another search of the index.
  if (auto it = stackCache.find(node); it != stackCache.end() && !it->second.empty()) return it->second;
  return root.index->StackAtNode(node);
}

const std::string* valueResolver::SourceOf(std::string_view uri) const {
  if (rootAST && support::PathToURI(rootAST.FileName()) == uri) return &rootAST.Source();
  for (const auto& [file, known] : roots) {
    if (known->tree && support::PathToURI(known->tree.FileName()) == uri) return &known->tree.Source();
  }
  return nullptr;
}

const syntax::Node* valueResolver::Import(std::string_view importingFile, std::string_view path) {
  // The machine is fetched at the first import and then kept, so a resolver that imports nothing
  // never asks for one.
  if (!vm) {
    if (!getvm) return nullptr;
    // Makes this document the machine cache's current one.
    vm = getvm();
    if (!vm) return nullptr;
  }
  evaluation::ImportedAST got = vm->ImportAST(importingFile, path);
  // Recorded before the tree is checked, so a file that was found but gave no tree still counts as
  // a dependency.
  if (!got.FoundAt.empty()) imported.insert(got.FoundAt);
  if (!got.Tree) return nullptr;
  // Registering keeps the tree alive behind the raw pointer returned and lets later lookups
  // resolve its nodes.
  registerTree(*got.Tree);
  return got.Tree->Root();
}

analysis::NodeAtResult valueResolver::NodeAt(syntax::Location loc) {
  if (!rootAST) return {};
  KnownTree* root = rootOf(rootAST.Root());
  analysis::ScopeStack stack = root != nullptr ? root->index->StackAtLoc(loc) : analysis::ScopeStack{};
  if (stack.empty()) return {};
  // The last entry of the stack is the node reported for the location.
  const syntax::Node* node = stack.back();
  stackCache[node] = stack;
  return {node, std::move(stack)};
}

analysis::VarMap valueResolver::Vars(const syntax::Node* node) {
  if (node == nullptr || !node->HasRange()) return {};
  KnownTree* root = rootOf(node);
  if (root == nullptr) return {};
  return analysis::StackVars(stackAt(*root, node));
}

std::optional<analysis::Var> valueResolver::Lookup(const syntax::Var& var) {
  if (!var.HasRange()) return std::nullopt;
  KnownTree* root = rootOf(&var);
  if (root == nullptr) return std::nullopt;
  return analysis::LookupVar(stackAt(*root, &var), var.name());
}

analysis::ScopeStack valueResolver::StackAt(const syntax::Node* node) {
  if (node == nullptr || !node->HasRange()) return {};
  KnownTree* root = rootOf(node);
  if (root == nullptr) return {};
  return stackAt(*root, node);
}

}  // namespace quorvex::server
