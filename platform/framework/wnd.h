// The framework's window: a CWnd is attached to a window handle; the window's messages go
// through the object's WindowProc, which looks them up in the message maps and otherwise
// hands them to the window's default procedure. Windows made by CreateEx of the framework's
// own class see every message from the first; other windows are subclassed when attached by
// SubclassWindow. The object of a window is found with FromHandle.
#pragma once

#include "platform/framework/cmdtarget.h"
#include "platform/framework/cstring.h"
#include "platform/framework/geometry.h"
#include "platform/ui/common_dialogs/msgbox.h"
#include "platform/ui/resources/winmenu.h"

class CDC;
class CDataExchange;
class CFont;
class CMenu;
class CScrollBar;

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

  // Dialog items and their values.
  CWnd* GetDlgItem(int id) const;
  void SetDlgItemText(int id, LPCSTR text);
  int GetDlgItemText(int id, CString& text) const;
  int GetDlgItemText(int id, LPSTR text, int maxCount) const;
  void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE);
  UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const;
  void CheckDlgButton(int id, UINT check);
  UINT IsDlgButtonChecked(int id) const;
  void CheckRadioButton(int firstId, int lastId, int checkId);
  // The id of the checked button of first..last; 0 when none is checked.
  int GetCheckedRadioButton(int firstId, int lastId) const;
  LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  // Attaches this object to the dialog item and subclasses it.
  BOOL SubclassDlgItem(UINT id, CWnd* parent);

  // Data exchange between the object's members and its controls (DoDataExchange): save TRUE
  // reads the controls, FALSE fills them. FALSE when a value was refused; the focus is then on
  // the control that held it. Control notifications that arrive meanwhile are not handled.
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  // Offers every child control's command to its state handlers (CCmdUI) on target.
  void UpdateDialogControls(CCmdTarget* target, BOOL disableIfNoHandler);

  // Window state, position and painting.
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const;
  BOOL IsWindowVisible() const;
  BOOL IsIconic() const;
  BOOL ShowWindow(int command);
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
  void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);
  BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
  void GetWindowRect(LPRECT rect) const;
  void GetClientRect(LPRECT rect) const;
  void ClientToScreen(LPPOINT point) const;
  void ClientToScreen(LPRECT rect) const;
  void ScreenToClient(LPPOINT point) const;
  void ScreenToClient(LPRECT rect) const;
  // Centres the window on its owner (or alternate, or the screen).
  void CenterWindow(CWnd* alternate = nullptr);
  void Invalidate(BOOL erase = TRUE);
  void InvalidateRect(LPCRECT rect, BOOL erase = TRUE);
  void UpdateWindow();
  BOOL RedrawWindow(LPCRECT rect = nullptr, void* region = nullptr,
                    UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
  CWnd* SetFocus();
  static CWnd* GetFocus();
  CWnd* SetCapture();
  BOOL SetForegroundWindow();
  CWnd* GetWindow(UINT relation) const;
  DWORD GetStyle() const;
  DWORD GetExStyle() const;
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT swpFlags = 0);
  int GetWindowTextLength() const;
  int GetWindowText(LPSTR text, int maxCount) const;
  void SetFont(CFont* font, BOOL redraw = TRUE);
  CFont* GetFont() const;
  HICON SetIcon(HICON icon, BOOL big);
  HICON GetIcon(BOOL big) const;
  CMenu* GetMenu() const;
  BOOL SetMenu(CMenu* menu);
  CMenu* GetSystemMenu(BOOL revert) const;
  BOOL DrawMenuBar();
  CDC* GetDC();
  int ReleaseDC(CDC* dc);
  int SetScrollPos(int bar, int pos, BOOL redraw = TRUE);
  int GetScrollPos(int bar) const;
  void SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw = TRUE);
  BOOL SetScrollInfo(int bar, LPSCROLLINFO info, BOOL redraw = TRUE);
  BOOL GetScrollInfo(int bar, LPSCROLLINFO info, UINT mask = SIF_ALL);
  void ScrollWindow(int dx, int dy, LPCRECT rect = nullptr, LPCRECT clip = nullptr);
  int MessageBox(LPCSTR text, LPCSTR caption = nullptr, UINT type = MB_OK);
  void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0,
                                BOOL deep = TRUE);
  virtual void DoDataExchange(CDataExchange*) {}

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

  // WM_NOTIFY: goes to the ON_NOTIFY entries of the control's id and code.
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
  // A message a control sent its parent (commands, drawing, measuring, colours, scrolling),
  // offered back to the control's own object first; TRUE when it dealt with it.
  virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  // Offers the current message to the object of the control hwnd (OnChildNotify).
  static BOOL ReflectLastMsg(HWND control, LRESULT* result = nullptr);

 public:
  // The framework's handlers: the default handling (messages from controls are offered to the
  // control's object first).
  int OnCreate(CREATESTRUCTA*) { return static_cast<int>(Default()); }
  void OnDestroy() { Default(); }
  void OnClose() { Default(); }
  void OnTimer(UINT_PTR) { Default(); }
  void OnSize(UINT, int, int) { Default(); }
  BOOL OnCopyData(CWnd*, COPYDATASTRUCT*) { return static_cast<BOOL>(Default()); }
  void OnPaint() { Default(); }
  BOOL OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
  HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind);
  void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
  void OnMeasureItem(int id, LPMEASUREITEMSTRUCT item);
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnSysCommand(UINT id, LPARAM lParam) { (void)id, (void)lParam, Default(); }
  HCURSOR OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
  // Asks the state handlers (CCmdUI) of the pop-up's items, then the default handling.
  void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu);
  void OnLButtonDown(UINT, CPoint) { Default(); }
  void OnLButtonUp(UINT, CPoint) { Default(); }
  void OnLButtonDblClk(UINT, CPoint) { Default(); }
  void OnRButtonDown(UINT, CPoint) { Default(); }
  void OnRButtonUp(UINT, CPoint) { Default(); }
  void OnMouseMove(UINT, CPoint) { Default(); }
  void OnKeyDown(UINT, UINT, UINT) { Default(); }
  void OnKeyUp(UINT, UINT, UINT) { Default(); }
  void OnChar(UINT, UINT, UINT) { Default(); }
  void OnSetFocus(CWnd*) { Default(); }
  void OnKillFocus(CWnd*) { Default(); }
  void OnEnable(BOOL) { Default(); }
  void OnShowWindow(BOOL, UINT) { Default(); }
  void OnContextMenu(CWnd*, CPoint) { Default(); }
  void OnNcDestroy() { Default(); }
  BOOL OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
  UINT OnGetDlgCode() { return static_cast<UINT>(Default()); }
  void OnActivate(UINT, CWnd*, BOOL) { Default(); }
  void OnDeleteItem(int, DELETEITEMSTRUCT*) { Default(); }
  // F1: a top-level window asks the main window for its help command (ID_HELP) when no Shift,
  // Ctrl or Alt is held; a child, or any window without a main window, hands it on.
  BOOL OnHelpInfo(HELPINFO* info);

 protected:
  WNDPROC m_pfnSuper = nullptr;
  friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);

  DECLARE_MESSAGE_MAP()
};

