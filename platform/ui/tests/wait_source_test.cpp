// Descriptors a thread watches while it reads its message queue: what is ready is handled on
// that thread whether it waits (GetMessage, WaitMessage) or only peeks, and handed back when
// the thread can no longer watch.
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/ui/core/wait_source.h"
#include "platform/ui/core/winuser.h"

namespace {

constexpr UINT kReady = WM_USER + 41;
constexpr UINT_PTR kGuardTimer = 0x7FFF0002;

// An eventfd the test makes readable; the watcher drains it and posts kReady to the window.
// Each test runs on a thread of its own, whose queue no earlier test has handed to Qt.
class WatchedFd : public ::testing::Test {
 protected:
  void SetUp() override { fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }
  void TearDown() override { ::close(fd_); }
  template <typename Body>
  void onFreshThread(Body body) {
    std::thread t([&] {
      window_ = CreateWindowExA(0, "EDIT", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
      body();
      if (id_ != 0) pallux::ui::unwatchFd(id_);
      DestroyWindow(window_);
    });
    t.join();
  }
  std::uint64_t watch() {
    id_ = pallux::ui::watchFdOnWindowThread(
        window_, fd_,
        [this] {
          std::uint64_t v;
          if (::read(fd_, &v, sizeof v) == sizeof v) {
            readOn_ = GetCurrentThreadId();
            PostMessageA(window_, kReady, static_cast<WPARAM>(v), 0);
          }
        },
        [this] { ++dropped_; });
    return id_;
  }
  void signal(std::uint64_t v = 1) { ASSERT_EQ(::write(fd_, &v, sizeof v), 8); }
  // Signals 7 from another thread while this one sleeps in GetMessage, and checks that the
  // watch brought it in on this thread.
  void expectSignalInsideTheWait() {
    std::thread other([this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      signal(7);
    });
    SetTimer(window_, kGuardTimer, 10000, nullptr);
    MSG m{};
    GetMessageA(&m, window_, 0, 0);
    KillTimer(window_, kGuardTimer);
    other.join();
    EXPECT_EQ(m.message, kReady)
        << "the guard timer ended the wait: the descriptor was not watched";
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_EQ(readOn_.load(), GetCurrentThreadId());
  }
  // Peeks (never waits) for a while of real time.
  bool peekFor(UINT message, MSG* out,
               std::chrono::milliseconds period = std::chrono::milliseconds(2000)) {
    auto end = std::chrono::steady_clock::now() + period;
    while (std::chrono::steady_clock::now() < end) {
      if (PeekMessageA(out, nullptr, 0, 0, PM_REMOVE) && out->message == message) return true;
    }
    return false;
  }

  int fd_ = -1;
  HWND window_ = nullptr;
  std::uint64_t id_ = 0;
  std::atomic<DWORD> readOn_{0};
  std::atomic<int> dropped_{0};
};

TEST_F(WatchedFd, ReadyDescriptorIsHandledOnTheWindowThreadInsideItsWait) {
  onFreshThread([&] {
    ASSERT_NE(watch(), 0u);
    expectSignalInsideTheWait();
  });
}

TEST_F(WatchedFd, AThreadThatOnlyPeeksSeesItToo) {
  onFreshThread([&] {
    ASSERT_NE(watch(), 0u);
    signal();
    MSG m{};
    EXPECT_TRUE(peekFor(kReady, &m));
  });
}

TEST_F(WatchedFd, QueuedMessagesComeBeforeWhatTheDescriptorBrings) {
  onFreshThread([&] {
    ASSERT_NE(watch(), 0u);
    signal();
    PostMessageA(window_, WM_USER + 1, 0, 0);
    MSG m{};
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 1u);
    EXPECT_TRUE(peekFor(kReady, &m));
  });
}

TEST_F(WatchedFd, UnwatchedDescriptorIsLeftAlone) {
  onFreshThread([&] {
    ASSERT_NE(watch(), 0u);
    pallux::ui::unwatchFd(id_);
    pallux::ui::unwatchFd(id_);  // twice, and unknown ids, are harmless
    id_ = 0;
    signal();
    MSG m{};
    EXPECT_FALSE(peekFor(kReady, &m, std::chrono::milliseconds(200)));
    std::uint64_t v = 0;
    EXPECT_EQ(::read(fd_, &v, sizeof v), 8) << "still unread";
    EXPECT_EQ(dropped_.load(), 0) << "an unwatch is not a drop";
  });
}

TEST_F(WatchedFd, RefusedForAWindowThatDoesNotExist) {
  onFreshThread([&] {
    EXPECT_EQ(pallux::ui::watchFdOnWindowThread(
                  reinterpret_cast<HWND>(0x7777), fd_, [] {}, [] {}),
              0u);
    EXPECT_EQ(pallux::ui::watchFdOnWindowThread(
                  window_, -1, [] {}, [] {}),
              0u);
  });
}

TEST_F(WatchedFd, HandedBackWhenTheWindowThreadEnds) {
  std::thread owner([&] {
    HWND w = CreateWindowExA(0, "EDIT", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(pallux::ui::watchFdOnWindowThread(
                  w, fd_, [] {}, [&] { ++dropped_; }),
              0u);
  });
  owner.join();
  EXPECT_EQ(dropped_.load(), 1);
}

// Once Qt runs the thread's events, what was watched without it is handed back, and a new watch
// goes through Qt's loop: inside the thread's own waits and Qt's, never from another thread.
TEST_F(WatchedFd, UnderQtTheWatchGoesThroughQtsLoop) {
  onFreshThread([&] {
    ASSERT_NE(watch(), 0u);
    int argc = 1;
    char name[] = "wait-source-test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    // The thread's next reading of its queue lets Qt's loop run it.
    MSG m{};
    PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
    EXPECT_EQ(dropped_.load(), 1);

    std::uint64_t fromOther = 1;
    std::thread([&] {
      fromOther = pallux::ui::watchFdOnWindowThread(
          window_, fd_, [] {}, [] {});
    }).join();
    EXPECT_EQ(fromOther, 0u) << "only the window's thread can make its notifier";

    ASSERT_NE(watch(), 0u);
    // Inside the thread's own wait.
    expectSignalInsideTheWait();

    // Inside Qt's own loop.
    readOn_ = 0;
    signal(3);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (readOn_.load() == 0 && std::chrono::steady_clock::now() < end)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    EXPECT_EQ(readOn_.load(), GetCurrentThreadId());

    // Unwatched: left alone.
    pallux::ui::unwatchFd(id_);
    id_ = 0;
    readOn_ = 0;
    signal();
    end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < end)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(readOn_.load(), 0u);
    std::uint64_t v = 0;
    EXPECT_EQ(::read(fd_, &v, sizeof v), 8) << "still unread";
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  });
}

}  // namespace
