#include "overlay/overlay.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <map>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "support/log.hpp"
#include "support/uri.hpp"

namespace quorvex::overlay {
namespace {

// One queued update of a document.
struct fileUpdate {
  std::string URI;
  bool Close = false;
  bool Recheck = false;  // applies nothing: only runs the callback again
  int64_t Version = 0;
  std::optional<std::string> Replace;  // when set, the whole text is replaced
  std::vector<TextEdit> Edits;         // used when neither Close nor Replace is set
  // Each update keeps its own callbacks: a batch may hold a close and a
  // reopening, and the reopened text must be parsed and published as usual.
  ParseFunc parse;
  UpdateFunc onUpdate;
  uint64_t seq = 0;  // arrival number, for WaitApplied
};

// The state of one document; created on its first update and never removed.
struct overlayFile {
  std::mutex updateLock;  // held by a worker while it applies one batch
  std::mutex entryLock;   // guards current and parsed
  EntryPtr current;
  EntryPtr parsed;
  // Each batch's callback runs after the one of the batch before it has
  // returned, while later batches are applied meanwhile: batches take turns
  // by number (given out under updateLock), the last one called back is
  // kept under turnLock.
  uint64_t batches = 0;
  std::mutex turnLock;
  std::condition_variable turn;
  uint64_t calledBack = 0;
};

std::string describeException(std::exception_ptr ep) {
  try {
    std::rethrow_exception(ep);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace

struct Overlay::State {
  std::mutex updateLock;  // guards updateQueue
  std::unordered_map<std::string, std::vector<fileUpdate>> updateQueue;
  std::mutex fileLock;  // guards files
  std::unordered_map<std::string, std::shared_ptr<overlayFile>> files;

  // Arrival numbers: the last one given out and, per document, the last one
  // queued (under updateLock) and the last one applied (under appliedLock).
  uint64_t lastSeq = 0;
  std::unordered_map<std::string, uint64_t> queuedSeq;
  std::mutex appliedLock;
  std::condition_variable applied;
  std::unordered_map<std::string, uint64_t> appliedSeq;
  // The entries right after the updates some request waits for, by
  // (document, arrival number); guarded by appliedLock.
  struct Wanted {
    int waiters = 0;
    std::optional<Overlay::Snapshot> snapshot;
  };
  std::map<std::pair<std::string, uint64_t>, Wanted> wanted;
  // Per document, the last update applied, before its batch is marked
  // applied; guarded by appliedLock.
  std::unordered_map<std::string, uint64_t> steppedSeq;

  // Workers started and not yet finished, so the owner can wait for them.
  std::mutex idleLock;
  std::condition_variable idle;
  int running = 0;

  std::shared_ptr<overlayFile> findFile(const std::string& uri, bool create) {
    std::lock_guard lock(fileLock);
    auto it = files.find(uri);
    if (it != files.end()) return it->second;
    if (!create) return nullptr;
    auto file = std::make_shared<overlayFile>();
    files.emplace(uri, file);
    return file;
  }

  void workerDone() {
    std::lock_guard lock(idleLock);
    if (--running == 0) idle.notify_all();
  }

  void markApplied(const std::string& uri, uint64_t seq) {
    {
      std::lock_guard lock(appliedLock);
      uint64_t& done = appliedSeq[uri];
      done = std::max(done, seq);
    }
    applied.notify_all();
  }

  void processQueue(const std::string& uri);
  support::Status apply(overlayFile& file, fileUpdate& u);
};

ParseFunc EmptyParseFunc() {
  return [](const std::shared_ptr<const std::string>&, const TextEdit*) { return std::pair<std::any, bool>{std::any{}, true}; };
}

support::Status Overlay::State::apply(overlayFile& file, fileUpdate& u) {
  const ParseFunc& parse = u.parse;
  auto store = [&](EntryPtr entry, bool asParsed) {
    std::lock_guard lock(file.entryLock);
    file.current = entry;
    if (asParsed) file.parsed = std::move(entry);
  };

  if (u.Recheck) return {};

  if (u.Close) {
    std::lock_guard lock(file.entryLock);
    file.current = nullptr;
    file.parsed = nullptr;
    return {};
  }

  if (u.Replace) {
    auto contents = std::make_shared<const std::string>(std::move(*u.Replace));
    auto [data, ok] = parse(contents, nullptr);
    store(std::make_shared<const Entry>(Entry{contents, u.Version, std::move(data)}), ok);
    return {};
  }

  EntryPtr current;
  EntryPtr parsed;
  {
    std::lock_guard lock(file.entryLock);
    current = file.current;
    parsed = file.parsed;
  }
  if (!current) {
    return support::Fail(support::Error::Invariant(
        fmt::format("{}: delta-update for file with no data", support::DocumentName(u.URI))));
  }
  // Versions must grow, not step by one: clients skip numbers when typing fast.
  if (u.Version <= current->Version) {
    return support::Fail(support::Error::Invariant(
        fmt::format("{}: out of order delta-update for file with version current={} new={}",
                    support::DocumentName(u.URI), current->Version, u.Version)));
  }

  if (u.Edits.empty()) {
    // Same text and data under the new version; parsed follows only if it was up to date.
    auto entry = std::make_shared<const Entry>(Entry{current->Contents, u.Version, current->Data});
    store(entry, parsed && parsed->Version == current->Version);
    return {};
  }

  // Each edit applies to the text left by the ones before it.
  std::optional<std::string> text;
  TextEdit last;
  for (size_t i = 0; i < u.Edits.size(); ++i) {
    const std::string_view before = text ? std::string_view(*text) : std::string_view(*current->Contents);
    auto applied = ApplyEdit(before, u.Edits[i], ColumnUnit::kUtf16);
    if (!applied) {
      return support::Fail(applied.error().Wrap(
          fmt::format("delta-update rejected: uri={} ver={}: edit {} of {}: ", u.URI, u.Version, i + 1, u.Edits.size())));
    }
    text = std::move(applied->text);
    last = std::move(applied->edit);
  }
  auto contents = std::make_shared<const std::string>(std::move(*text));
  const TextEdit change = last;  // the callback gets its own copy
  auto [data, ok] = parse(contents, change.wholeText ? nullptr : &change);
  store(std::make_shared<const Entry>(Entry{contents, u.Version, std::move(data)}), ok);
  return {};
}

void Overlay::State::processQueue(const std::string& uri) {
  std::shared_ptr<overlayFile> file;
  try {
    file = findFile(uri, true);
  } catch (...) {
    support::logf("overlay: uri={}: cannot track document: {}", uri, describeException(std::current_exception()));
    return;
  }

  std::unique_lock batchLock(file->updateLock);
  std::vector<fileUpdate> batch;
  {
    std::lock_guard lock(updateLock);
    auto it = updateQueue.find(uri);
    if (it != updateQueue.end()) {
      batch = std::move(it->second);
      updateQueue.erase(it);
    }
  }
  if (batch.empty()) return;  // an earlier worker took our update with its batch

  // Updates apply in the order they arrived, which is the editor's order. A
  // close ends the document's history: nothing queued before it may touch the
  // text of a reopening, which starts again at its own (often lower) version.
  bool skipping = false;  // after a refused update, until the document restarts
  // Keeps the entries as they stand after `u` when a request waits for them.
  auto snapshotAfter = [&](const fileUpdate& u) {
    Overlay::Snapshot now;
    {
      std::lock_guard entries(file->entryLock);
      now = Overlay::Snapshot{file->current, file->parsed};
    }
    bool waitedFor = false;
    {
      std::lock_guard lock(appliedLock);
      steppedSeq[uri] = u.seq;
      if (auto it = wanted.find({uri, u.seq}); it != wanted.end()) {
        it->second.snapshot = std::move(now);
        waitedFor = true;
      }
    }
    // Its waiters answer now, not once the rest of the batch is parsed.
    if (waitedFor) applied.notify_all();
  };
  auto applyOne = [&](fileUpdate& u) {
    if (u.Close || u.Replace) skipping = false;
    if (u.Recheck) return;
    if (skipping) {
      support::logf("overlay: uri={} ver={}: dropped after an earlier refused update", uri, u.Version);
      return;
    }
    support::Status status;
    try {
      status = apply(*file, u);
    } catch (...) {
      status = support::Fail(fmt::format("overlay: uri={} ver={}: update failed: {}", uri, u.Version,
                                         describeException(std::current_exception())));
    }
    if (!status) {
      // The document keeps its last good entries; the edits that follow were
      // written against the text this update would have produced.
      support::logf("{}", status.error().message);
      skipping = true;
    }
  };
  for (auto& u : batch) {
    applyOne(u);
    snapshotAfter(u);
  }
  markApplied(uri, batch.back().seq);
  UpdateResult result;
  {
    std::lock_guard lock(file->entryLock);
    result.Current = file->current;
    result.Parsed = file->parsed;
  }
  // The callback (lint, evaluation) may take long: the next batch is parsed
  // meanwhile, so that a request waiting for its text waits for its parse
  // alone. Callbacks still run one at a time, in the order of the batches.
  const uint64_t mine = ++file->batches;
  batchLock.unlock();
  {
    std::unique_lock lock(file->turnLock);
    file->turn.wait(lock, [&] { return file->calledBack + 1 == mine; });
  }
  try {
    // The newest update's callback speaks for the batch: it belongs to the
    // document as it stood then (the reopened one after a close).
    if (const UpdateFunc& onUpdate = batch.back().onUpdate) onUpdate(result);
  } catch (...) {
    support::logf("overlay: uri={}: update callback failed: {}", uri, describeException(std::current_exception()));
  }
  {
    std::lock_guard lock(file->turnLock);
    file->calledBack = mine;
  }
  file->turn.notify_all();
}

Overlay::Overlay() : state_(std::make_shared<State>()) {}

Overlay::~Overlay() { WaitIdle(); }

std::unique_ptr<Overlay> NewOverlay() { return std::make_unique<Overlay>(); }

void Overlay::Replace(const std::string& uri, int64_t version, std::string text, ParseFunc parse,
                      UpdateFunc onUpdate) {
  update(uri, false, version, std::move(text), {}, std::move(parse), std::move(onUpdate));
}

void Overlay::Update(const std::string& uri, int64_t version, std::vector<TextEdit> edits, ParseFunc parse,
                     UpdateFunc onUpdate) {
  update(uri, false, version, std::nullopt, std::move(edits), std::move(parse), std::move(onUpdate));
}

void Overlay::Close(const std::string& uri, UpdateFunc onUpdate) {
  update(uri, true, 0, std::nullopt, {}, EmptyParseFunc(), std::move(onUpdate));
}

void Overlay::Recheck(const std::string& uri, UpdateFunc onUpdate) {
  update(uri, false, 0, std::nullopt, {}, EmptyParseFunc(), std::move(onUpdate), /*recheck=*/true);
}

std::vector<std::string> Overlay::OpenDocuments() const {
  std::vector<std::pair<std::string, std::shared_ptr<overlayFile>>> files;
  {
    std::lock_guard lock(state_->fileLock);
    files.assign(state_->files.begin(), state_->files.end());
  }
  std::vector<std::string> open;
  for (const auto& [uri, file] : files) {
    std::lock_guard lock(file->entryLock);
    if (file->current) open.push_back(uri);
  }
  std::sort(open.begin(), open.end());
  return open;
}

void Overlay::update(const std::string& uri, bool close, int64_t version, std::optional<std::string> replace,
                     std::vector<TextEdit> edits, ParseFunc parse, UpdateFunc onUpdate, bool recheck) {
  if (!parse) parse = EmptyParseFunc();
  try {
    std::lock_guard lock(state_->updateLock);
    auto& queue = state_->updateQueue[uri];
    if (recheck && !queue.empty()) {
      // A waiting recheck takes the newer callback: the older one may belong
      // to a trigger that has moved on and would publish nothing.
      if (queue.back().Recheck) queue.back().onUpdate = std::move(onUpdate);
      return;
    }
    const uint64_t seq = ++state_->lastSeq;
    fileUpdate u{uri, close, recheck, version, std::move(replace), std::move(edits),
                 std::move(parse), std::move(onUpdate), seq};
    queue.push_back(std::move(u));
    state_->queuedSeq[uri] = seq;
  } catch (const std::exception& e) {
    support::logf("overlay: uri={} ver={}: cannot queue update: {}", uri, version, e.what());
    return;
  }
  {
    std::lock_guard lock(state_->idleLock);
    ++state_->running;
  }

  // The worker owns a reference to the state, so it never touches freed memory.
  auto work = [state = state_, uri]() {
    try {
      state->processQueue(uri);
    } catch (...) {
      support::logf("overlay: uri={}: worker failed: {}", uri, describeException(std::current_exception()));
    }
    state->workerDone();
  };
  try {
    std::thread(work).detach();
  } catch (const std::exception& e) {
    // No thread to be had: do the work here rather than leave the update queued.
    support::logf("overlay: uri={}: cannot start worker: {}", uri, e.what());
    work();
  }
}

EntryPtr Overlay::Current(const std::string& uri) const {
  auto file = state_->findFile(uri, false);
  if (!file) return nullptr;
  std::lock_guard lock(file->entryLock);
  return file->current;
}

EntryPtr Overlay::Parsed(const std::string& uri) const {
  auto file = state_->findFile(uri, false);
  if (!file) return nullptr;
  std::lock_guard lock(file->entryLock);
  return file->parsed;
}

void Overlay::WaitApplied(const std::string& uri) const {
  uint64_t target = 0;
  {
    std::lock_guard lock(state_->updateLock);
    auto it = state_->queuedSeq.find(uri);
    if (it == state_->queuedSeq.end()) return;
    target = it->second;
  }
  std::unique_lock lock(state_->appliedLock);
  state_->applied.wait(lock, [&] {
    auto it = state_->appliedSeq.find(uri);
    return it != state_->appliedSeq.end() && it->second >= target;
  });
}

Overlay::Mark Overlay::MarkQueued(const std::string& uri) const {
  Mark mark;
  mark.uri_ = uri;
  {
    std::lock_guard lock(state_->updateLock);
    if (auto it = state_->queuedSeq.find(uri); it != state_->queuedSeq.end()) mark.seq_ = it->second;
  }
  {
    std::lock_guard lock(state_->appliedLock);
    auto done = state_->steppedSeq.find(uri);
    if (mark.seq_ != 0 && (done == state_->steppedSeq.end() || done->second < mark.seq_)) {
      ++state_->wanted[{uri, mark.seq_}].waiters;
      return mark;
    }
  }
  // The marked update is applied: only this thread queues changes of the
  // text, so the entries now are those it left.
  mark.seq_ = 0;
  mark.ready_ = Snapshot{Current(uri), Parsed(uri)};
  return mark;
}

Overlay::Snapshot Overlay::WaitFor(const Mark& mark) const {
  if (mark.ready_) return *mark.ready_;
  if (mark.seq_ == 0) return Snapshot{};
  const std::pair<std::string, uint64_t> key{mark.uri_, mark.seq_};
  std::unique_lock lock(state_->appliedLock);
  state_->applied.wait(lock, [&] {
    if (auto w = state_->wanted.find(key); w != state_->wanted.end() && w->second.snapshot) return true;
    auto it = state_->appliedSeq.find(mark.uri_);
    return it != state_->appliedSeq.end() && it->second >= mark.seq_;
  });
  auto it = state_->wanted.find(key);
  if (it == state_->wanted.end()) return Snapshot{};
  Snapshot out = it->second.snapshot.value_or(Snapshot{});
  if (--it->second.waiters == 0) state_->wanted.erase(it);
  return out;
}

void Overlay::WaitIdle() const {
  std::unique_lock lock(state_->idleLock);
  state_->idle.wait(lock, [&] { return state_->running == 0; });
}

}  // namespace quorvex::overlay
