#include <any>
#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "overlay/overlay.hpp"

namespace quorvex::overlay {
namespace {

const std::string kURI = "file:///work/doc%20one.jsonnet";
const std::string kPath = "/work/doc one.jsonnet";

TextEdit insertAt(int line, int column, std::string text) {
  TextEdit e;
  e.range.start = {line, column, -1};
  e.range.end = {line, column, -1};
  e.newText = std::move(text);
  return e;
}

// What the callbacks saw, in order. The parse callback rejects every text
// that contains "BAD" and stores the text's length as its data; a text equal
// to `blockOn` holds its worker until `release` opens.
struct Recorder {
  std::mutex mu;
  std::vector<std::string> parses;
  std::vector<std::optional<TextEdit>> changes;
  std::vector<UpdateResult> updates;

  std::string blockOn;
  std::latch entered{1};
  std::latch release{1};

  ParseFunc parse() {
    return [this](const std::shared_ptr<const std::string>& text, const TextEdit* change) {
      const std::string& contents = *text;
      {
        std::lock_guard lock(mu);
        parses.push_back(contents);
        changes.push_back(change ? std::optional<TextEdit>(*change) : std::nullopt);
      }
      if (!blockOn.empty() && contents == blockOn) {
        entered.count_down();
        release.wait();
      }
      const bool ok = contents.find("BAD") == std::string::npos;
      return std::pair<std::any, bool>{std::any(contents.size()), ok};
    };
  }

