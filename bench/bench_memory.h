// Resident memory of a benchmark process: the kernel's high-water mark (VmHWM), which writing
// "5" to /proc/self/clear_refs resets to the current resident size, and the process's peak.
#pragma once

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace pallux::bench {

// A value of /proc/self/status in kB, -1 when missing.
inline long statusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
  return -1;
}

// Sets the high-water mark of the resident memory back to the current resident size; false
// where the kernel refuses (the mark then stays the process's peak so far).
inline bool resetPeak() {
  FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (f == nullptr) return false;
  const bool ok = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && ok;
}

inline long maxRssKb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace pallux::bench