namespace pallux::framework {
// True while a key the user typed is offered to PreTranslateMessage before its window sees it
// (the dialog manager handles it after that, so a dialog does not).
PALLUX_API bool isFilteringInput();
}  // namespace pallux::framework

// The framework's window class (registered on first use).
PALLUX_API LPCSTR AfxWndClassName();

// Window messages with their handlers' framework signatures (the classes they name, CDC, CMenu
// and CScrollBar, come with platform/framework/dialog.h).
#define PALLUX_MOUSE_ENTRY(message, memberFxn)                                                \
  PALLUX_ENTRY(message, 0, 0, 0,                                                              \
               PALLUX_TARGET->memberFxn(static_cast<UINT>(call.wParam), CPoint(call.lParam)); \
               return TRUE)
#define ON_WM_LBUTTONDOWN() PALLUX_MOUSE_ENTRY(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() PALLUX_MOUSE_ENTRY(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() PALLUX_MOUSE_ENTRY(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() PALLUX_MOUSE_ENTRY(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() PALLUX_MOUSE_ENTRY(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_MOUSEMOVE() PALLUX_MOUSE_ENTRY(WM_MOUSEMOVE, OnMouseMove)
#define PALLUX_KEY_ENTRY(message, memberFxn)                                     \
  PALLUX_ENTRY(message, 0, 0, 0,                                                 \
               PALLUX_TARGET->memberFxn(static_cast<UINT>(call.wParam),          \
                                        static_cast<UINT>(LOWORD(call.lParam)),  \
                                        static_cast<UINT>(HIWORD(call.lParam))); \
               return TRUE)
