// The framework's window-message entries: each unpacks its message's parameters into its
// handler's arguments (signed points, codes in the high word, handles as objects) and hands the
// handler's answer back as the message's result.
#include <string>
#include <vector>

#include <QTest>

#include "platform/framework/dialog.h"
#include "platform/framework/winapp.h"
#include "platform/ui/tests/widgets/ui_fixture.h"

namespace pallux::ui::testing {
namespace {

// Filled by whichever CProbe handler runs last and emptied before each row, so a message that
// reaches no handler leaves it empty and the comparison fails.
std::string got;
// The number is assigned at run time, so the map entry and the table row both read it from this
// variable.
const UINT kPing = RegisterWindowMessageA("PalluxFrameworkPing");
constexpr UINT kTabCode = static_cast<UINT>(-5);  // a notification code (negative)
// First of the ten control ids, 0x2000 to 0x2009, that the notification range entry accepts.
constexpr UINT kPingFromRange = 0x2000;

class CProbe : public CWnd {
 public:
  void OnSysCommand(UINT id, LPARAM lParam) {
    got = "syscommand " + std::to_string(id) + " " + std::to_string(lParam);
  }
  // The handle is never used as a cursor; only its bits are compared with the message's result.
  HCURSOR OnQueryDragIcon() {
    got = "dragicon";
    return reinterpret_cast<HCURSOR>(0x1234);
  }
  void OnInitMenuPopup(CMenu* menu, UINT index, BOOL sysMenu) {
    got = "popup " + std::to_string(menu != nullptr) + " " + std::to_string(index) + " " +
          std::to_string(sysMenu);
  }
  void OnLButtonDown(UINT flags, CPoint p) {
    got =
        "lbutton " + std::to_string(flags) + " " + std::to_string(p.x) + "," + std::to_string(p.y);
  }
  // Comparing with this shows that the handle in wParam was turned back into the permanent object
  // and not into a temporary one.
  void OnContextMenu(CWnd* wnd, CPoint p) {
    got = "context " + std::to_string(wnd == this) + " " + std::to_string(p.x) + "," +
          std::to_string(p.y);
  }
  void OnKeyDown(UINT key, UINT repeat, UINT flags) {
    got = "key " + std::to_string(key) + " " + std::to_string(repeat) + " " + std::to_string(flags);
  }
  // The position is printed as signed to show its sign extension: the high word 0xFFFE must arrive
  // as -2, where a plain widening would give 65534.
  void OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    got = "vscroll " + std::to_string(code) + " " + std::to_string(static_cast<int>(pos)) + " " +
          std::to_string(bar != nullptr);
  }
  HBRUSH OnCtlColor(CDC* dc, CWnd*, UINT kind) {
    got = "ctlcolor " + std::to_string(kind) + " " + std::to_string(dc != nullptr);
    return reinterpret_cast<HBRUSH>(0x77);
  }
  BOOL OnEraseBkgnd(CDC*) {
    got = "erase";
    return TRUE;
  }
  void OnShowWindow(BOOL show, UINT status) {
    got = "show " + std::to_string(show) + " " + std::to_string(status);
  }
  LRESULT OnPing(WPARAM wParam, LPARAM) {
    got = "ping " + std::to_string(wParam);
    return 99;
  }
  // The answer goes out through the pointer, unlike that of the other handlers. The code is
  // printed as signed so that -5 stays readable.
  void OnTab(UINT id, NMHDR* header, LRESULT* result) {
    got = "notify " + std::to_string(id) + " " + std::to_string(static_cast<int>(header->code));
    *result = 5;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CProbe, CWnd)
ON_WM_SYSCOMMAND()
ON_WM_QUERYDRAGICON()
ON_WM_INITMENUPOPUP()
ON_WM_LBUTTONDOWN()
ON_WM_CONTEXTMENU()
ON_WM_KEYDOWN()
ON_WM_VSCROLL()
ON_WM_CTLCOLOR()
ON_WM_ERASEBKGND()
ON_WM_SHOWWINDOW()
ON_REGISTERED_MESSAGE(kPing, OnPing)
ON_NOTIFY_RANGE(kTabCode, kPingFromRange, kPingFromRange + 9, OnTab)
END_MESSAGE_MAP()

class FrameworkMessages : public UiTest {};

TEST_F(FrameworkMessages, EntriesUnpackTheirParametersAndAnswer) {
  CProbe probe;
  ASSERT_TRUE(probe.CreateEx(0, nullptr, "Sonde", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
  HMENU menu = CreatePopupMenu();
  // The id is 0x2003, inside the range. The sender is the probe itself, so the notification is
  // first offered back to it as a reflected one; it has no entry for that, and the range entry
  // then takes it.
  NMHDR header{probe.m_hWnd, kPingFromRange + 3, kTabCode};
  struct Row {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::string handled;
    LRESULT result;  // -1: not compared
  };
  // Some expected numbers worked out: 0x00140028 is passed on whole and is 1310760 in decimal;
  // 0x01500003 splits into repeat count 3 and flags 0x150, which is 336; MK_LBUTTON with MK_SHIFT
  // is 1 + 4 = 5; WM_CTLCOLORSTATIC lies 6 above WM_CTLCOLORMSGBOX, which gives kind 6, and its
  // null device context gives the 0.
  for (const Row& row : std::vector<Row>{
           {WM_SYSCOMMAND, 16, 0x00140028, "syscommand 16 1310760", -1},
           {WM_QUERYDRAGICON, 0, 0, "dragicon", 0x1234},
           {WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(2, 1), "popup 1 2 1", -1},
           {WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(-3, 40), "lbutton 5 -3,40", -1},
           {WM_CONTEXTMENU, reinterpret_cast<WPARAM>(probe.m_hWnd), MAKELPARAM(-1, -1),
            "context 1 -1,-1", -1},
           {WM_KEYDOWN, VK_DOWN, 0x01500003, "key 40 3 336", -1},
           {WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 0xFFFE), 0, "vscroll 5 -2 0", -1},
           {WM_CTLCOLORSTATIC, 0, 0, "ctlcolor 6 0", 0x77},
           {WM_SHOWWINDOW, TRUE, 3, "show 1 3", -1},
           {kPing, 7, 0, "ping 7", 99},
           {WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header),
            "notify " + std::to_string(kPingFromRange + 3) + " -5", 5},
       }) {
    got.clear();
    LRESULT result = probe.SendMessage(row.message, row.wParam, row.lParam);
    EXPECT_EQ(got, row.handled) << "message 0x" << std::hex << row.message;
    if (row.result != -1) {
      EXPECT_EQ(result, row.result) << "message 0x" << std::hex << row.message;
    }
  }
  // The menu was never set on the window, so destroying the window would not free it.
  DestroyMenu(menu);
  probe.DestroyWindow();
}

// F1 in a top-level window whose map has the help entry: the main window is asked for its help
// command; without a main window the request goes on to the default handling.
constexpr UINT kHelpCommand = 57666;
// Counts the help commands that reach the main window; set to zero before each case.
int helpCommands = 0;

class CHelpMain : public CWnd {
 public:
  void OnHelp() { ++helpCommands; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CHelpMain, CWnd)
ON_COMMAND(kHelpCommand, OnHelp)
END_MESSAGE_MAP()

class CHelpAsker : public CWnd {
 public:
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CHelpAsker, CWnd)
ON_WM_HELPINFO()
END_MESSAGE_MAP()

TEST_F(FrameworkMessages, F1InATopLevelWindowRunsTheMainWindowsHelpCommand) {
  CHelpMain main;
  ASSERT_TRUE(main.CreateEx(0, nullptr, "Principal", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
  CHelpAsker asker;
  ASSERT_TRUE(
      asker.CreateEx(0, nullptr, "Outil", WS_POPUP | WS_VISIBLE, 60, 0, 50, 50, nullptr, nullptr));
  CWinApp* app = AfxGetApp();
  // The application object outlives this test, so its main window is remembered and put back.
  CWnd* mainBefore = app->m_pMainWnd;
  struct Case {
    CWnd* mainWindow;
    Qt::KeyboardModifiers mods;
    int commands;
  };
  // With Shift held the main window exists but must not be asked, because only a plain F1 counts
  // as the help key.
  for (const Case& c : {Case{&main, Qt::NoModifier, 1}, Case{nullptr, Qt::NoModifier, 0},
                        Case{&main, Qt::ShiftModifier, 0}}) {
    app->m_pMainWnd = c.mainWindow;
    helpCommands = 0;
    asker.SetFocus();
    QTest::keyClick(widgetOf(asker.m_hWnd), Qt::Key_F1, c.mods);
    EXPECT_EQ(helpCommands, c.commands) << "main window " << (c.mainWindow != nullptr);
  }
  // Must come before main is destroyed: destroying the window that m_pMainWnd names clears the
  // pointer and posts WM_QUIT.
  app->m_pMainWnd = mainBefore;
  asker.DestroyWindow();
  main.DestroyWindow();
}

}  // namespace
}  // namespace pallux::ui::testing
