// The framework's window: a CWnd is attached to a window handle; the window's messages go
// through the object's WindowProc, which looks them up in the message maps and otherwise
// hands them to the window's default procedure. Windows made by CreateEx of the framework's
// own class see every message from the first; other windows are subclassed when attached by
// SubclassWindow. The object of a window is found with FromHandle.
#pragma once

#include "platform/framework/cmdtarget.h"
#include "platform/framework/cstring.h"

// The window procedure of windows whose messages go through their CWnd.
PALLUX_EXPORT LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

class PALLUX_API CWnd : public CCmdTarget {
  DECLARE_DYNCREATE(CWnd)
 public:
  CWnd() = default;
  // A window still attached is destroyed with its object.
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd = nullptr;
  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }  // NOLINT

  // The object attached to a window; for a window without one, a temporary object that lives
  // until DeleteTempMap (the application deletes them when idle). Null for no window.
  static CWnd* FromHandle(HWND hwnd);
  static CWnd* FromHandlePermanent(HWND hwnd);
  static void DeleteTempMap();
  BOOL Attach(HWND hwnd);
  HWND Detach();
  // Attaches and sends the window's messages through this object from now on.
  BOOL SubclassWindow(HWND hwnd);
  HWND UnsubclassWindow();

  // className null: the framework's own window class.
  virtual BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                        int y, int width, int height, HWND parent, HMENU idOrMenu,
                        LPVOID param = nullptr);
  virtual BOOL DestroyWindow();

  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  void SetWindowText(LPCSTR text);
  void GetWindowText(CString& text) const;
  int GetDlgCtrlID() const;
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc);
  BOOL KillTimer(UINT_PTR id);
  CWnd* GetParent() const;

  // Called by the application's message loop for messages to this window or its children;
  // TRUE when the message was dealt with.
  virtual BOOL PreTranslateMessage(MSG* msg);
  // The message being handled on this thread.
  static const MSG* GetCurrentMessage();
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  // WM_COMMAND: menu and accelerator commands that a state handler disabled are dropped;
  // the rest go to OnCmdMsg.
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // The default handling of the current message.
  LRESULT Default();
  // After the window is gone (the object is detached); an object that owns itself deletes
  // itself here.
  virtual void PostNcDestroy() {}

  // The framework's handlers: the default handling.
  int OnCreate(CREATESTRUCTA*) { return static_cast<int>(Default()); }
  void OnDestroy() { Default(); }
  void OnClose() { Default(); }
  void OnTimer(UINT_PTR) { Default(); }
  void OnSize(UINT, int, int) { Default(); }
  BOOL OnCopyData(CWnd*, COPYDATASTRUCT*) { return static_cast<BOOL>(Default()); }

  WNDPROC m_pfnSuper = nullptr;
  friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);

  DECLARE_MESSAGE_MAP()
};

// The framework's window class (registered on first use).
PALLUX_API LPCSTR AfxWndClassName();
