#include "evaluation/vm_cache.hpp"

#include "support/log.hpp"
#include "support/uri.hpp"

namespace quorvex::evaluation {

vmCache::vmCache(std::string fromURI, std::shared_ptr<Importer> serverImporter)
    : from(std::move(fromURI)),
      importer(std::make_shared<cachedImporter>(std::move(serverImporter))),
      vm(importer) {}

std::expected<std::string, EvaluationError> vmCache::Evaluate(const syntax::Tree& tree) {
  return Use([&](JsonnetVM& machine) { return machine.Evaluate(tree.FileName(), tree.Source()); });
}

ImportedAST vmCache::ImportAST(std::string_view importingFile, std::string_view importPath) {
  std::lock_guard guard(lock);
  auto got = importer->Import(importingFile, importPath);
  if (!got) return {};
  if (auto it = trees.find(got->FoundAt); it != trees.end()) {
    return ImportedAST{it->second, support::PathToURI(got->FoundAt)};
  }
  auto parsed = syntax::Parse(got->FoundAt, *got->Contents);
  if (!parsed) {
    trees.emplace(got->FoundAt, std::nullopt);
    return {};
  }
  trees.emplace(got->FoundAt, *parsed);
  return ImportedAST{std::move(*parsed), support::PathToURI(got->FoundAt)};
}

std::shared_ptr<vmCache> VmHolder::Get(const std::string& uri, const std::shared_ptr<Importer>& importer) {
  std::lock_guard guard(vmlock);
  if (vm && vm->From() == uri) return vm;
  support::tracef("flusing jsonnet vm cache (changed file to {})", uri);
  vm = std::make_shared<vmCache>(uri, importer);
  return vm;
}

}  // namespace quorvex::evaluation
