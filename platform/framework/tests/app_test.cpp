// Message maps and command routing through a small framework application on hidden windows:
// which handler a message or command reaches (derived class before base class, ranges, control
// notifications), state handlers that disable a command, the application object as the last
// stop of a command, and the application's life (InitInstance, the loop, ExitInstance).
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/framework/datetime.h"
#include "platform/framework/winapp.h"
#include "platform/ui/common_dialogs/msgbox.h"

namespace {

std::vector<std::string> events;

class CBaseWindow : public CWnd {
 public:
  void OnShared() { events.push_back("base shared"); }
  void OnBaseOnly() { events.push_back("base only"); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBaseWindow, CWnd)
ON_COMMAND(100, OnShared)
ON_COMMAND(101, OnBaseOnly)
END_MESSAGE_MAP()

constexpr UINT kRefresh = 0x658;

class CMainWindow : public CBaseWindow {
 public:
  int OnCreate(CREATESTRUCTA* cs) {
    events.push_back(std::string("create ") + cs->lpszName);
    return CWnd::OnCreate(cs);
  }
  void OnDestroy() { events.push_back("destroy"); }
  void OnTimer(UINT_PTR id) {
    events.push_back("timer " + std::to_string(id));
    KillTimer(id);
    DestroyWindow();
  }
  BOOL OnCopyData(CWnd*, COPYDATASTRUCT* cds) {
    events.push_back("copydata " + std::string(static_cast<const char*>(cds->lpData)));
    return 0x5A;
  }
  LRESULT OnRefresh(WPARAM wParam, LPARAM) {
    events.push_back("refresh");
    return static_cast<LRESULT>(wParam) + 1;
  }
  void OnShared() { events.push_back("main shared"); }
  void OnRange(UINT id) { events.push_back("range " + std::to_string(id)); }
  void OnUpdateLocked(CCmdUI* ui) { ui->Enable(!locked); }
  void OnLocked() { events.push_back("locked command"); }
  void OnClicked() { events.push_back("clicked"); }
  void OnNameChanged() { events.push_back("name changed"); }
  bool locked = true;
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CMainWindow, CBaseWindow)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_TIMER()
ON_WM_COPYDATA()
ON_MESSAGE(kRefresh, OnRefresh)
ON_COMMAND(100, OnShared)
ON_COMMAND_RANGE(200, 205, OnRange)
ON_UPDATE_COMMAND_UI(300, OnUpdateLocked)
ON_COMMAND(300, OnLocked)
ON_BN_CLICKED(400, OnClicked)
ON_EN_CHANGE(401, OnNameChanged)
END_MESSAGE_MAP()

// Like a dialog: commands it does not handle go on to the application object.
class CRoutingWindow : public CMainWindow {
 public:
  BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) override {
    if (CMainWindow::OnCmdMsg(id, code, extra, info)) return TRUE;
    CWinApp* app = AfxGetApp();
    return app != nullptr && app->OnCmdMsg(id, code, extra, info);
  }
};

class CTestApp : public CWinApp {
 public:
  CTestApp() : CWinApp("Test") {}
  BOOL InitInstance() override {
    events.push_back(std::string("init [") + m_lpCmdLine + "]");
    if (!startWindow) return FALSE;
    auto* main = new CRoutingWindow;
    main->CreateEx(0, nullptr, "Main", 0, 0, 0, 10, 10, nullptr, nullptr);
    m_pMainWnd = main;
    owned = main;
    main->PostMessage(WM_COMMAND, 500);  // the application's own command
    main->SetTimer(7, 0, nullptr);
    return TRUE;
  }
  int ExitInstance() override {
    events.push_back("exit");
    return CWinApp::ExitInstance() + 3;
  }
  void OnAppCommand() { events.push_back("app command"); }
  bool startWindow = true;
  CWnd* owned = nullptr;
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
ON_COMMAND(500, OnAppCommand)
END_MESSAGE_MAP()

// A handler that lets a framework exception through, as showing a time no date stands for does.
constexpr UINT kShowTime = 0x659;

class CTimeWindow : public CWnd {
 public:
  LRESULT OnShowTime(WPARAM wParam, LPARAM) {
    shown = CTime(static_cast<LONGLONG>(wParam)).Format("%c");
    return 1;
  }
  CString shown;
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTimeWindow, CWnd)
ON_MESSAGE(kShowTime, OnShowTime)
END_MESSAGE_MAP()

TEST(WindowProcedure, AFrameworkExceptionOfAHandlerIsReportedOnceAndTheWindowGoesOn) {
  constexpr auto kNoDate = static_cast<WPARAM>(std::numeric_limits<LONGLONG>::max());
  CTimeWindow window;
  ASSERT_TRUE(window.CreateEx(0, nullptr, "Times", 0, 0, 0, 10, 10, nullptr, nullptr));
  std::vector<std::u16string> boxes;
  pallux::ui::setMessageBoxAnswerer([&](const pallux::ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    // The window repaints under the box and fails again: no second box.
    EXPECT_EQ(window.SendMessage(kShowTime, kNoDate), 0);
    return IDOK;
  });
  EXPECT_EQ(window.SendMessage(kShowTime, kNoDate), 0);
  pallux::ui::setMessageBoxAnswerer({});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], u"An internal error stopped the last action.");
  EXPECT_EQ(window.SendMessage(kShowTime, 1700000000), 1);
  EXPECT_FALSE(window.shown.IsEmpty());
  window.DestroyWindow();
}

class MessageMaps : public ::testing::Test {
 protected:
  void SetUp() override {
    events.clear();
    ASSERT_TRUE(window_.CreateEx(0, nullptr, "Statwatch - P", 0, 0, 0, 10, 10, nullptr, nullptr));
  }
  CMainWindow window_;
};

