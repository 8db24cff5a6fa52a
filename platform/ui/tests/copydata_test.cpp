// Windows across processes: FindWindow by class and title, synchronous WM_COPYDATA both ways
// with a real second process (helper window_peer), unique handles, a dead process's socket,
// and the refusal of another user's socket.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/base/lasterror.h"
#include "platform/fs/root.h"
#include "platform/ui/core/copydata.h"
#include "platform/ui/core/remote_windows.h"
#include "tests/support/line_process.h"
#include "tests/support/temp_root.h"

namespace {

namespace sfs = std::filesystem;
using pallux::testing::LineProcess;
using pallux::ui::handleValue;
using pallux::ui::toHwnd;

// Drives the window functions of this process against window_peer, a helper that takes one command
// per say() and answers with lines read by line(). The fixture registers a window class for each
// test, and makeMain adds the window the peer can find and send to. Messages to that window reach
// mainProc, which leaves their text in received and ends the test's message loop. Reading the
// peer's "hwnd" line before using its window also keeps the two processes in step.
constexpr int kSlotShift = pallux::ui::detail::kSlotShift;

std::string received;  // what our window got last

// Records "wParam dwData text", as in "77 5 hello". cbData counts the closing zero, hence the
// minus 1, and must be at least 1. The result 0x5A5A is what the sender gets back.
LRESULT CALLBACK mainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA) {
    auto* cds = reinterpret_cast<COPYDATASTRUCT*>(lParam);
    received = std::to_string(wParam) + " " + std::to_string(cds->dwData) + " " +
               std::string(static_cast<const char*>(cds->lpData), cds->cbData - 1);
    PostQuitMessage(0);
    return 0x5A5A;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class CopyData : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA wc{};
    wc.lpfnWndProc = mainProc;
    wc.lpszClassName = "PxTestMain";
    RegisterClassA(&wc);
  }
  // The window goes before its class, as a class still in use cannot be unregistered in Win32.
  // main_ stays null in a test that made no window.
  void TearDown() override {
    if (main_ != nullptr) DestroyWindow(main_);
    UnregisterClassA("PxTestMain", nullptr);
  }
  // Keeps one handle for TearDown, so call it once per test.
  HWND makeMain(const char* title) {
    main_ = CreateWindowExA(0, "PxTestMain", title, WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                            nullptr, nullptr);
    return main_;
  }
  // Reads the number after a leading word: "hwnd 1f" gives 0x1f. A line that starts otherwise,
  // such as "<eof>", gives 0, which the tests take as no window.
  static std::uint32_t hexAfter(const std::string& line, const std::string& word) {
    if (line.rfind(word + " ", 0) != 0) return 0;
    return static_cast<std::uint32_t>(std::stoul(line.substr(word.size() + 1), nullptr, 16));
  }
  static std::string hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", v);
    return buf;
  }

  pallux::testing::TempRoot root_;
  HWND main_ = nullptr;
};

TEST_F(CopyData, FindAndCopyDataBetweenTwoProcessesBothWays) {
  HWND ours = makeMain("Statwatch - Test Printer");
  ASSERT_NE(ours, nullptr);
  LineProcess peer("window_peer", {});
  peer.say("window PxPeer Statwatch - Salle 2");
  std::uint32_t theirs = hexAfter(peer.line(), "hwnd");
  // The bits from kSlotShift up name the owning process, the bits below them the window within it.
  ASSERT_NE(theirs, 0u);
  // Handles carry each process's slot: never equal, and still 32-bit values.
  EXPECT_NE(theirs >> kSlotShift, handleValue(ours) >> kSlotShift);
  EXPECT_NE(theirs >> kSlotShift, 0u);

  struct Find {
    const char* cls;
    const char* title;
    std::uint32_t expected;
  };
  // An expected 0 stands for a null result; a null class or title matches anything.
  const Find finds[] = {
      {nullptr, "Statwatch - Salle 2", theirs},
      {"pxpeer", nullptr, theirs},  // the class in any case
      {"PxPeer", "Statwatch - Salle 2", theirs},
      {nullptr, "statwatch - salle 2", 0},  // the title exactly
      {"Other", "Statwatch - Salle 2", 0},
      {nullptr, "Statwatch - Salle", 0},
      {nullptr, "Statwatch - Test Printer", handleValue(ours)},  // our own first
  };
  for (const auto& f : finds)
    EXPECT_EQ(handleValue(FindWindowA(f.cls, f.title)), f.expected)
        << (f.cls ? f.cls : "-") << " / " << (f.title ? f.title : "-");
  EXPECT_EQ(handleValue(FindWindowW(nullptr, u"Statwatch - Salle 2")), theirs);

  // Ours to theirs: the answer is the peer's window procedure's result.
  peer.say("serve");
  std::string command = "_{Salle 2}_ NORMAL";
  COPYDATASTRUCT cds{0, static_cast<DWORD>(command.size() + 1), command.data()};
  LRESULT r = SendMessageA(toHwnd(theirs), WM_COPYDATA, 1234, reinterpret_cast<LPARAM>(&cds));
  // The text has 18 characters, 19 with its zero, so the peer answers 0xC0DE0013; the 19 appears
  // again in the line it prints.
  EXPECT_EQ(r, static_cast<LRESULT>(0xC0DE0000u + command.size() + 1));
  EXPECT_EQ(peer.line(), "copydata 1234 0 19 _{Salle 2}_ NORMAL");
  std::string quit = "quit";
  COPYDATASTRUCT q{0, 5, quit.data()};
  SendMessageA(toHwnd(theirs), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&q));
  EXPECT_EQ(peer.line(), "copydata 0 0 5 quit");
  EXPECT_EQ(peer.line(), "served");

  // Theirs to ours: our thread runs the procedure while it reads its messages.
  peer.say("find Statwatch - Test Printer");
  EXPECT_EQ(hexAfter(peer.line(), "found"), handleValue(ours));
  peer.say("send " + hex(handleValue(ours)) + " hello");
  // The peer's send waits for our procedure, so the messages must be run before its "result" line
  // is read; mainProc's PostQuitMessage ends the loop.
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  EXPECT_EQ(received, "77 5 hello");
  EXPECT_EQ(peer.line(), "result 5a5a");
  peer.say("exit");
  EXPECT_EQ(peer.wait(), 0);
}

