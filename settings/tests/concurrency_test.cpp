// Several processes and threads writing and reading through cfgstore at once.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/spooler/winspool.h"
#include "settings/tests/cfgstore_binding.h"
#include "settings/tests/concurrent_writer.h"
#include "tests/support/temp_root.h"

extern char** environ;

namespace pallux::settings::testing {
namespace {

constexpr int kProcesses = 3;
constexpr int kThreads = 3;
constexpr int kRounds = 40;
// Writers are numbered across both kinds: processes take 0 to 2 and threads 3 to 5, so the
// sections W0 to W5 never overlap.
constexpr int kWriters = kProcesses + kThreads;

TEST(CfgStoreConcurrency, ProcessesAndThreadsLoseAndTearNothing) {
  pallux::testing::TempRoot root;
  CfgStore db;
  HANDLE printer = addPrinter("Office 1", "PX9000 PCL", "C:\\Drivers\\PX9000.PHD");
  ASSERT_NE(printer, nullptr);

  const std::string helper = (pallux::testing::testBinDir() / "cfgstore_worker").string();
  std::vector<pid_t> children;
  for (int writer = 0; writer < kProcesses; ++writer) {
    std::vector<std::string> args = {helper, "Office 1", std::to_string(writer),
                                     std::to_string(kRounds), std::to_string(kWriters)};
    // argv only points into args, which therefore has to stay alive and unchanged until
    // posix_spawn returns; the closing null pointer marks the end of the list.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, helper.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    children.push_back(pid);
  }

  const WriterEntryPoints entry{db.GetDword, db.SetDword, db.GetString, db.SetString};
  // Sized before the threads start, so each one assigns its own element without a lock and nothing
  // reallocates.
  std::vector<std::string> errors(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while the thread runs; the rest is
    // captured by reference and stays valid until the joins below.
    threads.emplace_back(
        [&, t] { errors[t] = runWriter(entry, printer, kProcesses + t, kRounds, kWriters); });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(errors[t], "") << "thread writer " << t;
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "worker process " << pid;
  }

  // Every writer's section holds all of its values afterwards.
  for (int writer = 0; writer < kWriters; ++writer) {
    const std::string section = "W" + std::to_string(writer);
    DWORD result = 1;
    const std::string names = listSection(db, printer, DB_STORE_PRINTER, section.c_str(), &result);
    EXPECT_EQ(result, 0u);
    // Each round stores a K and a T value, so 40 rounds give 80 names joined by 79 commas. The
    // user store receives only the K values, hence 40 names there.
    EXPECT_EQ(std::count(names.begin(), names.end(), ',') + 1, 2 * kRounds) << section;
    const std::string keys = listSection(db, nullptr, DB_STORE_USER, section.c_str(), &result);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), ',') + 1, kRounds) << section;
  }
  ClosePrinter(printer);
}

}  // namespace
}  // namespace pallux::settings::testing