TEST_F(MessageMaps, MessagesAndCommandsReachTheirHandlers) {
  EXPECT_EQ(events, std::vector<std::string>{"create Statwatch - P"});
  EXPECT_EQ(CWnd::FromHandle(window_.m_hWnd), &window_);
  HWND control = window_.m_hWnd;  // any non-null handle marks a control notification
  struct Case {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    const char* event;  // nullptr: none
    LRESULT result;
  };
  const Case cases[] = {
      {WM_COMMAND, 100, 0, "main shared", 0},  // the derived class's entry first
      {WM_COMMAND, 101, 0, "base only", 0},    // then the base class's
      {WM_COMMAND, 203, 0, "range 203", 0},
      {WM_COMMAND, 206, 0, nullptr, 0},
      {WM_COMMAND, 300, 0, nullptr, 0},  // disabled by its state handler
      {WM_COMMAND, 400, reinterpret_cast<LPARAM>(control), "clicked", 0},
      {WM_COMMAND, (0x0300u << 16) | 401, reinterpret_cast<LPARAM>(control), "name changed", 0},
      {WM_COMMAND, (0x0300u << 16) | 400, reinterpret_cast<LPARAM>(control), nullptr, 0},
      {kRefresh, 41, 0, "refresh", 42},
      {WM_USER + 5, 0, 0, nullptr, 0},  // no entry: the default procedure
  };
  for (const auto& c : cases) {
    events.clear();
    EXPECT_EQ(window_.SendMessage(c.message, c.wParam, c.lParam), c.result)
        << c.message << "/" << c.wParam;
    EXPECT_EQ(events,
              c.event != nullptr ? std::vector<std::string>{c.event} : std::vector<std::string>{})
        << c.message << "/" << c.wParam;
  }
  window_.locked = false;
  events.clear();
  window_.SendMessage(WM_COMMAND, 300);
  EXPECT_EQ(events, std::vector<std::string>{"locked command"});

  std::string text = "_{P}_ NORMAL";
  COPYDATASTRUCT cds{0, static_cast<DWORD>(text.size() + 1), text.data()};
  events.clear();
  EXPECT_EQ(window_.SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 0x5A);
  EXPECT_EQ(events, std::vector<std::string>{"copydata _{P}_ NORMAL"});
}

TEST_F(MessageMaps, CommandStateQueries) {
  CCmdUI ui;
  ui.m_nID = 300;
  EXPECT_TRUE(ui.DoUpdate(&window_, TRUE));
  EXPECT_FALSE(ui.m_bEnabled);
  window_.locked = false;
  EXPECT_TRUE(ui.DoUpdate(&window_, TRUE));
  EXPECT_TRUE(ui.m_bEnabled);

  CCmdUI handled;  // a command with a handler and no state handler stays enabled
  handled.m_nID = 101;
  EXPECT_FALSE(handled.DoUpdate(&window_, TRUE));
  EXPECT_TRUE(handled.m_bEnabled);
  CCmdUI orphan;  // nobody handles 999
  orphan.m_nID = 999;
  EXPECT_FALSE(orphan.DoUpdate(&window_, TRUE));
  EXPECT_FALSE(orphan.m_bEnabled);
  AFX_CMDHANDLERINFO info{};
  EXPECT_TRUE(window_.OnCmdMsg(203, CN_COMMAND, nullptr, &info));
  EXPECT_EQ(info.pTarget, &window_);
  EXPECT_TRUE(events.empty() || events.back() != "range 203");  // asked, not run
}

TEST_F(MessageMaps, WindowDestroyedWithItsObjectAndSubclassing) {
  HWND hwnd = nullptr;
  {
    CMainWindow temp;
    temp.CreateEx(0, nullptr, "Temp", 0, 0, 0, 1, 1, nullptr, nullptr);
    hwnd = temp.m_hWnd;
    events.clear();
  }
  // The derived object is gone by then, so its handlers are not reached (as in the framework).
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(IsWindow(hwnd));

  // A window of another class is subclassed: its messages reach the map, the rest its own
  // procedure.
  HWND edit = CreateWindowExA(0, "EDIT", "old", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  CMainWindow wrapper;
  ASSERT_TRUE(wrapper.SubclassWindow(edit));
  events.clear();
  EXPECT_EQ(wrapper.SendMessage(kRefresh, 1), 2);
  wrapper.SetWindowText("new");
  CString text;
  wrapper.GetWindowText(text);
  EXPECT_EQ(text, "new");
  EXPECT_EQ(wrapper.UnsubclassWindow(), edit);
  EXPECT_EQ(SendMessageA(edit, kRefresh, 1, 0), 0);
  DestroyWindow(edit);
  EXPECT_EQ(events, std::vector<std::string>{"refresh"});
}

TEST(Application, RunsUntilTheMainWindowGoesAndRoutesCommandsToItself) {
  events.clear();
  {
    CTestApp app;
    EXPECT_EQ(AfxGetApp(), &app);
    int code = AfxWinMain();
    EXPECT_EQ(code, 3);  // WM_QUIT 0 from the main window's end, plus ExitInstance's own 3
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    delete app.owned;
    std::vector<std::string> expected = {"init [" + std::string(app.m_lpCmdLine) + "]",
                                         "create Main",
                                         "app command",
                                         "timer 7",
                                         "destroy",
                                         "exit"};
    EXPECT_EQ(events, expected);
  }
  EXPECT_EQ(AfxGetApp(), nullptr);
}

TEST(Application, FailedInitInstanceEndsAtOnce) {
  events.clear();
  CTestApp app;
  app.startWindow = false;
  EXPECT_EQ(AfxWinMain(), 3);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1], "exit");
}

}  // namespace
