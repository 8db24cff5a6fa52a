// Several processes and threads write and read registry values and printer data at once;
// afterwards every value is there, whole.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/spooler/tests/stress_worker.h"
#include "tests/support/temp_root.h"

// Handed to posix_spawn below, so each writer process starts with this process's environment.
extern char** environ;

namespace {

TEST(SpoolerConcurrencyTest, ProcessesAndThreadsLoseNothing) {
  pallux::testing::TempRoot root;
  DRIVER_INFO_2A driver{3,
                        const_cast<char*>("Stress Driver"),
                        nullptr,
                        const_cast<char*>("/x/rendcore.so"),
                        const_cast<char*>("C:\\x.phd"),
                        nullptr};
  ASSERT_TRUE(AddPrinterDriverA(nullptr, 2, reinterpret_cast<BYTE*>(&driver)));
  PRINTER_INFO_2A info{};
  info.pPrinterName = const_cast<char*>("Stress");
  info.pPortName = const_cast<char*>("FILE:");
  info.pDriverName = const_cast<char*>("Stress Driver");
  HANDLE printer = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&info));
  ASSERT_NE(printer, nullptr);

  // Processes take the writer numbers 1 to 4 and threads 100 to 103. No number occurs twice, so a
  // value that is missing or wrong below can be traced to one writer.
  constexpr DWORD kProcesses = 4;
  constexpr DWORD kThreads = 4;
  const std::string helper = (pallux::testing::testBinDir() / "spooler_stress").string();
  std::vector<pid_t> children;
  for (DWORD p = 0; p < kProcesses; ++p) {
    // The argument vector needs writable characters, so the number lives in a string of its own.
    // It only has to last until posix_spawn returns, because the child has its own copy by then.
    std::string id = std::to_string(p + 1);
    char* argv[] = {const_cast<char*>(helper.c_str()), id.data(), const_cast<char*>("Stress"),
                    nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, helper.c_str(), nullptr, nullptr, argv, environ), 0);
    children.push_back(pid);
  }
  // Sized before the threads start, so each thread writes its own element and the vector never
  // moves. No lock is needed, since the elements are read only after the joins.
  std::vector<std::string> threadErrors(kThreads);
  std::vector<std::thread> threads;
  for (DWORD t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &threadErrors] { threadErrors[t] = stress::run(100 + t, "Stress"); });
  // The joins come before the next ASSERT: a failed ASSERT returns from the test, and destroying a
  // std::thread that is still joinable ends the program.
  for (auto& t : threads) t.join();
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer process failed";
  }
  for (const auto& e : threadErrors) EXPECT_EQ(e, "");

  std::vector<DWORD> writers;
  for (DWORD p = 0; p < kProcesses; ++p) writers.push_back(p + 1);
  for (DWORD t = 0; t < kThreads; ++t) writers.push_back(100 + t);
  const auto size = static_cast<DWORD>(stress::kWords * sizeof(DWORD));
  for (DWORD writer : writers) {
    HKEY key = nullptr;
    std::string path = "Software\\Stress\\W" + std::to_string(writer);
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                               nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // The count is checked before the contents, so a surplus value under the key shows as well as
    // a lost one.
    EXPECT_EQ(values, static_cast<DWORD>(stress::kValuesPerWriter));
    for (DWORD i = 0; i < stress::kValuesPerWriter; ++i) {
      std::string name = stress::valueName(writer, i);
      std::vector<DWORD> back(stress::kWords);
      // The size goes in as the room and comes back as the bytes stored, so it is set afresh for
      // every value.
      DWORD got = size;
      ASSERT_EQ(RegQueryValueExA(key, name.c_str(), nullptr, nullptr,
                                 reinterpret_cast<BYTE*>(back.data()), &got),
                ERROR_SUCCESS)
          << name;
      EXPECT_EQ(back, stress::pattern(writer, i)) << name;
      // The same name and pattern are expected in the printer's data too, so one writer's work is
      // checked in both places.
      DWORD needed = 0;
      ASSERT_EQ(GetPrinterDataA(printer, name.data(), nullptr, reinterpret_cast<BYTE*>(back.data()),
                                size, &needed),
                ERROR_SUCCESS)
          << name;
      EXPECT_EQ(back, stress::pattern(writer, i)) << name;
    }
    RegCloseKey(key);
  }
  ClosePrinter(printer);
}

}  // namespace
