// Second process for the file tests (root from PALLUX_ROOT):
//   open <path> <shareMode>         tries a read open; exit code = 0 or the Windows error
//   hold <path> <shareMode>         opens for read and write, prints "ready", holds the file
//                                   until stdin closes
//   ini <file> <prefix> <threads> <keys>   writes keys "<prefix>-<thread>-<n>" from threads
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/fs/file.h"
#include "platform/fs/profile.h"

int main(int argc, char** argv) {
  if (argc < 3) return 100;
  const std::string mode = argv[1];
  const char* path = argv[2];
  if (mode == "open" && argc == 4) {
    HANDLE h = CreateFileA(path, GENERIC_READ, std::strtoul(argv[3], nullptr, 0), nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
    CloseHandle(h);
    return 0;
  }
  if (mode == "hold" && argc == 4) {
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, std::strtoul(argv[3], nullptr, 0),
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
    std::printf("ready\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    CloseHandle(h);
    return 0;
  }
  if (mode == "ini" && argc == 6) {
    const std::string prefix = argv[3];
    const int threads = std::atoi(argv[4]);
    const int keys = std::atoi(argv[5]);
    std::vector<std::thread> workers;
    int failures = 0;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] {
        for (int k = 0; k < keys; ++k) {
          std::string key = prefix + "-" + std::to_string(t) + "-" + std::to_string(k);
          if (!WritePrivateProfileStringA("Shared", key.c_str(), key.c_str(), path))
            __atomic_add_fetch(&failures, 1, __ATOMIC_RELAXED);
        }
      });
    }
    for (auto& w : workers) w.join();
    return failures == 0 ? 0 : 1;
  }
  return 100;
}
