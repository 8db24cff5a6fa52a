// Test helper: takes the named mutex given as argument 1 and says "held" on stdout; then, for
// each line on stdin: "release" releases it once and says "released", "exit" ends the process
// (holding or not), end of input ends it too.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/ui/system/synch.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  HANDLE m = CreateMutexA(nullptr, FALSE, argv[1]);
  if (m == nullptr) return 3;
  DWORD r = WaitForSingleObject(m, INFINITE);
  std::printf("%s\n", r == WAIT_OBJECT_0 ? "held" : r == WAIT_ABANDONED ? "abandoned" : "failed");
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "release") {
      std::printf("%s\n", ReleaseMutex(m) ? "released" : "not-owner");
      std::fflush(stdout);
    } else if (line == "exit") {
      break;
    }
  }
  return 0;
}