  UpdateFunc onUpdate(Overlay* ov = nullptr, const std::string& uri = "") {
    return [this, ov, uri](const UpdateResult& r) {
      if (ov) {
        // Reading the overlay from inside the callback must not deadlock;
        // a later batch may have been applied meanwhile.
        (void)ov->Current(uri);
        (void)ov->Parsed(uri);
      }
      std::lock_guard lock(mu);
      updates.push_back(r);
    };
  }
};

int64_t versionOf(const EntryPtr& e) { return e ? e->Version : -1; }

// Waits until `latch` opens, for at most `limit`: a worker held by a test
// gives up rather than hang it when what it waits for never comes.
bool OpensWithin(std::latch& latch, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!latch.try_wait()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class OverlayTest : public testing::Test {
 protected:
  Recorder rec;  // outlives the overlay, which waits for its workers
  Overlay ov;

  // Opens kURI at version 1 with `text` whose parse blocks the worker, and
  // returns once that worker holds the document: whatever is queued now forms
  // the next batch.
  void openBlocked(const std::string& text) {
    rec.blockOn = text;
    ov.Replace(kURI, 1, text, rec.parse(), rec.onUpdate(&ov, kURI));
    rec.entered.wait();
  }
  void unblock() {
    rec.release.count_down();
    ov.WaitIdle();
  }
};

TEST_F(OverlayTest, UpdatesQueuedDuringABatchFormOneBatchInVersionOrder) {
  openBlocked("a");
  ov.Update(kURI, 2, {insertAt(1, 2, "b")}, rec.parse(), rec.onUpdate(&ov, kURI));
  ov.Update(kURI, 3, {insertAt(1, 3, "c")}, rec.parse(), rec.onUpdate(&ov, kURI));
  unblock();

  EXPECT_EQ(rec.parses, (std::vector<std::string>{"a", "ab", "abc"}));
  // Once for the opening batch, once for versions 2 and 3 together; the
  // third worker found the queue empty and called nothing.
  ASSERT_EQ(rec.updates.size(), 2u);
  EXPECT_EQ(versionOf(rec.updates[0].Current), 1);
  EXPECT_EQ(versionOf(rec.updates[1].Current), 3);
  EXPECT_EQ(versionOf(rec.updates[1].Parsed), 3);
  EXPECT_EQ(*ov.Current(kURI)->Contents, "abc");
  EXPECT_EQ(std::any_cast<size_t>(ov.Parsed(kURI)->Data), 3u);
}

// Rechecks that wait behind a running update run once, with the newest
// callback: an older trigger's callback may decline to publish.
TEST_F(OverlayTest, WaitingRechecksRunTheNewestCallback) {
  openBlocked("a");
  std::vector<std::string> ran;
  ov.Recheck(kURI, [&](const UpdateResult&) { ran.push_back("older"); });
  ov.Recheck(kURI, [&](const UpdateResult&) { ran.push_back("newer"); });
  unblock();
  EXPECT_EQ(ran, std::vector<std::string>{"newer"});
  EXPECT_EQ(rec.updates.size(), 1u);
}

TEST_F(OverlayTest, RecheckRunsTheCallbackAgainInOrderAndIsCoalesced) {
  ov.Replace(kURI, 1, "a", rec.parse(), rec.onUpdate(&ov, kURI));
  ov.WaitIdle();
  int rechecks = 0;
  auto recheck = [&](const UpdateResult& r) {
    ++rechecks;
    EXPECT_EQ(versionOf(r.Current), 1);
    EXPECT_EQ(*r.Current->Contents, "a");
  };
  ov.Recheck(kURI, recheck);
  ov.WaitIdle();
  EXPECT_EQ(rechecks, 1);
  EXPECT_EQ(rec.parses, std::vector<std::string>{"a"});  // nothing parsed again
  EXPECT_EQ(versionOf(ov.Current(kURI)), 1);

  // While an update waits, a recheck adds nothing: the update's own callback
  // speaks for the document as it then stands.
  rechecks = 0;
  rec.updates.clear();
  rec.blockOn = "aBb";
  ov.Update(kURI, 2, {insertAt(1, 2, "Bb")}, rec.parse(), rec.onUpdate());
  rec.entered.wait();  // version 2 is being applied: its queue is empty
  ov.Recheck(kURI, recheck);  // queued behind it
  ov.Update(kURI, 3, {insertAt(1, 4, "c")}, rec.parse(), rec.onUpdate());
  ov.Recheck(kURI, recheck);  // coalesced into the waiting batch
  ov.Recheck(kURI, recheck);
  unblock();
  EXPECT_EQ(rechecks, 0);
  ASSERT_EQ(rec.updates.size(), 2u);
  EXPECT_EQ(versionOf(rec.updates[1].Current), 3);


  // A recheck of a document that is not open runs with no entries; one
  // queued before a close leaves the close's callback to speak.
  ov.Recheck("file:///never.jsonnet", [&](const UpdateResult& r) {
    ++rechecks;
    EXPECT_EQ(r.Current, nullptr);
  });
  ov.WaitIdle();
  EXPECT_EQ(rechecks, 1);
  EXPECT_EQ(ov.OpenDocuments(), std::vector<std::string>{kURI});
  ov.Close(kURI);
  ov.WaitIdle();
  EXPECT_TRUE(ov.OpenDocuments().empty());
}

TEST_F(OverlayTest, AMarkAnswersForTheTextItFollowedNotALaterOne) {
  // Nothing pending: the mark is ready at once.
  ov.Replace(kURI, 1, "a", rec.parse(), rec.onUpdate());
  ov.WaitIdle();
  const Overlay::Mark idle = ov.MarkQueued(kURI);
  ov.Update(kURI, 2, {insertAt(1, 2, "b")}, rec.parse(), rec.onUpdate());
  ov.WaitIdle();
  EXPECT_EQ(versionOf(ov.WaitFor(idle).Current), 1);

  // Pending, and later changes applied in the same batch.
  rec.blockOn = "abX";
  ov.Update(kURI, 3, {insertAt(1, 3, "X")}, rec.parse(), rec.onUpdate());
  rec.entered.wait();
  ov.Update(kURI, 4, {insertAt(1, 4, "BAD")}, rec.parse(), rec.onUpdate());  // does not parse
  const Overlay::Mark afterBad = ov.MarkQueued(kURI);
  const Overlay::Mark twice = ov.MarkQueued(kURI);
  ov.Update(kURI, 5, {insertAt(1, 1, "z")}, rec.parse(), rec.onUpdate());
  ov.Update(kURI, 6, {insertAt(1, 1, "y")}, rec.parse(), rec.onUpdate());
  unblock();
  const Overlay::Snapshot got = ov.WaitFor(afterBad);
  EXPECT_EQ(versionOf(got.Current), 4);
  EXPECT_EQ(*got.Current->Contents, "abXBAD");
  EXPECT_EQ(versionOf(got.Parsed), 3);
  EXPECT_EQ(versionOf(ov.WaitFor(twice).Current), 4);
  EXPECT_EQ(versionOf(ov.Current(kURI)), 6);
  // A document never opened has no entries.
  EXPECT_EQ(ov.WaitFor(ov.MarkQueued("file:///never.jsonnet")).Current, nullptr);
}

// A request marked after an update answers once that update is parsed: not
// after the updates batched behind it, nor after the batch's callback.
TEST_F(OverlayTest, AWaitEndsAtTheMarkedUpdatesParse) {
  openBlocked("a");  // what is queued now forms the next batch
  ov.Update(kURI, 2, {insertAt(1, 2, "b")}, rec.parse(), rec.onUpdate());
  const Overlay::Mark mark = ov.MarkQueued(kURI);
  EXPECT_FALSE(mark.Ready());
  // The next update of the batch holds its parse until the waiter has its
  // answer; a wait that lasted to the end of the batch would never end, so
  // the parse gives up after a while and says so.
  std::latch answered{1};
  std::atomic<bool> gaveUp{false};
  ParseFunc held = [&](const std::shared_ptr<const std::string>&, const TextEdit*) {
    gaveUp = !OpensWithin(answered, std::chrono::seconds(30));
    return std::pair<std::any, bool>{std::any(std::size_t{0}), true};
  };
  ov.Update(kURI, 3, {insertAt(1, 3, "c")}, held, [&](const UpdateResult&) {});
  rec.release.count_down();
  const Overlay::Snapshot got = ov.WaitFor(mark);
  answered.count_down();
  ov.WaitIdle();
  EXPECT_FALSE(gaveUp) << "the wait lasted until the next update of the batch was parsed";
  EXPECT_EQ(versionOf(got.Current), 2);
  EXPECT_EQ(versionOf(got.Parsed), 2);
  EXPECT_EQ(versionOf(ov.Current(kURI)), 3);
  // Nothing pending: ready at once.
  EXPECT_TRUE(ov.MarkQueued(kURI).Ready());
}

// A long callback (a lint, an evaluation) holds up neither the next text's
// parse nor a request waiting for it; the callbacks still run one at a time,
// in the order of their batches.
TEST_F(OverlayTest, ALongCallbackHoldsUpNoParse) {
  ov.Replace(kURI, 1, "a", rec.parse(), rec.onUpdate());
  ov.WaitIdle();
  std::mutex mu;
  std::vector<int64_t> called;
  std::latch inCallback{1};
  std::latch answered{1};
  std::atomic<bool> gaveUp{false};
  ov.Update(kURI, 2, {insertAt(1, 2, "b")}, rec.parse(), [&](const UpdateResult& r) {
    inCallback.count_down();
    gaveUp = !OpensWithin(answered, std::chrono::seconds(30));
    std::lock_guard guard(mu);
    called.push_back(r.Current->Version);
  });
  inCallback.wait();
  ov.Update(kURI, 3, {insertAt(1, 3, "c")}, rec.parse(), [&](const UpdateResult& r) {
    std::lock_guard guard(mu);
    called.push_back(r.Current->Version);
  });
  const Overlay::Snapshot got = ov.WaitFor(ov.MarkQueued(kURI));
  answered.count_down();
  ov.WaitIdle();
  EXPECT_FALSE(gaveUp) << "the parse of version 3 waited for the callback of version 2";
  EXPECT_EQ(versionOf(got.Current), 3);
  EXPECT_EQ(*got.Current->Contents, "abc");
  EXPECT_EQ(called, (std::vector<int64_t>{2, 3}));
}

TEST_F(OverlayTest, UpdatesApplyInArrivalOrderAndVersionsMustGrow) {
  openBlocked("a");
  ov.Update(kURI, 3, {insertAt(1, 2, "c")}, rec.parse(), rec.onUpdate());
  ov.Update(kURI, 2, {insertAt(1, 2, "b")}, rec.parse(), rec.onUpdate());  // older than 3
  testing::internal::CaptureStderr();
  unblock();
  const std::string log = testing::internal::GetCapturedStderr();

  EXPECT_EQ(rec.parses, (std::vector<std::string>{"a", "ac"}));
  EXPECT_NE(log.find("out of order delta-update for file with version current=3 new=2"), std::string::npos) << log;
  EXPECT_EQ(versionOf(ov.Current(kURI)), 3);
  EXPECT_EQ(*ov.Current(kURI)->Contents, "ac");
}

TEST_F(OverlayTest, VersionGapsAreApplied) {
  // Neovim opens at version 0 and may send 7 next when the user types fast.
  ov.Replace(kURI, 0, "a", rec.parse(), rec.onUpdate());
  ov.Update(kURI, 7, {insertAt(1, 2, "b")}, rec.parse(), rec.onUpdate());
  ov.Update(kURI, 8, {insertAt(1, 3, "c")}, rec.parse(), rec.onUpdate());
  ov.Update(kURI, 20, {insertAt(1, 4, "d")}, rec.parse(), rec.onUpdate());
  ov.WaitIdle();
  EXPECT_EQ(versionOf(ov.Current(kURI)), 20);
  EXPECT_EQ(versionOf(ov.Parsed(kURI)), 20);
  EXPECT_EQ(*ov.Current(kURI)->Contents, "abcd");
}

TEST_F(OverlayTest, WaitAppliedWaitsForQueuedTextsButNotForCallbacks) {
  openBlocked("a");  // the worker is inside the parse of version 1
  ov.Update(kURI, 2, {insertAt(1, 2, "b")}, rec.parse(), rec.onUpdate());
  std::string seen;
  std::thread waiter([&] {
    ov.WaitApplied(kURI);
    seen = *ov.Current(kURI)->Contents;
  });
  unblock();
  waiter.join();
  EXPECT_EQ(seen, "ab");

  // A callback still running does not hold the waiter.
  std::latch releaseCallback{1};
  ov.Update(kURI, 3, {insertAt(1, 3, "c")}, rec.parse(), [&](const UpdateResult&) { releaseCallback.wait(); });
  ov.WaitApplied(kURI);
  EXPECT_EQ(*ov.Current(kURI)->Contents, "abc");
  releaseCallback.count_down();

  // A document never seen: no wait at all.
  ov.WaitApplied("file:///never.jsonnet");
}

TEST_F(OverlayTest, ParsedLagsCurrentWhileTheTextFails) {
  ov.Replace(kURI, 1, "ok", rec.parse(), rec.onUpdate());
  ov.WaitIdle();
  ov.Update(kURI, 2, {insertAt(1, 3, " BAD")}, rec.parse(), rec.onUpdate());
  ov.WaitIdle();
  ov.Update(kURI, 3, {insertAt(1, 1, "x")}, rec.parse(), rec.onUpdate());
  ov.WaitIdle();
  EXPECT_EQ(versionOf(ov.Current(kURI)), 3);
  EXPECT_EQ(*ov.Current(kURI)->Contents, "xok BAD");
  EXPECT_EQ(versionOf(ov.Parsed(kURI)), 1);
  EXPECT_EQ(*ov.Parsed(kURI)->Contents, "ok");
  EXPECT_EQ(versionOf(rec.updates.back().Parsed), 1);

  TextEdit fix;
  fix.range.start = {1, 4, -1};
  fix.range.end = {1, 8, -1};
  ov.Update(kURI, 4, {fix}, rec.parse(), rec.onUpdate());
  ov.WaitIdle();
  EXPECT_EQ(*ov.Parsed(kURI)->Contents, "xok");
  EXPECT_EQ(versionOf(ov.Parsed(kURI)), 4);
}

TEST_F(OverlayTest, EmptyEditListAdvancesTheVersionWithoutParsing) {
  ov.Replace(kURI, 1, "text", rec.parse(), rec.onUpdate());
  ov.WaitIdle();
  const EntryPtr first = ov.Current(kURI);
  ov.Update(kURI, 2, {}, rec.parse(), rec.onUpdate());
  ov.WaitIdle();

  const EntryPtr second = ov.Current(kURI);
  EXPECT_EQ(second->Version, 2);
  EXPECT_EQ(second->Contents, first->Contents);  // the very same text, not a copy
  EXPECT_EQ(std::any_cast<size_t>(second->Data), 4u);
  EXPECT_EQ(ov.Parsed(kURI), second);  // parsed was up to date, so it follows
  EXPECT_EQ(rec.parses.size(), 1u);
  EXPECT_EQ(rec.updates.size(), 2u);

  // With parsed behind, an empty list leaves it where it is.
  ov.Update(kURI, 3, {insertAt(1, 1, "BAD")}, rec.parse(), rec.onUpdate());
  ov.Update(kURI, 4, {}, rec.parse(), rec.onUpdate());
  ov.WaitIdle();
  EXPECT_EQ(versionOf(ov.Current(kURI)), 4);
  EXPECT_EQ(*ov.Current(kURI)->Contents, "BADtext");
  EXPECT_EQ(versionOf(ov.Parsed(kURI)), 2);
}

TEST_F(OverlayTest, ReplaceOfAnOpenDocumentIgnoresVersions) {
  ov.Replace(kURI, 5, "old", rec.parse(), rec.onUpdate());
  ov.WaitIdle();
  ov.Replace(kURI, 2, "new", rec.parse(), rec.onUpdate());
  ov.WaitIdle();
  EXPECT_EQ(versionOf(ov.Current(kURI)), 2);
  EXPECT_EQ(*ov.Current(kURI)->Contents, "new");
  EXPECT_EQ(ov.Parsed(kURI), ov.Current(kURI));
  EXPECT_EQ(rec.changes.back(), std::nullopt);  // a whole text comes without a change
}

TEST_F(OverlayTest, CloseForgetsAndReplaceReopens) {
  EXPECT_EQ(ov.Current(kURI), nullptr);  // never updated
  EXPECT_EQ(ov.Parsed(kURI), nullptr);
  ov.Replace(kURI, 1, "a", rec.parse(), rec.onUpdate());
  ov.WaitIdle();
  const EntryPtr held = ov.Current(kURI);
  Recorder closed;
  ov.Close(kURI, closed.onUpdate());
  ov.WaitIdle();
  EXPECT_EQ(ov.Current(kURI), nullptr);
  EXPECT_EQ(ov.Parsed(kURI), nullptr);
  EXPECT_EQ(*held->Contents, "a");  // an entry already handed out stays valid
  EXPECT_EQ(rec.updates.size(), 1u);
  ASSERT_EQ(closed.updates.size(), 1u);  // the close's own callback, with no entries
  EXPECT_EQ(closed.updates[0].Current, nullptr);

  ov.Replace(kURI, 1, "b", rec.parse(), rec.onUpdate());
  ov.WaitIdle();
  EXPECT_EQ(*ov.Current(kURI)->Contents, "b");
  EXPECT_EQ(versionOf(ov.Parsed(kURI)), 1);
}

TEST_F(OverlayTest, CloseAndReopenInOneBatchNeverMixTheirTexts) {
  openBlocked("a");
  ov.Update(kURI, 2, {insertAt(1, 2, "b")}, rec.parse(), rec.onUpdate());
  Recorder closed;
  ov.Close(kURI, closed.onUpdate());
  Recorder reopened;
  ov.Replace(kURI, 1, "fresh", reopened.parse(), reopened.onUpdate());
  ov.Update(kURI, 2, {insertAt(1, 6, "!")}, reopened.parse(), reopened.onUpdate());
  testing::internal::CaptureStderr();
  unblock();
  const std::string log = testing::internal::GetCapturedStderr();

  // The old document's edit applies to the old text before the close; the
  // reopened one starts from exactly its own text, parsed and published by
  // its own callbacks, whichever worker ran the batch.
  EXPECT_EQ(log, "");
  EXPECT_TRUE(closed.updates.empty());  // a reopening followed: its callback speaks
  EXPECT_EQ(rec.parses, (std::vector<std::string>{"a", "ab"}));
  EXPECT_EQ(reopened.parses, (std::vector<std::string>{"fresh", "fresh!"}));
  ASSERT_EQ(reopened.updates.size(), 1u);
  EXPECT_EQ(*reopened.updates[0].Current->Contents, "fresh!");
  EXPECT_EQ(versionOf(ov.Current(kURI)), 2);
  EXPECT_EQ(*ov.Current(kURI)->Contents, "fresh!");
  EXPECT_EQ(std::any_cast<size_t>(ov.Parsed(kURI)->Data), 6u);
}

TEST_F(OverlayTest, IncrementalUpdatesAfterACloseInTheSameBatchAreDropped) {
  openBlocked("a");
  ov.Close(kURI);
  ov.Update(kURI, 2, {insertAt(1, 2, "b")}, rec.parse(), rec.onUpdate());
  testing::internal::CaptureStderr();
  unblock();
  const std::string log = testing::internal::GetCapturedStderr();

  EXPECT_NE(log.find("]invariant: " + kPath + ": delta-update for file with no data\n"), std::string::npos) << log;
  EXPECT_EQ(ov.Current(kURI), nullptr);
  EXPECT_EQ(ov.Parsed(kURI), nullptr);
}

TEST_F(OverlayTest, InvariantErrorsAreLoggedAndTheDocumentKeepsItsEntries) {
  struct Case {
    const char* name;
    std::string uri;
    bool open;
    int64_t version;
    std::string wantLog;
  };
  const Case cases[] = {
      {"no text", "file:///tmp/never.jsonnet", false, 2,
       "invariant: /tmp/never.jsonnet: delta-update for file with no data"},
      {"version lower", "file:///tmp/lower.jsonnet", true, 4,
       "invariant: /tmp/lower.jsonnet: out of order delta-update for file with version current=5 new=4"},
      {"version repeated", "file:///tmp/same.jsonnet", true, 5,
       "invariant: /tmp/same.jsonnet: out of order delta-update for file with version current=5 new=5"},
      {"non-file uri", "untitled:Untitled-1", true, 3,
       "invariant: untitled:Untitled-1: out of order delta-update for file with version current=5 new=3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder r;
    if (c.open) {
      ov.Replace(c.uri, 5, "x", r.parse(), r.onUpdate());
      ov.WaitIdle();
    }
    const EntryPtr before = ov.Current(c.uri);
    testing::internal::CaptureStderr();
    ov.Update(c.uri, c.version, {insertAt(1, 1, "y")}, r.parse(), r.onUpdate());
    ov.WaitIdle();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("]" + c.wantLog + "\n"), std::string::npos) << log;
    EXPECT_EQ(ov.Current(c.uri), before);
    // The update callback still runs, with the entries as they stand.
    ASSERT_EQ(r.updates.size(), c.open ? 2u : 1u);
    EXPECT_EQ(r.updates.back().Current, before);

    if (c.open) {  // the document keeps working
      ov.Update(c.uri, 6, {insertAt(1, 2, "z")}, r.parse(), r.onUpdate());
      ov.WaitIdle();
      EXPECT_EQ(*ov.Current(c.uri)->Contents, "xz");
    }
  }
}

TEST_F(OverlayTest, AFailedUpdateDropsTheEditsAfterItUntilTheDocumentRestarts) {
  openBlocked("a");
  ov.Update(kURI, 2, {insertAt(1, 2, "b")}, rec.parse(), rec.onUpdate());
  ov.Update(kURI, 2, {insertAt(1, 3, "x")}, rec.parse(), rec.onUpdate());  // repeated version
  ov.Update(kURI, 5, {insertAt(1, 4, "e")}, rec.parse(), rec.onUpdate());  // written against "abx"
  testing::internal::CaptureStderr();
  unblock();
  std::string log = testing::internal::GetCapturedStderr();

  EXPECT_NE(log.find("current=2 new=2"), std::string::npos) << log;
  EXPECT_EQ(log.find("new=5"), std::string::npos) << log;  // dropped, not tried
  EXPECT_EQ(versionOf(ov.Current(kURI)), 2);
  EXPECT_EQ(*ov.Current(kURI)->Contents, "ab");
  ASSERT_EQ(rec.updates.size(), 2u);
  EXPECT_EQ(versionOf(rec.updates[1].Current), 2);

  // A reopening in the same batch starts afresh: its own edits apply.
  Recorder second;
  second.blockOn = "ab!";
  ov.Update(kURI, 3, {insertAt(1, 3, "!")}, second.parse(), second.onUpdate());
  second.entered.wait();
  ov.Update(kURI, 3, {insertAt(1, 1, "x")}, second.parse(), second.onUpdate());  // refused
  ov.Replace(kURI, 1, "new", second.parse(), second.onUpdate());
  ov.Update(kURI, 2, {insertAt(1, 4, "er")}, second.parse(), second.onUpdate());
  testing::internal::CaptureStderr();
  second.release.count_down();
  ov.WaitIdle();
  log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("current=3 new=3"), std::string::npos) << log;
  EXPECT_EQ(*ov.Current(kURI)->Contents, "newer");
}

TEST_F(OverlayTest, EditsOutsideTheTextRejectTheUpdate) {
  ov.Replace(kURI, 1, "ab\ncd", rec.parse(), rec.onUpdate());
  ov.WaitIdle();
  const EntryPtr before = ov.Current(kURI);
  const TextEdit bad[] = {insertAt(4, 1, "x"), insertAt(1, 6, "x"), insertAt(3, 2, "x")};
  for (const auto& e : bad) {
    testing::internal::CaptureStderr();
    // The first edit is fine; the second is outside the text: nothing is applied.
    ov.Update(kURI, 2, {insertAt(1, 1, "ok"), e}, rec.parse(), rec.onUpdate());
    ov.WaitIdle();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("delta-update rejected: uri=" + kURI + " ver=2: edit 2 of 2: position line="),
              std::string::npos)
        << log;
    EXPECT_EQ(ov.Current(kURI), before);
  }
  EXPECT_EQ(rec.parses.size(), 1u);
}

TEST_F(OverlayTest, EditsApplyOneAfterAnother) {
  ov.Replace(kURI, 1, "one\ntwo\n", rec.parse(), rec.onUpdate());
  ov.WaitIdle();
  // The first edit adds a line; the second refers to the text after it (line
  // 2 is now "one"), and the third to the text after both.
  ov.Update(kURI, 2, {insertAt(1, 1, "zero\n"), insertAt(2, 4, "!"), insertAt(1, 5, "?")}, rec.parse(),
            rec.onUpdate());
  ov.WaitIdle();
  EXPECT_EQ(*ov.Current(kURI)->Contents, "zero?\none!\ntwo\n");
  // The callback gets the last edit as given, with byte columns and offsets.
  ASSERT_TRUE(rec.changes.back().has_value());
  EXPECT_EQ(rec.changes.back()->range.start.line, 1);
  EXPECT_EQ(rec.changes.back()->range.start.column, 5);
  EXPECT_EQ(rec.changes.back()->range.start.offset, 4);
  EXPECT_EQ(rec.changes.back()->newText, "?");
}

TEST_F(OverlayTest, WholeTextEditsReplaceTheDocumentInSequence) {
  ov.Replace(kURI, 1, "old text", rec.parse(), rec.onUpdate());
  ov.WaitIdle();
  TextEdit whole;
  whole.wholeText = true;
  whole.newText = "ab";
  ov.Update(kURI, 2, {insertAt(1, 1, "gone "), whole, insertAt(1, 3, "c")}, rec.parse(), rec.onUpdate());
  ov.WaitIdle();
  EXPECT_EQ(*ov.Current(kURI)->Contents, "abc");
  ASSERT_TRUE(rec.changes.back().has_value());

  // A whole text last gives the parse callback no change to start from.
  ov.Update(kURI, 3, {insertAt(1, 1, "x"), whole}, rec.parse(), rec.onUpdate());
  ov.WaitIdle();
  EXPECT_EQ(*ov.Current(kURI)->Contents, "ab");
  EXPECT_EQ(rec.changes.back(), std::nullopt);
}

TEST_F(OverlayTest, TypingAfterMultiByteCharactersUsesUtf16Columns) {
  const std::string emoji = "\xF0\x9F\x98\x80";
  const std::string accent = "\xC3\xA9";
  ov.Replace(kURI, 1, "local " + accent + " = 1;\n", rec.parse(), rec.onUpdate());
  ov.WaitIdle();
  // The editor inserts an emoji after "é" (UTF-16 column 8), then types "."
  // after the emoji: column 8 + 2 units.
  ov.Update(kURI, 2, {insertAt(1, 8, emoji), insertAt(1, 10, ".")}, rec.parse(), rec.onUpdate());
  ov.WaitIdle();
  EXPECT_EQ(*ov.Current(kURI)->Contents, "local " + accent + emoji + ". = 1;\n");
  ASSERT_TRUE(rec.changes.back().has_value());
  const TextEdit& change = *rec.changes.back();
  EXPECT_EQ(change.range.start.line, 1);
  EXPECT_EQ(change.range.start.column, 13);  // 6 + 2 + 4 bytes before it
  EXPECT_EQ(change.range.end.column, 13);
  EXPECT_EQ(change.range.start.offset, 12);
  EXPECT_EQ(change.range.end.offset, 12);
}

TEST_F(OverlayTest, ThrowingCallbacksAreLoggedAndTheDocumentKeepsWorking) {
  ParseFunc throwing = [](const std::shared_ptr<const std::string>&, const TextEdit*) -> std::pair<std::any, bool> {
    throw std::runtime_error("parser exploded");
  };
  UpdateFunc throwingUpdate = [](const UpdateResult&) { throw std::runtime_error("publish exploded"); };
  ov.Replace(kURI, 1, "a", rec.parse(), rec.onUpdate());
  ov.WaitIdle();

  testing::internal::CaptureStderr();
  ov.Update(kURI, 2, {insertAt(1, 2, "b")}, throwing, rec.onUpdate());
  ov.WaitIdle();
  ov.Update(kURI, 2, {insertAt(1, 2, "c")}, rec.parse(), throwingUpdate);
  ov.WaitIdle();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("parser exploded"), std::string::npos) << log;
  EXPECT_NE(log.find("publish exploded"), std::string::npos) << log;
  EXPECT_EQ(*ov.Current(kURI)->Contents, "ac");  // the failed parse stored nothing

