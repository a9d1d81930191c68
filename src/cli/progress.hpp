// A progress line on standard error ("linting 12/340 files") for runs long
// enough to wonder about: drawn only when standard error is a terminal, not
// before the run has taken a second, at most ten times a second, and wiped
// when the run ends. Tick may be called from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

namespace quorvex::cli {

class Progress {
 public:
  // `verb` starts the line ("linting"); `total` is the number of files.
  Progress(std::string verb, std::size_t total);
  ~Progress();  // wipes the line if it was drawn
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // One more file done.
  void Tick();

 private:
  const std::string verb_;
  const std::size_t total_;
  const bool terminal_;
  const std::chrono::steady_clock::time_point start_;
  std::mutex lock_;
  std::size_t done_ = 0;                            // guarded by lock_
  bool drawn_ = false;                              // guarded by lock_
  std::chrono::steady_clock::time_point lastDraw_;  // guarded by lock_
};

}  // namespace quorvex::cli
