#include "evaluation/vm_cache.hpp"

#include <exception>

#include "support/log.hpp"
#include "support/uri.hpp"

namespace quorvex::evaluation {

vmCache::vmCache(std::string fromURI, std::shared_ptr<Importer> serverImporter, std::string workerProgram,
                 std::shared_ptr<TreeCache> shared)
    : from(std::move(fromURI)),
      importer(std::make_shared<cachedImporter>(std::move(serverImporter))),
      sharedTrees(std::move(shared)),
      vm(importer, std::move(workerProgram)) {}

vmCache::vmCache(std::string fromURI, std::shared_ptr<Importer> serverImporter, std::unique_ptr<WorkerProcess> worker,
                 std::shared_ptr<TreeCache> shared)
    : from(std::move(fromURI)),
      importer(std::make_shared<cachedImporter>(std::move(serverImporter))),
      sharedTrees(std::move(shared)),
      vm(importer, std::move(worker)) {}

std::unique_ptr<WorkerProcess> vmCache::TakeWorker() {
  std::lock_guard guard(lock);
  return vm.TakeWorker();
}

vmCache::Evaluated vmCache::EvaluateOnce(const std::string& fileName, const std::string& text,
                                         const WorkerLimits& limits, const WorkerProcess::StopCheck& stop,
                                         const ExternalArgs& args) {
  auto same = [&](const Flight& f) {
    return f.fileName == fileName && f.limits == limits && f.args == args && f.text == text;
  };
  const auto evaluate = [&](JsonnetVM& machine) {
    return Evaluated{machine.Evaluate(fileName, text, limits, stop, args), machine.LastImports()};
  };
  std::shared_ptr<const Flight> running;
  std::shared_ptr<const Flight> mine;
  std::promise<Evaluated> answer;
  {
    std::lock_guard guard(flightLock);
    if (flight && same(*flight)) {
      running = flight;
    } else {
      // Announced with the look above, before the machine is free: a caller
      // for the same evaluation that comes meanwhile joins this one instead
      // of running it again after it.
      mine = std::make_shared<const Flight>(Flight{fileName, text, limits, args, answer.get_future().share()});
      flight = mine;
    }
  }
  if (running) {
    Evaluated joined = running->answer.get();
    const auto* failure = joined.Output ? nullptr : std::get_if<WorkerFailure>(&joined.Output.error());
    if (failure == nullptr || failure->kind != WorkerFailure::Kind::kStopped) return joined;
    // Its caller stopped it: this caller's own evaluation.
    return Use(evaluate);
  }
  // Whatever happens, the announcement ends with this call; a joiner of an
  // evaluation that threw gets its exception.
  const auto land = [this, &mine] {
    std::lock_guard guard(flightLock);
    if (flight == mine) flight.reset();
  };
  try {
    Evaluated out = Use(evaluate);
    answer.set_value(out);
    land();
    return out;
  } catch (...) {
    answer.set_exception(std::current_exception());
    land();
    throw;
  }
}

std::expected<std::string, EvaluationError> vmCache::Evaluate(const syntax::Tree& tree, const WorkerLimits& limits,
                                                              const WorkerProcess::StopCheck& stop,
                                                              const ExternalArgs& args) {
  return EvaluateOnce(tree.FileName(), tree.Source(), limits, stop, args).Output;
}

ImportedAST vmCache::ImportAST(std::string_view importingFile, std::string_view importPath) {
  std::uint64_t before = 0;
  {
    std::lock_guard guard(treesLock);
    before = forgets;
  }
  auto got = importer->Import(importingFile, importPath);
  if (!got) return {};
  {
    std::lock_guard guard(treesLock);
    if (auto it = trees.find(got->FoundAt); it != trees.end()) {
      return ImportedAST{it->second, support::PathToURI(got->FoundAt), got->FoundAt};
    }
  }
  std::optional<syntax::Tree> parsed;
  if (sharedTrees) {
    parsed = sharedTrees->Parse(got->FoundAt, got->Contents);
    // A tree parsed before from an equal text keeps its own copy: keep that one.
    if (parsed && parsed->File()->text != got->Contents) importer->Share(got->FoundAt, got->Contents, parsed->File()->text);
  } else if (syntax::Tree t = syntax::Parse(got->FoundAt, got->Contents)) {
    parsed = std::move(t);
  }
  {
    std::lock_guard guard(treesLock);
    // Contents read before a Forget of this file may be old: answer with
    // them this once, keep nothing.
    if (forgets == before) {
      auto [it, inserted] = trees.emplace(got->FoundAt, parsed);
      // Another import of the same file got there first: its tree is the
      // machine's tree, and this call did not make it.
      if (!inserted) return ImportedAST{it->second, support::PathToURI(got->FoundAt), got->FoundAt};
    }
  }
  if (!parsed) return ImportedAST{std::nullopt, {}, got->FoundAt};
  return ImportedAST{std::move(parsed), support::PathToURI(got->FoundAt), got->FoundAt};
}

void vmCache::Forget(const std::string& path) {
  importer->Forget(path);
  std::lock_guard guard(treesLock);
  trees.erase(path);
  ++forgets;
}

VmHolder::VmHolder(std::string program, std::shared_ptr<TreeCache> shared)
    : workerProgram(std::move(program)), sharedTrees(std::move(shared)) {}

std::shared_ptr<vmCache> VmHolder::Get(const std::string& uri, const std::shared_ptr<Importer>& importer) {
  std::lock_guard guard(vmlock);
  if (vm && vm->From() == uri && !renew) return vm;
  renew = false;
  support::tracef("flusing jsonnet vm cache (changed file to {})", uri);
  if (importer) importer->MachineStarted();
  // Only this holder has the replaced machine (references are handed out
  // under vmlock alone), so nothing can be using its worker.
  if (vm && vm.use_count() == 1) {
    vm = std::make_shared<vmCache>(uri, importer, vm->TakeWorker(), sharedTrees);
  } else {
    vm = std::make_shared<vmCache>(uri, importer, workerProgram, sharedTrees);
  }
  std::erase_if(machines, [](const std::weak_ptr<vmCache>& m) { return m.expired(); });
  machines.push_back(vm);
  return vm;
}

void VmHolder::Renew() {
  std::lock_guard guard(vmlock);
  renew = true;
}

void VmHolder::Forget(const std::string& path) {
  std::vector<std::shared_ptr<vmCache>> alive;
  {
    std::lock_guard guard(vmlock);
    for (const auto& m : machines) {
      if (auto machine = m.lock()) alive.push_back(std::move(machine));
    }
  }
  // Outside vmlock: a machine's Forget takes its importer's lock, which an
  // import holds while it reads the overlay.
  for (const auto& machine : alive) machine->Forget(path);
}

}  // namespace quorvex::evaluation
