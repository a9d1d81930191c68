// The in-memory store of the documents the editor has open. Updates are
// queued per document and applied on worker threads in version order, so the
// caller (the protocol reader thread) never waits for parsing or diagnostics.
//
// Threads: Replace, Update, Close, Current and Parsed may be called from any
// thread, including from inside the callbacks. Each update starts one detached
// worker thread; the workers of one document apply their batches one at a
// time under that document's update lock, each taking every update queued so
// far as one batch, applied in arrival order, and then run the batch's update
// callback without that lock, after the callback of the batch before has
// returned: a long callback (a lint, an evaluation) never holds up the parse
// of the next text. Lock order: a document's update lock, then briefly either
// the queue lock, that document's entry lock or the applied lock; the
// document-map lock and a document's turn lock are taken alone.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "overlay/entry.hpp"
#include "overlay/text_edit.hpp"

namespace quorvex::overlay {

class Overlay {
 public:
  Overlay();
  // Waits for the running workers, so no callback outlives the overlay.
  ~Overlay();
  Overlay(const Overlay&) = delete;
  Overlay& operator=(const Overlay&) = delete;

  // Queues a whole new text; the document is (re)opened whatever its version.
  void Replace(const std::string& uri, int64_t version, std::string text, ParseFunc parse,
               UpdateFunc onUpdate);

  // Queues edits to apply one after another, each range referring to the
  // text left by the edits before it; columns are UTF-16 code units, and a
  // wholeText edit replaces everything. The version must be larger than the
  // current one (gaps are fine). An empty list only advances the version. An
  // update that breaks these rules or has a position outside the text is
  // logged and dropped, with the edits queued after it up to the next close
  // or reopening; the document keeps its entries.
  void Update(const std::string& uri, int64_t version, std::vector<TextEdit> edits, ParseFunc parse,
              UpdateFunc onUpdate);

  // Queues forgetting the document's entries. `onUpdate` runs when the close
  // is the newest update of its batch (not when a reopening follows it).
  void Close(const std::string& uri, UpdateFunc onUpdate = nullptr);

  // Runs `onUpdate` again for the document as it stands, in order with its
  // updates' callbacks, without changing its text: something it
  // depends on changed. Nothing is queued while an update of the document is
  // still waiting to be applied, since that update's own callback runs after
  // it anyway; so a burst of rechecks runs at most once at a time. A recheck
  // that is still waiting runs the newest recheck's callback instead of its own.
  void Recheck(const std::string& uri, UpdateFunc onUpdate);

  // The documents open now (those with an entry).
  std::vector<std::string> OpenDocuments() const;

  // The document's newest entry, or null when never opened or closed.
  EntryPtr Current(const std::string& uri) const;
  // The newest entry whose text the parse callback accepted, or null.
  EntryPtr Parsed(const std::string& uri) const;

  // The document as it stood once the updates queued before a Mark were
  // applied: a request answers for the text it followed, not a later one.
  struct Snapshot {
    EntryPtr Current;
    EntryPtr Parsed;
  };
  class Mark {
   public:
    Mark() = default;
    // Whether the marked update was parsed already when the mark was made:
    // WaitFor then returns at once.
    bool Ready() const { return ready_.has_value() || seq_ == 0; }

   private:
    friend class Overlay;
    std::string uri_;
    uint64_t seq_ = 0;                // the update to wait for; 0: ready
    std::optional<Snapshot> ready_;   // taken at once when nothing was pending
  };
  // Notes the document's last queued update; call it in the order of the
  // messages (on the protocol reader thread), before later changes queue.
  Mark MarkQueued(const std::string& uri) const;
  // Blocks until the marked update is applied (its text stored with what the
  // parse callback returned for it, or the update refused) and returns the
  // entries it left; neither the updates batched after it nor any update
  // callback (lint, evaluation) is waited for, and updates queued after the
  // mark change nothing of the answer. Never call it from a callback. Each
  // mark is waited for once.
  Snapshot WaitFor(const Mark& mark) const;

  // Blocks until every update of `uri` queued before the call has been
  // applied (its text stored, or the update refused); does not wait for the
  // update callbacks. Never call it from a callback.
  void WaitApplied(const std::string& uri) const;

  // Blocks until no worker is running. Never call it from a callback.
  void WaitIdle() const;

 private:
  struct State;
  void update(const std::string& uri, bool close, int64_t version, std::optional<std::string> replace,
              std::vector<TextEdit> edits, ParseFunc parse, UpdateFunc onUpdate, bool recheck = false);

  std::shared_ptr<State> state_;
};

// An empty overlay.
std::unique_ptr<Overlay> NewOverlay();

}  // namespace quorvex::overlay
