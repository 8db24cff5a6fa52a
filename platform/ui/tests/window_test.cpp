// Window classes, window procedures and subclassing, messages and their queue.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/ui/core/winuser.h"

namespace {

// What a test window procedure saw, in order.
thread_local std::vector<UINT>* seen = nullptr;
// The answer to WM_CREATE: 0 lets creation go on and -1 stops it. SetUp puts it back to 0 for each
// test.
thread_local LRESULT createResult = 0;

// The log pointer belongs to the thread, so a call on another thread finds null and records
// nothing. The cross-thread test uses this to tell where the procedure ran.
LRESULT CALLBACK recordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (seen != nullptr) seen->push_back(msg);
  if (msg == WM_CREATE) return createResult;
  // A recognisable answer, so tests can see a result travel back: 9 gives 10 and 41 gives 42.
  if (msg == WM_USER + 1) return static_cast<LRESULT>(wParam + 1);
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taken as a baseline for the leak check in TearDown.
    before_ = pallux::ui::windowCount();
    seen = &log_;
    createResult = 0;
    WNDCLASSA wc{};
    wc.lpfnWndProc = recordingProc;
    // Room for two pointer-sized values, at offsets 0 and sizeof(LONG_PTR). The extra-bytes test
    // depends on exactly this much.
    wc.cbWndExtra = 2 * sizeof(LONG_PTR);
    wc.lpszClassName = "PalluxTestWindow";
    RegisterClassA(&wc);  // kept across tests: a second registration fails, which is fine
  }
  void TearDown() override {
    // Cut off first, because the log dies with the fixture while the procedure stays registered.
    seen = nullptr;
    MSG m;
    // Tests on one thread share its queue, so what is left over is thrown away before the next
    // test can read it.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    EXPECT_EQ(pallux::ui::windowCount(), before_) << "a window leaked";
  }
  HWND make(const char* cls = "PalluxTestWindow", const char* title = "t") {
    return CreateWindowExA(0, cls, title, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  }
  std::vector<UINT> log_;
  std::size_t before_ = 0;
};