  ov.Update(kURI, 3, {insertAt(1, 3, "d")}, rec.parse(), rec.onUpdate());
  ov.WaitIdle();
  EXPECT_EQ(*ov.Current(kURI)->Contents, "acd");
}

TEST_F(OverlayTest, NullCallbacksBehaveAsEmptyOnes) {
  ov.Replace(kURI, 1, "a", nullptr, nullptr);
  ov.WaitIdle();
  EXPECT_EQ(ov.Parsed(kURI), ov.Current(kURI));
  EXPECT_FALSE(ov.Current(kURI)->Data.has_value());
}

TEST_F(OverlayTest, UpdateCallbackMayQueueTheNextUpdate) {
  std::atomic<int> calls = 0;
  UpdateFunc chain;
  chain = [&](const UpdateResult& r) {
    if (++calls < 3) {
      ov.Update(kURI, r.Current->Version + 1, {insertAt(1, 1, "x")}, rec.parse(), chain);
    }
  };
  ov.Replace(kURI, 1, "", rec.parse(), chain);
  // WaitIdle covers workers started from callbacks too: each is counted
  // before the callback that starts it returns.
  ov.WaitIdle();
  EXPECT_EQ(calls.load(), 3);
  EXPECT_EQ(*ov.Current(kURI)->Contents, "xx");
}

