// Window timers on the platform clock: virtual time moves only when the test says so.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/base/clock.h"
#include "platform/ui/core/winuser.h"

namespace {

LRESULT CALLBACK plainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class Timers : public ::testing::Test {
 protected:
  void SetUp() override {
    pallux::base::setClock(&clock_);
    window_ = CreateWindowExA(0, "EDIT", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(plainProc));
  }
  void TearDown() override {
    DestroyWindow(window_);
    pallux::base::setClock(nullptr);
  }
  // The timer ids that are due now, in the order the queue gives them.
  std::vector<UINT_PTR> due() {
    std::vector<UINT_PTR> ids;
    MSG m;
    while (PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) ids.push_back(m.wParam);
    return ids;
  }
  pallux::base::VirtualClock clock_;
  HWND window_ = nullptr;
};

TEST_F(Timers, FireWhenVirtualTimePassesThem) {
  DWORD start = GetTickCount();
  const UINT_PTR replyTimer = 0x4000 + 0x00100001;  // reply timer of a session: above 16 bits
  ASSERT_EQ(SetTimer(window_, replyTimer, 6000, nullptr), replyTimer);
  ASSERT_NE(SetTimer(window_, 7, 1000, nullptr), 0u);
  clock_.advance(999);
  EXPECT_TRUE(due().empty());
  clock_.advance(1);
  EXPECT_EQ(due(), (std::vector<UINT_PTR>{7}));
  clock_.advance(4999);
  EXPECT_EQ(due(), (std::vector<UINT_PTR>{7})) << "one WM_TIMER per timer, however late";
  clock_.advance(1);
  EXPECT_EQ(due(), (std::vector<UINT_PTR>{replyTimer}));
  EXPECT_EQ(GetTickCount() - start, 6000u);
  EXPECT_TRUE(KillTimer(window_, replyTimer));
  EXPECT_FALSE(KillTimer(window_, replyTimer));
  clock_.advance(6000);
  EXPECT_EQ(due(), (std::vector<UINT_PTR>{7}));
}

TEST_F(Timers, PeekWithoutRemovalLeavesTheTimerDue) {
  SetTimer(window_, 1, 100, nullptr);
  clock_.advance(100);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, window_, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_EQ(due(), (std::vector<UINT_PTR>{1}));
  EXPECT_TRUE(due().empty());
}

TEST_F(Timers, SettingAgainRestartsThePeriod) {
  SetTimer(window_, 1, 100, nullptr);
  clock_.advance(80);
  SetTimer(window_, 1, 100, nullptr);
  clock_.advance(80);
  EXPECT_TRUE(due().empty());
  clock_.advance(20);
  EXPECT_EQ(due(), (std::vector<UINT_PTR>{1}));
}

TEST_F(Timers, PostedMessagesComeBeforeTimers) {
  SetTimer(window_, 1, 100, nullptr);
  clock_.advance(100);
  PostMessageA(window_, WM_USER, 0, 0);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_TIMER);
}

