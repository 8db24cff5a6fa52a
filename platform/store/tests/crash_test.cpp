// A writer killed at any moment leaves the database whole, with each value at the generation
// it last committed or the one it was writing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/spooler/winspool.h"
#include "platform/store/database.h"
#include "platform/store/registry.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_root.h"

namespace {

// A child process whose standard output the test reads line by line.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
    pid_ = pallux::testing::spawnProgram(args.front(), {args.begin() + 1, args.end()}, -1, fds[1]);
    ::close(fds[1]);
    out_ = ::fdopen(fds[0], "r");
  }
  ~Child() {
    if (out_ != nullptr) std::fclose(out_);
  }

  // The next line, or false at the end of the output.
  bool readLine(std::string& line) {
    char buffer[64];
    if (std::fgets(buffer, sizeof(buffer), out_) == nullptr) return false;
    line = buffer;
    return true;
  }
  void kill() { ::kill(pid_, SIGKILL); }
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    return status;
  }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
};

std::string integrityCheck(const std::string& path) {
  sqlite3* db = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr);
    if (sqlite3_step(stmt) == SQLITE_ROW)
      result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return result;
}

// The generation a value holds, or -1 when its words disagree (a torn write).
long long generationOf(const std::vector<DWORD>& words, DWORD size) {
  if (size != words.size() * sizeof(DWORD)) return -1;
  for (DWORD w : words)
    if (w != words[0]) return -1;
  return words[0];
}

TEST(StoreCrashTest, AKilledWriterLeavesTheOldOrTheNewValue) {
  pallux::testing::TempRoot root;
  DRIVER_INFO_2A driver{3,
                        const_cast<char*>("Crash Driver"),
                        nullptr,
                        const_cast<char*>("/nonexistent/rendcore.so"),
                        const_cast<char*>("/nonexistent/model.phd"),
                        nullptr};
  ASSERT_TRUE(AddPrinterDriverA(nullptr, 2, reinterpret_cast<BYTE*>(&driver)));
  PRINTER_INFO_2A info{};
  info.pPrinterName = const_cast<char*>("Crash");
  info.pPortName = const_cast<char*>("FILE:");
  info.pDriverName = const_cast<char*>("Crash Driver");
  HANDLE printer = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&info));
  ASSERT_NE(printer, nullptr);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Crash", 0, nullptr, 0, KEY_READ, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);

  const std::string helper = (pallux::testing::testBinDir() / "store_crash_writer").string();
  long long next = 1;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    Child child({helper, std::to_string(next), "Crash"});
    std::string line;
    // Let it commit a varying number of generations, then kill it wherever it is.
    long long last = -1;
    for (int seen = 0; seen < 5 + round * 7 && child.readLine(line); ++seen)
      last = std::stoll(line);
    ASSERT_GE(last, next) << "the writer did not start";
    child.kill();
    while (child.readLine(line)) last = std::stoll(line);
    child.wait();

    EXPECT_EQ(integrityCheck(pallux::store::databasePath()), "ok");
    std::vector<DWORD> words(16 * 1024);
    DWORD size = static_cast<DWORD>(words.size() * sizeof(DWORD));
    ASSERT_EQ(RegQueryValueExA(key, "Value", nullptr, nullptr,
                               reinterpret_cast<BYTE*>(words.data()), &size),
              ERROR_SUCCESS);
    long long registry = generationOf(words, size);
    DWORD needed = 0;
    ASSERT_EQ(GetPrinterDataA(printer, const_cast<char*>("Value"), nullptr,
                              reinterpret_cast<BYTE*>(words.data()), size, &needed),
              ERROR_SUCCESS);
    long long data = generationOf(words, needed);
    // The last generation printed is in both; the writer may have been one step further.
    EXPECT_TRUE(registry == last || registry == last + 1) << registry << " vs " << last;
    EXPECT_TRUE(data == last || data == registry) << data << " vs " << last;
    next = registry + 1;
  }
  RegCloseKey(key);
  ClosePrinter(printer);
}

}  // namespace