// Many documents updated from one thread (as the protocol reader does) while
// another thread reads them: every document ends with every edit applied.
TEST(OverlayConcurrencyTest, ParallelDocumentsEndComplete) {
  constexpr int kDocs = 4;
  constexpr int kEdits = 60;
  Overlay ov;
  std::atomic<bool> done = false;
  std::thread reader([&] {
    while (!done.load()) {
      for (int d = 0; d < kDocs; ++d) {
        const std::string uri = "file:///doc" + std::to_string(d);
        if (auto e = ov.Current(uri)) {
          EXPECT_EQ(e->Contents->size(), static_cast<size_t>(e->Version - 1));
        }
        if (auto e = ov.Parsed(uri)) {
          EXPECT_LE(e->Version, kEdits + 1);
        }
      }
    }
  });
  auto parse = [](const std::shared_ptr<const std::string>& contents, const TextEdit*) {
    return std::pair<std::any, bool>{std::any(contents->size()), contents->size() % 3 != 0};
  };
  std::atomic<int> updates = 0;
  auto onUpdate = [&](const UpdateResult& r) {
    ++updates;
    EXPECT_LE(versionOf(r.Parsed), versionOf(r.Current));
  };
  for (int d = 0; d < kDocs; ++d) ov.Replace("file:///doc" + std::to_string(d), 1, "", parse, onUpdate);
  for (int i = 0; i < kEdits; ++i) {
    for (int d = 0; d < kDocs; ++d) {
      ov.Update("file:///doc" + std::to_string(d), i + 2, {insertAt(1, i + 1, std::string(1, 'a' + i % 26))},
                parse, onUpdate);
    }
  }
  ov.WaitIdle();
  done = true;
  reader.join();

  std::string want;
  for (int i = 0; i < kEdits; ++i) want += static_cast<char>('a' + i % 26);
  for (int d = 0; d < kDocs; ++d) {
    const EntryPtr e = ov.Current("file:///doc" + std::to_string(d));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(*e->Contents, want);
    EXPECT_EQ(e->Version, kEdits + 1);
  }
  EXPECT_GE(updates.load(), kDocs);
  EXPECT_LE(updates.load(), kDocs * (kEdits + 1));
}

}  // namespace
}  // namespace quorvex::overlay
