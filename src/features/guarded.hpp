// The boundary of every feature: an internal failure that escapes as an
// exception is logged as a broken invariant and the feature answers what it
// answers when nothing is known, so no exception leaves this module. Any
// thread.
#pragma once

#include <exception>
#include <string_view>
#include <utility>

#include "support/log.hpp"

namespace quorvex::features {

template <typename T, typename F>
T Guarded(std::string_view feature, T fallback, F&& answer) {
  try {
    return std::forward<F>(answer)();
  } catch (const std::exception& e) {
    support::logf("invariant: {} failed: {}", feature, e.what());
  } catch (...) {
    support::logf("invariant: {} failed", feature);
  }
  return fallback;
}

}  // namespace quorvex::features
