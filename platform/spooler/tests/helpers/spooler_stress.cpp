// One writer of the concurrency test as a process of its own. Usage: spooler_stress WRITER PRINTER
#include <cstdio>
#include <cstdlib>

#include "platform/spooler/tests/stress_worker.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::string error = stress::run(static_cast<DWORD>(std::atoi(argv[1])), argv[2]);
  if (error.empty()) return 0;
  std::fprintf(stderr, "writer %s: %s\n", argv[1], error.c_str());
  return 1;
}