TEST_F(Timers, DestroyingTheWindowKillsItsTimers) {
  HWND other = CreateWindowExA(0, "EDIT", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  SetTimer(other, 1, 100, nullptr);
  DestroyWindow(other);
  clock_.advance(1000);
  EXPECT_TRUE(due().empty());
}

thread_local int procTicks = 0;
void CALLBACK countingTimerProc(HWND, UINT, UINT_PTR, DWORD) {
  ++procTicks;
}

TEST_F(Timers, ThreadTimersWithAProcedure) {
  procTicks = 0;
  UINT_PTR id = SetTimer(nullptr, 0, 50, countingTimerProc);
  ASSERT_NE(id, 0u);
  clock_.advance(50);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  DispatchMessageA(&m);
  EXPECT_EQ(procTicks, 1);
  EXPECT_TRUE(KillTimer(nullptr, id));
}

// A thread blocked in GetMessage wakes when virtual time reaches its timer.
TEST_F(Timers, GetMessageWaitsForVirtualTime) {
  std::atomic<bool> waiting{false};
  std::atomic<UINT_PTR> fired{0};
  std::thread reader([&] {
    HWND w = CreateWindowExA(0, "EDIT", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    SetTimer(w, 42, 6000, nullptr);
    waiting = true;
    MSG m;
    if (GetMessageA(&m, nullptr, 0, 0) && m.message == WM_TIMER) fired = m.wParam;
    DestroyWindow(w);
  });
  while (!waiting) std::this_thread::yield();
  // Advancing in small steps races with the reader's wait; the timer must fire exactly once.
  for (int i = 0; i < 6; ++i) clock_.advance(1000);
  reader.join();
  EXPECT_EQ(fired.load(), 42u);
}

// With a Qt application on the thread, GetMessage waits inside Qt's dispatcher: Qt's own timers
// and events run during the wait, and a post from another thread ends it.
TEST_F(Timers, GetMessageKeepsQtEventsFlowing) {
  int argc = 1;
  char name[] = "timer_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  bool qtTimerRan = false;
  std::thread poster;
  QTimer::singleShot(0, [&] {
    qtTimerRan = true;
    poster = std::thread([w = window_] { PostMessageA(w, WM_USER + 7, 0, 0); });
  });
  MSG m;
  ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
  poster.join();
  EXPECT_TRUE(qtTimerRan);
  EXPECT_EQ(m.message, WM_USER + 7u);

  SetTimer(window_, 3, 500, nullptr);
  std::thread advancer([&] { clock_.advance(500); });
  ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
  advancer.join();
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_EQ(m.wParam, 3u);
}

}  // namespace

namespace {

thread_local int qtLoopTimers = 0;

LRESULT CALLBACK quitOnUserProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER + 9) QCoreApplication::exit(static_cast<int>(wParam));
  if (msg == WM_TIMER && ++qtLoopTimers == 2) QCoreApplication::exit(100);
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Qt's own loop (a modal dialog's, the application's) delivers posted messages and window
// timers to window procedures, as a Windows modal loop does.
TEST_F(Timers, QtsOwnLoopDeliversMessagesAndTimers) {
  qtLoopTimers = 0;
  int argc = 1;
  char name[] = "timer_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  HWND w = CreateWindowExA(0, "EDIT", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(quitOnUserProc));
  std::thread poster([w] { PostMessageA(w, WM_USER + 9, 7, 0); });
  EXPECT_EQ(app.exec(), 7);
  poster.join();

  // Timers fire twice as virtual time passes them twice.
  SetTimer(w, 5, 1000, nullptr);
  QTimer::singleShot(0, [&] {
    std::thread([&] { clock_.advance(1000); }).join();
    QTimer::singleShot(0, [&] { std::thread([&] { clock_.advance(1000); }).join(); });
  });
  EXPECT_EQ(app.exec(), 100);
  EXPECT_EQ(qtLoopTimers, 2);
  DestroyWindow(w);
}

TEST_F(Timers, PeekMessageLetsQtEventsRun) {
  int argc = 1;
  char name[] = "timer_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  bool ran = false;
  QTimer::singleShot(0, [&] { ran = true; });
  MSG m;
  for (int i = 0; i < 1000 && !ran; ++i) PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
  EXPECT_TRUE(ran);
}

}  // namespace

namespace {

// WaitMessage sleeps until something is there to take: a message posted by another thread, or
// (on the real clock) a timer coming due; on a virtual clock a thread with a timer is not put to
// sleep, as nothing but its own reading would move the time on.
TEST(WaitMessage, WakesForPostsAndDueTimers) {
  HWND window = CreateWindowExA(0, "EDIT", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(plainProc));
  MSG m;
  std::thread poster([window] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    PostMessageA(window, WM_USER + 5, 0, 0);
  });
  EXPECT_TRUE(WaitMessage());
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 5));
  poster.join();

  // A wait may end early (as on Windows); a loop of them sleeps until the timer is due, in a few
  // turns rather than thousands.
  ASSERT_NE(SetTimer(window, 3, 30, nullptr), 0u);
  int turns = 0;
  while (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE) && turns < 1000) {
    EXPECT_TRUE(WaitMessage());
    ++turns;
  }
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  EXPECT_LT(turns, 20);

  pallux::base::VirtualClock clock;
  pallux::base::setClock(&clock);
  EXPECT_TRUE(WaitMessage());  // returns at once
  pallux::base::setClock(nullptr);
  KillTimer(window, 3);
  DestroyWindow(window);
}

}  // namespace
