/*
 * Starts and configures the server, runs its background tasks and ends it in an orderly way.
 * Initialize settles the root URI, opens the root directory when that URI is a local path, and
 * publishes an importer built over both. DidChangeConfiguration may come before or after it, so
 * library paths that arrive early wait in pendingJPaths_ until an importer exists. Feature
 * requests that cannot answer at once go through runInBackground, whose count of running tasks the
 * destructor waits on. Shutdown and Exit leave a flag and a cancellation, from which RunServer
 * tells an orderly end from an abrupt one.
 */
#include "server/server.hpp"

#include <cctype>
#include <string_view>
#include <system_error>
#include <thread>

#include "evaluation/overlay_importer.hpp"
#include "overlay/overlay.hpp"
#include "protocol/json_decode.hpp"
#include "support/log.hpp"
#include "support/uri.hpp"

namespace quorvex::server {

using nlohmann::json;
using support::logf;

Server::Server(std::shared_ptr<overlay::Overlay> overlay, Context cancel, Notifier notifier, std::string workerProgram)
    : overlay(std::move(overlay)),
      config(std::make_shared<const Configuration>(defaultConfiguration())),
      vm(workerProgram),
      formatter(workerProgram),
      cancel(std::move(cancel)),
      notifier(notifier) {}

// The task threads are detached and use `this`, so the count is the only way to wait for them. A
// task that never returns blocks destruction.
Server::~Server() {
  std::unique_lock guard(tasksLock_);
  tasksDone_.wait(guard, [this] { return tasksRunning_ == 0; });
}

void Server::runInBackground(std::function<void()> task) {
  {
    // Counted before the thread exists: otherwise the destructor could see 0 while a task is about
    // to start.
    std::lock_guard guard(tasksLock_);
    ++tasksRunning_;
  }
  auto body = [this, task = std::move(task)] {
    try {
      task();
    } catch (const std::exception& e) {
      logf("invariant: background task failed: {}", e.what());
    } catch (...) {
      logf("invariant: background task failed");
    }
    // Notified with the lock still held: the destructor cannot wake, see 0 and destroy tasksDone_
    // before notify_all has returned.
    std::lock_guard guard(tasksLock_);
    --tasksRunning_;
    tasksDone_.notify_all();
  };
  try {
    // Copies `body` instead of moving it, so that the handler below still has a task to run when
    // no thread starts.
    std::thread(body).detach();
  } catch (const std::system_error& e) {
    logf("no thread for a background task ({}): running it on this one", e.what());
    body();
  }
}

// Returns the same counter for every call with one URI, starting at 0. Callers read and raise it
// without the lock, which guards the map alone.
Server::Generation Server::documentGeneration(const std::string& uri) {
  std::lock_guard guard(generationsLock_);
  auto& g = generations_[uri];
  if (!g) g = std::make_shared<std::atomic<std::uint64_t>>(0);
  return g;
}

std::string Server::rootDirectoryFrom(const InitializeParams& params) {
  if (!params.workspaceFolders.empty()) return params.workspaceFolders.front().uri;
  if (!params.rootUri.empty()) return params.rootUri;
  if (!params.rootPath.empty()) return params.rootPath;
  return support::WorkingDirectory();
}

std::string Server::findRootDirectory(const InitializeParams& params) {
  std::string root = rootDirectoryFrom(params);
  for (std::string_view marker : {"/.ijwb", "/.aswb", "/.clwb"}) {
    if (const size_t at = root.find(marker); at != std::string::npos) {
      root.erase(at, marker.size());
      break;
    }
  }
  return root;
}

namespace {

// Whether `s` starts with a URI scheme ("file:", "untitled:", ...).
bool HasScheme(std::string_view s) {
  // The cast matters for bytes above 127: a negative char passed to isalpha or isalnum is
  // undefined behaviour.
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  for (size_t i = 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == ':') return true;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

}  // namespace

json Server::Capabilities() {
  return {
      {"textDocumentSync", {{"openClose", true}, {"change", 2}, {"save", json::object()}}},
      {"completionProvider", {{"triggerCharacters", {".", "/"}}}},
      {"hoverProvider", true},
      {"signatureHelpProvider", {{"triggerCharacters", {"("}}, {"retriggerCharacters", {","}}}},
      {"definitionProvider", true},
      {"documentSymbolProvider", true},
      {"documentFormattingProvider", true},
      {"referencesProvider", true},
      {"documentHighlightProvider", true},
      {"renameProvider", {{"prepareProvider", true}}},
      {"codeActionProvider", {{"codeActionKinds", {kCodeActionQuickFix}}}},
      {"foldingRangeProvider", true},
      {"executeCommandProvider", {{"commands", {kEvaluateCommand}}}},
  };
}

std::shared_ptr<OverlayImporter> Server::makeImporter(const std::string& root, std::shared_ptr<const RootFS> fs,
                                                      std::vector<std::string> paths) const {
  // Without a root directory every read below the root is a missing file.
  RootReader reader = [fs = std::move(fs)](std::string_view name) -> support::Result<std::string> {
    if (!fs) return support::Fail(fmt::format("open {}: no such file or directory", name));
    return fs->ReadFile(name);
  };
  return std::make_shared<OverlayImporter>(*overlay, root, std::move(reader), std::move(paths));
}

Result<InitializeResult> Server::Initialize(const Context&, const InitializeParams& params) {
  // A root given as a plain directory path (rootPath, the working directory)
  // becomes that directory's file URI; a URI of another scheme is kept as it
  // is and leaves the server without a root directory.
  std::string root = findRootDirectory(params);
  const bool plainPath = params.workspaceFolders.empty() && params.rootUri.empty();
  // A workspace folder or rootUri without a scheme, such as "/home/w", is converted too.
  if (plainPath || !HasScheme(root)) root = support::PathToURI(root);
  rootURI = root;
  hoverMarkdown = params.hoverFormat == protocol::kMarkupMarkdown;
  completionMarkdown = params.completionDocumentationFormat == protocol::kMarkupMarkdown;
  completionInsertReplace = params.completionInsertReplace;

  std::shared_ptr<const RootFS> fs;
  if (auto dir = support::URIToPath(rootURI)) fs = std::make_shared<const RootFS>(*dir);
  rootFS = fs;

  if (rootFS) {
    if (auto st = rootFS->Stat("bazel-bin"); st) {
      searchPaths.push_back("bazel-bin");
    } else {
      logf("no bazel-bin dir: {}", st.error().message);
    }
  } else {
    logf("no bazel-bin dir: stat bazel-bin: root {} is not a local directory", rootURI);
  }

  auto imp = makeImporter(rootURI, fs, searchPaths);
  // Paths go in before the importer is stored, so no other thread can load it without them.
  if (pendingJPaths_) {
    imp->SetJPaths(std::move(*pendingJPaths_));
    pendingJPaths_.reset();
  }
  importer.store(std::move(imp));

  (void)notifier.LogMessage(LogMessageParams{kMessageTypeLog, "Quorvex Server Initialized"});

  InitializeResult result;
  result.capabilities = Capabilities();
  return result;
}

Status Server::Initialized(const Context&, const InitializedParams&) { return {}; }

Status Server::Shutdown(const Context&) {
  shutdownRequested = true;
  return {};
}

Status Server::Exit(const Context&) {
  cancel.Cancel();
  return {};
}

Status Server::DidChangeConfiguration(const Context&, const DidChangeConfigurationParams& params) {
  // With `replace`, invalid UTF-8 in the settings is logged as replacement characters; the default
  // handler would throw.
  logf("did change config: {}", params.settings.dump(-1, ' ', false, json::error_handler_t::replace));
  auto decoded = DecodeConfiguration(params.settings);
  // Undecodable settings change nothing: the previous configuration stays in force and the
  // notification still succeeds.
  if (!decoded) {
    logf("failed to parse new configuration: {}", decoded.error().message);
    return {};
  }
  auto next = std::make_shared<const Configuration>(std::move(*decoded));
  // Compared before the store below, while `config` still holds the old paths.
  const bool newPaths = next->JPaths != config.load()->JPaths;
  if (auto imp = importer.load()) {
    imp->SetJPaths(next->JPaths);
  } else {
    // No importer before `initialize`: keep the paths for the one it makes.
    pendingJPaths_ = next->JPaths;
  }
  // Imports already answered may be found elsewhere now.
  if (newPaths) vm.Renew();
  config.store(std::move(next));
  // What every open document shows depends on the settings: publish anew.
  recheckAll();
  return {};
}

}  // namespace quorvex::server
