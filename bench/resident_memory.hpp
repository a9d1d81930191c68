// Resident memory of the benchmark process, for the memory figures.
#pragma once

#include <unistd.h>

#include <fstream>

namespace quorvex::bench {

// Resident memory of the process in bytes.
inline double ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

}  // namespace quorvex::bench