#define ON_WM_KEYDOWN() PALLUX_KEY_ENTRY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() PALLUX_KEY_ENTRY(WM_KEYUP, OnKeyUp)
#define ON_WM_CHAR() PALLUX_KEY_ENTRY(WM_CHAR, OnChar)
#define ON_WM_PAINT() PALLUX_ENTRY(WM_PAINT, 0, 0, 0, PALLUX_TARGET->OnPaint(); return TRUE)
#define ON_WM_ERASEBKGND()                                               \
  PALLUX_ENTRY(WM_ERASEBKGND, 0, 0, 0,                                   \
               call.result = PALLUX_TARGET->OnEraseBkgnd(                \
                   CDC::FromHandle(reinterpret_cast<HDC>(call.wParam))); \
               return TRUE)
#define PALLUX_CTLCOLOR_ENTRY(message, kind)                                      \
  PALLUX_ENTRY(message, 0, 0, 0,                                                  \
               call.result = reinterpret_cast<LRESULT>(PALLUX_TARGET->OnCtlColor( \
                   CDC::FromHandle(reinterpret_cast<HDC>(call.wParam)),           \
                   CWnd::FromHandle(reinterpret_cast<HWND>(call.lParam)), kind)); \
               return TRUE)
// Every WM_CTLCOLOR message; the kind is CTLCOLOR_MSGBOX .. CTLCOLOR_STATIC.
#define ON_WM_CTLCOLOR()                         \
  PALLUX_CTLCOLOR_ENTRY(WM_CTLCOLORMSGBOX, 0)    \
  PALLUX_CTLCOLOR_ENTRY(WM_CTLCOLOREDIT, 1)      \
  PALLUX_CTLCOLOR_ENTRY(WM_CTLCOLORLISTBOX, 2)   \
  PALLUX_CTLCOLOR_ENTRY(WM_CTLCOLORBTN, 3)       \
  PALLUX_CTLCOLOR_ENTRY(WM_CTLCOLORDLG, 4)       \
  PALLUX_CTLCOLOR_ENTRY(WM_CTLCOLORSCROLLBAR, 5) \
  PALLUX_CTLCOLOR_ENTRY(WM_CTLCOLORSTATIC, 6)
#define ON_WM_DRAWITEM()                                                                   \
  PALLUX_ENTRY(WM_DRAWITEM, 0, 0, 0,                                                       \
               PALLUX_TARGET->OnDrawItem(static_cast<int>(call.wParam),                    \
                                         reinterpret_cast<LPDRAWITEMSTRUCT>(call.lParam)); \
               call.result = TRUE; return TRUE)
#define ON_WM_MEASUREITEM()                                                                      \
  PALLUX_ENTRY(WM_MEASUREITEM, 0, 0, 0,                                                          \
               PALLUX_TARGET->OnMeasureItem(static_cast<int>(call.wParam),                       \
                                            reinterpret_cast<LPMEASUREITEMSTRUCT>(call.lParam)); \
               call.result = TRUE; return TRUE)
#define ON_WM_DELETEITEM()                                                                    \
  PALLUX_ENTRY(WM_DELETEITEM, 0, 0, 0,                                                        \
               PALLUX_TARGET->OnDeleteItem(static_cast<int>(call.wParam),                     \
                                           reinterpret_cast<DELETEITEMSTRUCT*>(call.lParam)); \
               call.result = TRUE; return TRUE)
#define PALLUX_SCROLL_ENTRY(message, memberFxn)                                                  \
  PALLUX_ENTRY(                                                                                  \
      message, 0, 0, 0,                                                                          \
      PALLUX_TARGET->memberFxn(                                                                  \
          static_cast<UINT>(LOWORD(call.wParam)),                                                \
          static_cast<UINT>(static_cast<SHORT>(HIWORD(call.wParam))),                            \
          reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(call.lParam)))); \
      return TRUE)
#define ON_WM_HSCROLL() PALLUX_SCROLL_ENTRY(WM_HSCROLL, OnHScroll)
#define ON_WM_VSCROLL() PALLUX_SCROLL_ENTRY(WM_VSCROLL, OnVScroll)
#define ON_WM_SYSCOMMAND()                                                               \
  PALLUX_ENTRY(WM_SYSCOMMAND, 0, 0, 0,                                                   \
               PALLUX_TARGET->OnSysCommand(static_cast<UINT>(call.wParam), call.lParam); \
               return TRUE)
