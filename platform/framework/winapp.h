// The application object: one per program, made before the program's entry (a global object
// of a class derived from CWinApp). AfxWinMain runs it: InitInstance, then the message loop
// (Run) while InitInstance said TRUE, then ExitInstance, whose result is the exit code. The
// loop ends with WM_QUIT, which the destruction of the main window posts.
#pragma once

#include "platform/framework/wnd.h"

class PALLUX_API CWinApp : public CCmdTarget {
  DECLARE_DYNAMIC(CWinApp)
 public:
  explicit CWinApp(LPCSTR appName = nullptr);
  ~CWinApp() override;
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  virtual BOOL InitInstance() { return TRUE; }
  // Reads and dispatches messages until WM_QUIT, then ExitInstance.
  virtual int Run();
  // The code of the WM_QUIT that ended the loop (0 when there was none).
  virtual int ExitInstance();
  // Offers a message to the windows from its own up to the main window.
  virtual BOOL PreTranslateMessage(MSG* msg);
  virtual BOOL OnIdle(LONG count);
  // A framework exception that a window's handling of a message let through: shown to the user
  // in a message box (a CUserException has told the user already) and the message taken as
  // handled, so that the program goes on. The result stands for the message's (-1 for
  // WM_CREATE, else 0). The caller deletes the exception.
  virtual LRESULT ProcessWndProcException(CException* e, const MSG* msg);

  // Icons and cursors of the resource module; the system's cursors and icons (IDC_*, IDI_*).
  HICON LoadIcon(UINT id) const;
  HICON LoadIcon(LPCSTR name) const;
  HCURSOR LoadCursor(UINT id) const;
  HCURSOR LoadCursor(LPCSTR name) const;
  HCURSOR LoadStandardCursor(LPCSTR name) const;
  HICON LoadStandardIcon(LPCSTR name) const;
  // Controls are drawn by the window layer with their three-dimensional look already.
  BOOL Enable3dControls() { return TRUE; }
  BOOL Enable3dControlsStatic() { return TRUE; }

  LPCSTR m_pszAppName;
  HINSTANCE m_hInstance = nullptr;
  // The command line after the program's name.
  LPSTR m_lpCmdLine = nullptr;
  int m_nCmdShow = 1;
  CWnd* m_pMainWnd = nullptr;

 protected:
  MSG m_msgCur{};

  DECLARE_MESSAGE_MAP()
};

PALLUX_API CWinApp* AfxGetApp();
PALLUX_API CWnd* AfxGetMainWnd();
PALLUX_API HINSTANCE AfxGetInstanceHandle();
// Programs call this at their start; the window layer's controls need nothing more.
inline void AfxEnableControlContainer() {}
// Runs the application object (call it from main); the exit code.
PALLUX_API int AfxWinMain();