TEST_F(Windows, LifeCycleMessagesInOrder) {
  HWND w = make();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(IsWindow(w));
  EXPECT_TRUE(DestroyWindow(w));
  EXPECT_FALSE(IsWindow(w));
  // The comparison is exact, so any further message during creation or destruction would fail it.
  EXPECT_EQ(log_, (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
  SetLastError(0);
  EXPECT_FALSE(DestroyWindow(w));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(Windows, CreateFailsWhenTheProcedureSaysNo) {
  // The count in TearDown also checks that the half-made window was removed.
  createResult = -1;
  EXPECT_EQ(make(), nullptr);
  SetLastError(0);
  EXPECT_EQ(make("NoSuchClass"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST_F(Windows, ClassesAreUniqueByNameWithoutRegardToCase) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = recordingProc;
  wc.lpszClassName = "palluxtestwindow";
  SetLastError(0);
  EXPECT_EQ(RegisterClassA(&wc), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  // The same rule guards a built-in class, here against a name in capitals.
  wc.lpszClassName = "EDIT";
  EXPECT_EQ(RegisterClassA(&wc), 0) << "the system class is there from the start";
}

TEST_F(Windows, HandlesAreNeverReused) {
  HWND a = make();
  DestroyWindow(a);
  HWND b = make();
  // If the value came back, the stale handle would silently name the new window.
  EXPECT_NE(a, b);
  EXPECT_FALSE(IsWindow(a));
  DestroyWindow(b);
}

// The EDIT pop-up that the status module makes and subclasses: its text, its procedure chain.
thread_local WNDPROC editProc = nullptr;
thread_local std::vector<std::pair<UINT, WPARAM>>* subclassSeen = nullptr;

// Hands each message on to the procedure it replaced, so the EDIT behaviour stays whole. It needs
// editProc to be set before the first message arrives.
LRESULT CALLBACK subclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (subclassSeen != nullptr) subclassSeen->push_back({msg, wParam});
  return CallWindowProcA(editProc, hwnd, msg, wParam, lParam);
}

TEST_F(Windows, EditWindowSubclassedKeepsItsDefaultBehaviour) {
  HWND w = CreateWindowExA(0, "edit", "OVRA SNMP", 0x80880100, 100, 50, 200, 200, nullptr, nullptr,
                           nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  char title[32];
  EXPECT_EQ(GetWindowTextA(w, title, sizeof title), 9);
  EXPECT_STREQ(title, "OVRA SNMP");
  // The style's top bit is set, so this also checks that it is not spread as a sign into the upper
  // half of the wider result.
  EXPECT_EQ(GetWindowLongPtrA(w, GWL_STYLE), static_cast<LONG_PTR>(0x80880100u));

  std::vector<std::pair<UINT, WPARAM>> got;
  subclassSeen = &got;
  // The call that installs the new procedure returns the old one, and no message is sent before it
  // is stored.
  editProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclassProc)));
  ASSERT_NE(editProc, nullptr);
  EXPECT_EQ(GetWindowLongPtrA(w, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(subclassProc));

  // A timer id above 16 bits reaches the procedure whole.
  PostMessageA(w, WM_TIMER, 0x00104001, 0);
  // A sent message runs the procedure at once, while the timer posted before it waits in the
  // queue. So WM_SETTEXT is recorded first.
  SendMessageA(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("renamed"));
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  DispatchMessageA(&m);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].first, WM_SETTEXT);
  EXPECT_EQ(got[1], (std::pair<UINT, WPARAM>{WM_TIMER, 0x00104001}));
  // Asked only after the size check, because this message passes through the subclass too and adds
  // a third entry.
  EXPECT_EQ(SendMessageA(w, WM_GETTEXTLENGTH, 0, 0), 7) << "the EDIT procedure still ran";
  // Ends the recording before the messages of DestroyWindow and keeps the pointer from outliving
  // the vector.
  subclassSeen = nullptr;
  DestroyWindow(w);
}

TEST_F(Windows, WindowLongsAndExtraBytes) {
  HWND w = make();
  // A leftover code is planted so that the next check proves success clears it. Only then can a
  // caller tell a previous value of 0 from a failure.
  SetLastError(1234);
  EXPECT_EQ(SetWindowLongPtrA(w, GWLP_USERDATA, 77), 0);
  EXPECT_EQ(GetLastError(), 0u) << "a previous value of 0 is no failure";
  EXPECT_EQ(GetWindowLongPtrA(w, GWLP_USERDATA), 77);
  EXPECT_EQ(SetWindowLongPtrA(w, sizeof(LONG_PTR), 5), 0);
  EXPECT_EQ(GetWindowLongPtrA(w, sizeof(LONG_PTR)), 5);
  // The two slots end at this offset, so it is the first one out of range.
  EXPECT_EQ(SetWindowLongPtrA(w, 2 * sizeof(LONG_PTR), 5), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX_WINDOW) << "past the class's extra bytes";
  DestroyWindow(w);
}

TEST_F(Windows, ChildrenGoWithTheirParent) {
  HWND parent = make();
  HWND child = CreateWindowExA(0, "PalluxTestWindow", "c", WS_CHILD, 0, 0, 0, 0, parent, nullptr,
                               nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  DestroyWindow(parent);
  EXPECT_FALSE(IsWindow(child));
}

TEST_F(Windows, PostedMessagesComeInOrderAndHonourFilters) {
  HWND a = make();
  HWND b = make();
  PostMessageA(a, WM_USER + 1, 1, 0);
  PostMessageA(b, WM_USER + 2, 2, 0);
  PostMessageA(nullptr, WM_USER + 3, 3, 0);  // a thread message
  MSG m;
  // The filter passes over the earlier message for a, and PM_NOREMOVE leaves b's in the queue, so
  // it still appears in the final order.
  ASSERT_TRUE(PeekMessageA(&m, b, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER + 2u);
  // Equal lower and upper bounds pick out a single message number.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER + 3, WM_USER + 3, PM_REMOVE));
  EXPECT_EQ(m.hwnd, nullptr);
  std::vector<UINT> order;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) order.push_back(m.message);
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST_F(Windows, MessagesForADestroyedWindowAreDropped) {
  HWND w = make();
  PostMessageA(w, WM_USER, 0, 0);
  DestroyWindow(w);
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  SetLastError(0);
  EXPECT_FALSE(PostMessageA(w, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(Windows, GetMessageEndsOnQuitAfterWhatWasPostedBefore) {
  HWND w = make();
  PostMessageA(w, WM_USER + 1, 41, 0);
  PostQuitMessage(3);
  MSG m;
  ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
  // The procedure answers 41 + 1.
  EXPECT_EQ(DispatchMessageA(&m), 42);
  // The quit is reported only once the earlier message has been taken, and its wParam carries the
  // exit code 3.
  EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), FALSE);
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 3u);
  DestroyWindow(w);
}

TEST_F(Windows, SendMessageToAnotherThreadRunsOnTheOwnersThread) {
  HWND w = make();
  // Drops the creation messages so that only the sent one can appear.
  log_.clear();
  std::atomic<LRESULT> result{0};
  // The sender blocks until this thread reads its queue; the procedure runs here (the log is
  // this thread's), then the sender posts to end the wait.
  std::thread sender([&] {
    result = SendMessageA(w, WM_USER + 1, 9, 0);
    PostMessageA(w, WM_USER + 5, 0, 0);
  });
  MSG m;
  // The sent message is run inside this call without being returned. It comes back only with the
  // posted WM_USER + 5.
  ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
  sender.join();
  EXPECT_EQ(m.message, WM_USER + 5u);
  EXPECT_EQ(result.load(), 10);
  // WM_USER + 5 is absent because it was taken from the queue but never dispatched.
  EXPECT_EQ(log_, (std::vector<UINT>{WM_USER + 1}));
  DestroyWindow(w);
}

TEST_F(Windows, OnlyTheOwningThreadDestroys) {
  HWND w = make();
  // Starts as TRUE, so the check fails if the thread never stores a result.
  BOOL destroyed = TRUE;
  DWORD error = 0;
  std::thread([&] {
    destroyed = DestroyWindow(w);
    // The last error is kept per thread, so it has to be read on the thread that made the call.
    error = GetLastError();
  }).join();
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(error, ERROR_ACCESS_DENIED);
  DestroyWindow(w);
}

}  // namespace