#define ON_WM_QUERYDRAGICON()                                                             \
  PALLUX_ENTRY(WM_QUERYDRAGICON, 0, 0, 0,                                                 \
               call.result = reinterpret_cast<LRESULT>(PALLUX_TARGET->OnQueryDragIcon()); \
               return TRUE)
#define ON_WM_INITMENUPOPUP()                                                                 \
  PALLUX_ENTRY(                                                                               \
      WM_INITMENUPOPUP, 0, 0, 0,                                                              \
      PALLUX_TARGET->OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(call.wParam)), \
                                     static_cast<UINT>(LOWORD(call.lParam)),                  \
                                     static_cast<BOOL>(HIWORD(call.lParam)));                 \
      return TRUE)
#define ON_WM_SETFOCUS()                                                                         \
  PALLUX_ENTRY(WM_SETFOCUS, 0, 0, 0,                                                             \
               PALLUX_TARGET->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(call.wParam))); \
               return TRUE)
#define ON_WM_KILLFOCUS()                                                                         \
  PALLUX_ENTRY(WM_KILLFOCUS, 0, 0, 0,                                                             \
               PALLUX_TARGET->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(call.wParam))); \
               return TRUE)
#define ON_WM_ENABLE()                                                                      \
  PALLUX_ENTRY(WM_ENABLE, 0, 0, 0, PALLUX_TARGET->OnEnable(static_cast<BOOL>(call.wParam)); \
               return TRUE)
#define ON_WM_SHOWWINDOW()                                                                         \
  PALLUX_ENTRY(                                                                                    \
      WM_SHOWWINDOW, 0, 0, 0,                                                                      \
      PALLUX_TARGET->OnShowWindow(static_cast<BOOL>(call.wParam), static_cast<UINT>(call.lParam)); \
      return TRUE)
#define ON_WM_CONTEXTMENU()                                                                        \
  PALLUX_ENTRY(WM_CONTEXTMENU, 0, 0, 0,                                                            \
               PALLUX_TARGET->OnContextMenu(CWnd::FromHandle(reinterpret_cast<HWND>(call.wParam)), \
                                            CPoint(call.lParam));                                  \
               return TRUE)
#define ON_WM_NCDESTROY() \
  PALLUX_ENTRY(WM_NCDESTROY, 0, 0, 0, PALLUX_TARGET->OnNcDestroy(); return TRUE)
#define ON_WM_SETCURSOR()                                                                  \
  PALLUX_ENTRY(                                                                            \
      WM_SETCURSOR, 0, 0, 0,                                                               \
      call.result = PALLUX_TARGET->OnSetCursor(                                            \
          CWnd::FromHandle(reinterpret_cast<HWND>(call.wParam)),                           \
          static_cast<UINT>(LOWORD(call.lParam)), static_cast<UINT>(HIWORD(call.lParam))); \
      return TRUE)
#define ON_WM_HELPINFO()                                                                          \
  PALLUX_ENTRY(WM_HELP, 0, 0, 0,                                                                  \
               call.result = PALLUX_TARGET->OnHelpInfo(reinterpret_cast<HELPINFO*>(call.lParam)); \
               return TRUE)
#define ON_WM_GETDLGCODE() \
  PALLUX_ENTRY(WM_GETDLGCODE, 0, 0, 0, call.result = PALLUX_TARGET->OnGetDlgCode(); return TRUE)
#define ON_WM_ACTIVATE()                                                                        \
  PALLUX_ENTRY(WM_ACTIVATE, 0, 0, 0,                                                            \
               PALLUX_TARGET->OnActivate(static_cast<UINT>(LOWORD(call.wParam)),                \
                                         CWnd::FromHandle(reinterpret_cast<HWND>(call.lParam)), \
                                         static_cast<BOOL>(HIWORD(call.wParam)));               \
               return TRUE)

constexpr UINT CTLCOLOR_MSGBOX = 0;
constexpr UINT CTLCOLOR_EDIT = 1;
constexpr UINT CTLCOLOR_LISTBOX = 2;
constexpr UINT CTLCOLOR_BTN = 3;
constexpr UINT CTLCOLOR_DLG = 4;
constexpr UINT CTLCOLOR_SCROLLBAR = 5;
constexpr UINT CTLCOLOR_STATIC = 6;
