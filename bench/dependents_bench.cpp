// A keystroke in a library that other open documents import: the time from
// the change notification until the library's own list is published, with
// 0, 1 and 10 open dependents being re-checked meanwhile. The keystrokes come
// one after another without waiting for the rechecks, as a user types; the
// ratio to the run without dependents is the figure.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "generated_document.hpp"
#include "protocol/transport.hpp"
#include "support/uri.hpp"
#include "typing_session.hpp"

namespace quorvex::bench {
namespace {

// A transport that only notes which version of each document was published.
class PublishedVersions : public protocol::Transport {
 public:
  support::Status Notify(std::string_view method, const nlohmann::json& params) override {
    if (method == "textDocument/publishDiagnostics" && params.contains("version")) {
      std::lock_guard lock(mu_);
      latest_[params["uri"].get<std::string>()] = params["version"].get<int>();
      cv_.notify_all();
    }
    return {};
  }
  support::Status Call(const protocol::ID&, std::string_view, const nlohmann::json&) override { return {}; }
  support::Status Reply(const protocol::ID&, const support::Result<nlohmann::json>&) override { return {}; }
  support::Status Loop(protocol::MessageHandler&) override { return {}; }
  void Close() override {}

  void WaitFor(const std::string& uri, int version) {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] {
      auto it = latest_.find(uri);
      return it != latest_.end() && it->second >= version;
    });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, int> latest_;
};

void BM_LibraryKeystrokeWithDependents(benchmark::State& state) {
  const int dependents = static_cast<int>(state.range(0));
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "quorvex-dependents-bench";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  // A 256 KB library of services; each dependent reads a few of them.
  const std::string library = GenerateDocument(256 << 10);
  std::ofstream(root / "lib.libsonnet") << library;

  PublishedVersions transport;
  auto server = std::make_unique<server::Server>(std::shared_ptr<overlay::Overlay>(overlay::NewOverlay()),
                                                 protocol::Context(), protocol::Notifier(&transport));
  protocol::InitializeParams init;
  init.rootUri = support::PathToURI(root.string());
  (void)server->Initialize(protocol::Context(), init);
  for (int i = 0; i < dependents; ++i) {
    const std::string name = "dep" + std::to_string(i) + ".jsonnet";
    const std::string text = "local lib = import 'lib.libsonnet';\n{ a: lib.service_" + std::to_string(i) +
                             ", b: lib.service_1.name, c: std.length(std.objectFieldsAll(lib)) }\n";
    std::ofstream(root / name) << text;
    Open(*server, support::PathToURI((root / name).string()), text);
  }
  TypedDocument lib(*server, support::PathToURI((root / "lib.libsonnet").string()), library);

  for (auto _ : state) {
    lib.Type();
    transport.WaitFor(lib.uri, lib.version);
  }
  server->overlay->WaitIdle();
  state.counters["dependents"] = dependents;
  server.reset();
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_LibraryKeystrokeWithDependents)->Arg(0)->Arg(1)->Arg(10)->Iterations(40)->UseRealTime()->Unit(
    benchmark::kMillisecond);

}  // namespace
}  // namespace quorvex::bench

BENCHMARK_MAIN();