// A killed peer gets no chance to remove its socket, so the file's disappearance shows that our
// side cleaned up.
TEST_F(CopyData, ADeadProcessIsNotFoundAndItsSocketGoes) {
  LineProcess peer("window_peer", {});
  peer.say("window PxPeer Ghost");
  std::uint32_t ghost = hexAfter(peer.line(), "hwnd");
  ASSERT_NE(ghost, 0u);
  // The socket is named by the slot in decimal, taken from the upper bits of the handle.
  sfs::path socket = pallux::ui::detail::windowsRunFolder(root_.path()) /
                     (std::to_string(ghost >> kSlotShift) + ".sock");
  EXPECT_TRUE(sfs::exists(socket));
  peer.kill();
  // This search is what meets the dead socket, so it must come before the check that the file is
  // gone.
  EXPECT_EQ(FindWindowA(nullptr, "Ghost"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(sfs::exists(socket));
  std::string text = "x";
  COPYDATASTRUCT cds{0, 2, text.data()};
  // Clears the error left by FindWindowA, so the next check sees only what the send reports.
  SetLastError(0);
  EXPECT_EQ(SendMessageA(toHwnd(ghost), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(CopyData, RunFolderIsPrivateAndOtherMessagesDoNotCross) {
  makeMain("Private");
  struct stat st {};
  ASSERT_EQ(::stat(pallux::ui::detail::windowsRunFolder(root_.path()).c_str(), &st), 0);
  // The mask drops the file type bits; 0700 leaves the folder to its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  LineProcess peer("window_peer", {});
  peer.say("window PxPeer Plain");
  std::uint32_t theirs = hexAfter(peer.line(), "hwnd");
  SetLastError(0);
  // The window exists, yet only WM_COPYDATA is carried across; another message fails as if the
  // handle were unknown.
  EXPECT_EQ(SendMessageA(toHwnd(theirs), WM_USER + 1, 1, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  peer.say("exit");
  EXPECT_EQ(peer.wait(), 0);
}

// Another user's process on the same root: its socket is refused (we never talk to it), and
// its run folder is not used for ours.
TEST_F(CopyData, AnotherUsersSocketIsRefused) {
  // Both the chown below and starting the helper under another user id need root.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a helper as another user";
  constexpr uid_t kNobody = 65534;
  std::string tmpl = (sfs::temp_directory_path() / "pallux-foreign-XXXXXX").string();
  // mkdtemp writes the final name into tmpl, so the path is taken from it only afterwards.
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  sfs::path foreign = tmpl;
  ASSERT_EQ(::chown(foreign.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chmod(foreign.c_str(), 0755), 0);
  ::setenv("PALLUX_ROOT", foreign.c_str(), 1);
  // setRoot changes this process only; the variable set above is what a child can inherit, so both
  // are set before the helper starts and both are put back later.
  pallux::fs::setRoot(foreign);
  {
    LineProcess peer("window_peer", {}, kNobody);
    peer.say("window PxPeer Foreign");
    std::string line = peer.line();
    // The helper ended without a word, so the root is restored before skipping; later tests would
    // otherwise use the removed folder.
    if (line == "<eof>") {
      pallux::fs::setRoot(root_.path());
      ::setenv("PALLUX_ROOT", root_.path().c_str(), 1);
      sfs::remove_all(foreign);
      GTEST_SKIP() << "the helper cannot run as another user here";
    }
    std::uint32_t theirs = hexAfter(line, "hwnd");
    ASSERT_NE(theirs, 0u);
    // Shows that the socket is really there, so the null result below means a refusal and not an
    // empty folder.
    EXPECT_TRUE(sfs::exists(pallux::ui::detail::windowsRunFolder(foreign) /
                            (std::to_string(theirs >> kSlotShift) + ".sock")));
    EXPECT_EQ(FindWindowA(nullptr, "Foreign"), nullptr);
    std::string text = "_{P}_ NORMAL";
    COPYDATASTRUCT cds{0, static_cast<DWORD>(text.size() + 1), text.data()};
    EXPECT_EQ(SendMessageA(toHwnd(theirs), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 0);
    // Our window is not published in a folder of another user.
    HWND ours = makeMain("Mine");
    // Creation still succeeds; the window is merely not reachable from other processes.
    ASSERT_NE(ours, nullptr);
    EXPECT_FALSE(sfs::exists(pallux::ui::detail::windowsRunFolder(foreign) /
                             (std::to_string(handleValue(ours) >> kSlotShift) + ".sock")));
    peer.say("exit");
    EXPECT_EQ(peer.wait(), 0);
  }
  pallux::fs::setRoot(root_.path());
  ::setenv("PALLUX_ROOT", root_.path().c_str(), 1);
  // With an error code the removal does not throw, so a leftover folder cannot fail the test.
  std::error_code ec;
  sfs::remove_all(foreign, ec);
}

}  // namespace
