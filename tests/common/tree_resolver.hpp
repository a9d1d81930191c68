// A Resolver over parsed texts for tests, benchmarks and conformance runs:
// the document's tree, imported files read through a callback and parsed
// with the front end (once per found name), variables looked up through a
// ScopeIndex per tree, and an optional InferenceCache. Used by one thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "analysis/inference_cache.hpp"
#include "analysis/resolver.hpp"
#include "analysis/scope_index.hpp"
#include "analysis/scope_stack.hpp"
#include "analysis/var_map.hpp"
#include "support/log.hpp"
#include "syntax/fmt_node.hpp"
#include "syntax/parse.hpp"

namespace quorvex::testutil {

struct ImportedText {
  std::string file;  // the found-at name, used as the tree's file name
  std::string text;
};

// Nodes it returns point into trees that it owns and keeps until it is destroyed. Variable and
// stack queries pick the index by the node's file name, so they work for the document and for
// files that Import has already returned.
class TreeResolver : public analysis::Resolver {
 public:
  // Reads the file that `path` names from the file `importingFile`.
  using Reader = std::function<std::optional<ImportedText>(std::string_view importingFile, std::string_view path)>;

  explicit TreeResolver(syntax::Tree document, Reader reader = {}, bool withCache = true)
      : document_(std::move(document)), reader_(std::move(reader)), withCache_(withCache) {
    // Registers the member, since the parameter has been moved from.
    Register(document_);
  }

  const syntax::Node* Import(std::string_view importingFile, std::string_view path) override {
    ++imports;
    if (!reader_) return nullptr;
    // The reader runs on each call that gets here; only parsing is saved, keyed by the name the
    // file was found under. A text that fails to parse is not remembered and is tried again next
    // time.
    std::optional<ImportedText> found = reader_(importingFile, path);
    if (!found) return nullptr;
    auto it = parsed_.find(found->file);
    if (it == parsed_.end()) {
      auto tree = syntax::ParseValid(found->file, std::move(found->text));
      if (!tree) return nullptr;
      it = parsed_.emplace(found->file, std::move(*tree)).first;
    }
    Register(it->second);
    return it->second.Root();
  }

  analysis::NodeAtResult NodeAt(syntax::Location loc) override {
    analysis::ScopeStack stack = analysis::StackAtLoc(document_.Root(), loc);
    if (stack.empty()) return {};
    // Read before the stack is moved into the result.
    const syntax::Node* node = stack.back();
    return {node, std::move(stack)};
  }

  analysis::VarMap Vars(const syntax::Node* node) override {
    ++varsCalls;
    // This empty map lacks even `std`, unlike StackVars of an empty stack.
    if (node == nullptr || !node->HasRange()) return {};
    analysis::ScopeIndex* index = IndexOf(node);
    if (index == nullptr) return {};
    return analysis::StackVars(index->StackAtNode(node));
  }

  std::optional<analysis::Var> Lookup(const syntax::Var& var) override {
    if (!fastLookup) return Resolver::Lookup(var);
    // Counted here as well, because this path does not go through Vars.
    ++varsCalls;
    if (!var.HasRange()) return std::nullopt;
    analysis::ScopeIndex* index = IndexOf(&var);
    if (index == nullptr) return std::nullopt;
    return analysis::LookupVar(index->StackAtNode(&var), var.name());
  }

  analysis::ScopeStack StackAt(const syntax::Node* node) override {
    if (node == nullptr || !node->HasRange()) return {};
    analysis::ScopeIndex* index = IndexOf(node);
    return index != nullptr ? index->StackAtNode(node) : analysis::ScopeStack{};
  }

  analysis::InferenceCache* Cache() override { return withCache_ ? &cache_ : nullptr; }

  const syntax::Tree& Document() const { return document_; }

  int imports = 0;
  int varsCalls = 0;
  bool fastLookup = true;  // Lookup through LookupVar rather than Vars

 private:
  analysis::ScopeIndex* IndexOf(const syntax::Node* node) {
    const std::string& file = node->File() != nullptr ? node->File()->file : std::string();
    auto it = roots_.find(file);
    if (it == roots_.end()) {
      // Logged rather than fatal: the callers turn null into an empty map, no variable or an empty
      // stack.
      support::logf("invariant: resolving var from {} where no root was imported", syntax::FmtNode(node));
      return nullptr;
    }
    return it->second.get();
  }

  void Register(const syntax::Tree& tree) {
    auto& slot = roots_[tree.FileName()];
    // A repeated import keeps its index, as the root is the same. A different tree under a name
    // already taken replaces the index, so a pointer from IndexOf must not be held across Import.
    if (slot == nullptr || slot->Root() != tree.Root()) slot = std::make_unique<analysis::ScopeIndex>(tree.Root());
  }

  // Members are destroyed in reverse order, so the indexes, built over the roots of these trees,
  // go before the trees do.
  syntax::Tree document_;
  Reader reader_;
  bool withCache_;
  std::map<std::string, syntax::Tree, std::less<>> parsed_;
  std::map<std::string, std::unique_ptr<analysis::ScopeIndex>, std::less<>> roots_;
  analysis::InferenceCache cache_;
};

}  // namespace quorvex::testutil
