// The named mutex within a process and across processes (helper program mutex_holder).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "platform/base/lasterror.h"
#include "platform/ui/system/synch.h"
#include "tests/support/line_process.h"
#include "tests/support/temp_root.h"

namespace {

// The helper program holding a named mutex, talked to line by line.
class Holder : public pallux::testing::LineProcess {
 public:
  // The name becomes the helper's argument 1. The helper prints its first line only after its own
  // wait has ended, so reading "held" tells the test that the other process owns the mutex.
  explicit Holder(const char* name) : LineProcess("mutex_holder", {name}) {}
};

class NamedMutex : public ::testing::Test {
 protected:
  pallux::testing::TempRoot root_;
};

TEST_F(NamedMutex, RecursiveWithinTheOwningThread) {
  HANDLE m = CreateMutexA(nullptr, FALSE, "SNMPBusy");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0);
  // The owner's second wait returns at once and raises the count to 2, so two releases are needed.
  // After the first one another thread still times out, and a third release fails.
  EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(m));
  DWORD other = WAIT_FAILED;
  // The probe runs in its own thread because this thread, as the owner, would be granted the mutex
  // again. The join comes before other is read.
  std::thread([&] { other = WaitForSingleObject(m, 0); }).join();
  EXPECT_EQ(other, WAIT_TIMEOUT) << "still held once";
  EXPECT_TRUE(ReleaseMutex(m));
  SetLastError(0);
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
  EXPECT_TRUE(CloseHandle(m));
}

TEST_F(NamedMutex, AnotherThreadWaitsForTheRelease) {
  HANDLE m = CreateMutexA(nullptr, TRUE, "SNMPBusy");  // created here, so owned at once
  ASSERT_NE(m, nullptr);
  DWORD result = WAIT_FAILED;
  BOOL releasedByWaiter = FALSE;
  std::thread waiter([&] {
    result = WaitForSingleObject(m, INFINITE);
    releasedByWaiter = ReleaseMutex(m);
  });
  // The waiter may reach its wait before or after this release, and both orders give the same
  // results.
  EXPECT_TRUE(ReleaseMutex(m));
  waiter.join();
  EXPECT_EQ(result, WAIT_OBJECT_0);
  EXPECT_TRUE(releasedByWaiter);
  CloseHandle(m);
}

TEST_F(NamedMutex, NamesAndHandles) {
  HANDLE a = CreateMutexA(nullptr, FALSE, "One\\Name");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE b = CreateMutexA(nullptr, TRUE, "One\\Name");
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_NE(a, b);
  // Ownership is taken through b and given back through a, so the count is zero again before the
  // handles are closed.
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0) << "initial ownership not given twice";
  EXPECT_TRUE(ReleaseMutex(a)) << "both handles name one mutex";
  HANDLE c = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "One\\Name");
  EXPECT_NE(c, nullptr);
  SetLastError(0);
  EXPECT_EQ(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "Nobody"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  for (HANDLE h : {a, b, c}) EXPECT_TRUE(CloseHandle(h));
  SetLastError(0);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(NamedMutex, HeldAcrossProcesses) {
  Holder holder("SNMPBusy");
  // Waiting for "held" fixes the order. Without it the zero wait below could get the mutex before
  // the helper does.
  ASSERT_EQ(holder.line(), "held");
  HANDLE m = CreateMutexA(nullptr, FALSE, "SNMPBusy");
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(m, 20), WAIT_TIMEOUT);
  holder.say("release");
  ASSERT_EQ(holder.line(), "released");
  EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(m));
  holder.say("exit");
  CloseHandle(m);
}

TEST_F(NamedMutex, ADeadOwnerFreesIt) {
  Holder holder("SNMPBusy");
  ASSERT_EQ(holder.line(), "held");
  holder.kill();
  HANDLE m = CreateMutexA(nullptr, FALSE, "SNMPBusy");
  // An abandoned wait still gives ownership, so the release that follows must succeed. The next
  // wait then reports a plain WAIT_OBJECT_0.
  EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0) << "abandonment is told once";
  ReleaseMutex(m);
  CloseHandle(m);
}

TEST_F(NamedMutex, AnotherProcessWaitsForOurRelease) {
  HANDLE m = CreateMutexA(nullptr, FALSE, "SNMPBusy");
  ASSERT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0);
  // Its "held" can come only after the release below, so reading the line any earlier would block
  // for good.
  Holder holder("SNMPBusy");  // blocks in its wait
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(holder.line(), "held");
  holder.say("exit");
  CloseHandle(m);
}

}  // namespace
