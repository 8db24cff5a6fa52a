/*
 * Keeps the program's application object, runs its message loop and turns the quit message into
 * the exit code. The constructor registers the object in theApp, so it has to exist before
 * AfxWinMain looks it up. Run offers each message to PreTranslateMessage and dispatches it only if
 * no window took it; when the queue is empty, OnIdle drops the temporary wrapper objects. The last
 * message stays in m_msgCur, where ExitInstance reads the code of WM_QUIT.
 */
#include "platform/framework/winapp.h"

#include <atomic>
#include <string>

#include "platform/base/command_line.h"
#include "platform/framework/dialog.h"
#include "platform/framework/gdi.h"
#include "platform/framework/menu.h"
#include "platform/loader/module.h"
#include "platform/ui/core/qt_app.h"
#include "platform/ui/resources/winimage.h"

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

namespace {

std::atomic<CWinApp*> theApp{nullptr};

}  // namespace

CWinApp::CWinApp(LPCSTR appName) : m_pszAppName(appName) {
  theApp.store(this);
}

// Clears the registration only if it still names this object, so a later application object stays
// registered when an earlier one goes.
CWinApp::~CWinApp() {
  CWinApp* self = this;
  theApp.compare_exchange_strong(self, nullptr);
}

int CWinApp::Run() {
  LONG idleCount = 0;
  while (true) {
    // The peek leaves the message in the queue. With none waiting, OnIdle is called with a rising
    // count for as long as it returns TRUE, and then GetMessageA blocks.
    if (!PeekMessageA(&m_msgCur, nullptr, 0, 0, PM_NOREMOVE)) {
      while (OnIdle(idleCount++)) {
      }
    }
    BOOL got = GetMessageA(&m_msgCur, nullptr, 0, 0);
    // 0 means WM_QUIT and -1 a failure; both end the loop.
    if (got <= 0) break;
    idleCount = 0;
    if (!PreTranslateMessage(&m_msgCur)) {
      TranslateMessage(&m_msgCur);
      DispatchMessageA(&m_msgCur);
    }
  }
  return ExitInstance();
}

LRESULT CWinApp::ProcessWndProcException(CException* e, const MSG* msg) {
  pallux::framework::ReportException(e);
  // -1 as the answer to WM_CREATE makes the creation of the window fail.
  return msg != nullptr && msg->message == WM_CREATE ? -1 : 0;
}

int CWinApp::ExitInstance() {
  return m_msgCur.message == WM_QUIT ? static_cast<int>(m_msgCur.wParam) : 0;
}

BOOL CWinApp::PreTranslateMessage(MSG* msg) {
  HWND main = m_pMainWnd != nullptr ? m_pMainWnd->m_hWnd : nullptr;
  // The link leads to the parent of a child and to the owner of a top-level window. The main
  // window is still asked before the walk stops; a message without a window is offered to nobody.
  for (HWND hwnd = msg->hwnd; hwnd != nullptr;
       hwnd = reinterpret_cast<HWND>(GetWindowLongPtrA(hwnd, GWLP_HWNDPARENT))) {
    CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
    if (wnd != nullptr && wnd->PreTranslateMessage(msg)) return TRUE;
    if (hwnd == main) break;
  }
  return FALSE;
}

BOOL CWinApp::OnIdle(LONG) {
  // Pointers from the FromHandle functions to temporary objects end here, so they must not be kept
  // across an idle pass.
  CWnd::DeleteTempMap();
  CMenu::DeleteTempMap();
  CGdiObject::DeleteTempMap();
  CDC::DeleteTempMap();
  return FALSE;
}

HICON CWinApp::LoadIcon(UINT id) const {
  return LoadIcon(MAKEINTRESOURCEA(id));
}

HICON CWinApp::LoadIcon(LPCSTR name) const {
  return ::LoadIconA(AfxGetResourceHandle(), name);
}

HCURSOR CWinApp::LoadCursor(UINT id) const {
  return LoadCursor(MAKEINTRESOURCEA(id));
}

HCURSOR CWinApp::LoadCursor(LPCSTR name) const {
  return ::LoadCursorA(AfxGetResourceHandle(), name);
}

HCURSOR CWinApp::LoadStandardCursor(LPCSTR name) const {
  return ::LoadCursorA(nullptr, name);
}

HICON CWinApp::LoadStandardIcon(LPCSTR name) const {
  return ::LoadIconA(nullptr, name);
}

CWinApp* AfxGetApp() {
  return theApp.load();
}

CWnd* AfxGetMainWnd() {
  CWinApp* app = AfxGetApp();
  return app != nullptr ? app->m_pMainWnd : nullptr;
}

HINSTANCE AfxGetInstanceHandle() {
  CWinApp* app = AfxGetApp();
  return app != nullptr && app->m_hInstance != nullptr ? app->m_hInstance
                                                       : GetModuleHandleA(nullptr);
}

int AfxWinMain() {
  CWinApp* app = AfxGetApp();
  if (app == nullptr) return -1;
  // Static because m_lpCmdLine points into this string and is read for as long as the program
  // runs.
  static std::string arguments(pallux::base::argumentsOfCommandLine(GetCommandLineA()));
  app->m_hInstance = GetModuleHandleA(nullptr);
  app->m_lpCmdLine = arguments.data();
  // The program's windows are widgets: the process's widget application comes first.
  pallux::ui::ensureQtApplication();
  int code;
  // When InitInstance refuses, no loop runs and a main window it already made is destroyed first.
  if (!app->InitInstance()) {
    if (app->m_pMainWnd != nullptr) app->m_pMainWnd->DestroyWindow();
    code = app->ExitInstance();
  } else {
    code = app->Run();
  }
  CWnd::DeleteTempMap();
  return code;
}
