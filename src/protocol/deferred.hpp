// An operation's answer that may be known only later: the operation returns
// a Deferred at once and hands the matching Promise to whatever work will
// produce the answer, on any thread. The connection sends the reply when the
// answer arrives, so one slow request never holds up the messages behind it
// (JSON-RPC lets replies come in any order).
//
// An answer known at once is a Deferred too (it converts from a Result).
//
// Threads: a Promise may be fulfilled on any thread, once (later calls are
// ignored); Then may be called once, on any thread. The sink given to Then
// runs either inside Then (answer already known) or inside Fulfil. A Promise
// whose last copy goes away unfulfilled answers an "invariant:" error, so a
// request is never left without a reply.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "support/error.hpp"

namespace quorvex::protocol {

template <typename T>
class Promise;

namespace deferred_internal {

template <typename T>
struct State {
  std::mutex lock;
  std::optional<support::Result<T>> value;                     // guarded by lock
  std::function<void(support::Result<T>)> sink;                // guarded by lock
  bool delivered = false;                                      // guarded by lock

  void Deliver(support::Result<T> r) {
    std::function<void(support::Result<T>)> to;
    {
      std::lock_guard guard(lock);
      if (delivered || value) return;  // the first answer wins
      if (!sink) {
        value = std::move(r);
        return;
      }
      delivered = true;
      to = std::move(sink);
    }
    to(std::move(r));
  }
};

// Shared by the copies of one Promise; the last one answers for a dropped promise.
template <typename T>
struct Keeper {
  std::shared_ptr<State<T>> state;
  ~Keeper() {
    if (state) state->Deliver(support::Fail("invariant: a deferred reply was dropped unanswered"));
  }
};

}  // namespace deferred_internal

template <typename T>
class Deferred {
 public:
  using Sink = std::function<void(support::Result<T>)>;

  // An answer known now.
  Deferred(support::Result<T> now) : state_(std::make_shared<deferred_internal::State<T>>()) {  // NOLINT: implicit
    state_->value = std::move(now);
  }
  Deferred(T value) : Deferred(support::Result<T>(std::move(value))) {}  // NOLINT: implicit
  Deferred(std::unexpected<support::Error> error) : Deferred(support::Result<T>(std::move(error))) {}  // NOLINT

  // An answer to come, and the promise that gives it.
  static std::pair<Deferred, Promise<T>> Make() {
    auto state = std::make_shared<deferred_internal::State<T>>();
    return {Deferred(state), Promise<T>(state)};
  }

  // The answer when it is already known (it is then taken out), else none.
  std::optional<support::Result<T>> TakeIfReady() {
    std::lock_guard guard(state_->lock);
    if (!state_->value || state_->delivered) return std::nullopt;
    state_->delivered = true;
    return std::move(*state_->value);
  }

  // Hands the answer to `sink` once: here when known, else where it is given.
  void Then(Sink sink) && {
    std::optional<support::Result<T>> now;
    {
      std::lock_guard guard(state_->lock);
      if (state_->delivered) return;
      if (!state_->value) {
        state_->sink = std::move(sink);
        return;
      }
      state_->delivered = true;
      now = std::move(*state_->value);
    }
    sink(std::move(*now));
  }

 private:
  explicit Deferred(std::shared_ptr<deferred_internal::State<T>> state) : state_(std::move(state)) {}
  std::shared_ptr<deferred_internal::State<T>> state_;
};

template <typename T>
class Promise {
 public:
  // Gives the answer; only the first call counts.
  void Fulfil(support::Result<T> r) const { keeper_->state->Deliver(std::move(r)); }

 private:
  friend class Deferred<T>;
  explicit Promise(std::shared_ptr<deferred_internal::State<T>> state)
      : keeper_(std::make_shared<deferred_internal::Keeper<T>>()) {
    keeper_->state = std::move(state);
  }
  std::shared_ptr<deferred_internal::Keeper<T>> keeper_;
};

}  // namespace quorvex::protocol
