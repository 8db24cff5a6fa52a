// Message maps and command routing. A class with DECLARE_MESSAGE_MAP lists, between
// BEGIN_MESSAGE_MAP and END_MESSAGE_MAP, the messages, commands and command-state queries it
// handles; lookups search the class's map, then its base class's, up to CCmdTarget. A command
// (WM_COMMAND) goes through OnCmdMsg, which a class may extend to pass commands on (a dialog to
// the application object, for instance).
#pragma once

#include "platform/framework/object.h"
#include "platform/ui/core/copydata.h"
#include "platform/ui/core/winuser.h"

class CCmdTarget;
class CCmdUI;
class CWnd;

// Notification codes of command routing: a command, or the query of its state.
constexpr int CN_COMMAND = 0;
constexpr int CN_UPDATE_COMMAND_UI = -1;

// One call through a message map entry: what came in, and the result to hand back.
struct AFX_MSGCALL {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  UINT id;
  void* extra;  // the CCmdUI of a state query
  LRESULT result;
};

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;  // WM_COMMAND for commands and their state queries, else the message
  int nCode;      // command notification code, CN_UPDATE_COMMAND_UI for state queries
  UINT nID;
  UINT nLastID;
  BOOL (*pfn)(CCmdTarget* target, AFX_MSGCALL& call);  // null ends the map
  // A registered message (nMessage kAfxRegisteredMessage): the variable that holds its number.
  const UINT* pnMessage = nullptr;
};

constexpr UINT kAfxRegisteredMessage = 0xC000;
// Messages a control sent its parent, as the control's own map names them (ON_CONTROL_REFLECT).
constexpr UINT WM_REFLECT_BASE = 0xBC00;

// What a notification handler gets (WM_NOTIFY).
struct AFX_NOTIFY {
  LRESULT* pResult;
  NMHDR* pNMHDR;
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// What OnCmdMsg found when asked only whether there is a handler.
struct AFX_CMDHANDLERINFO {
  CCmdTarget* pTarget;
  const AFX_MSGMAP_ENTRY* pEntry;
};

#define DECLARE_MESSAGE_MAP()                   \
 protected:                                     \
  static const AFX_MSGMAP* GetThisMessageMap(); \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)        \
  const AFX_MSGMAP* theClass::GetMessageMap() const { \
    return GetThisMessageMap();                       \
  }                                                   \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {   \
    using ThisClass [[maybe_unused]] = theClass;      \
    using TheBaseClass = baseClass;                   \
    static const AFX_MSGMAP_ENTRY entries[] = {
#define END_MESSAGE_MAP()                                                           \
  { 0, 0, 0, 0, nullptr }                                                           \
  }                                                                                 \
  ;                                                                                 \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, entries}; \
  return &messageMap;                                                               \
  }

#define PALLUX_TARGET static_cast<ThisClass*>(target)
#define PALLUX_ENTRY(message, code, first, last, ...)                \
  {message, code, static_cast<UINT>(first), static_cast<UINT>(last), \
   [](CCmdTarget* target, AFX_MSGCALL& call) -> BOOL {               \
     (void)call;                                                     \
     __VA_ARGS__;                                                    \
   }},

// Commands: void handler(); ranges: void handler(UINT id); state: void handler(CCmdUI*).
#define ON_COMMAND(id, memberFxn) \
  PALLUX_ENTRY(WM_COMMAND, CN_COMMAND, id, id, PALLUX_TARGET->memberFxn(); return TRUE)
#define ON_COMMAND_RANGE(idFirst, idLast, memberFxn)                                       \
  PALLUX_ENTRY(WM_COMMAND, CN_COMMAND, idFirst, idLast, PALLUX_TARGET->memberFxn(call.id); \
               return TRUE)
#define ON_UPDATE_COMMAND_UI(id, memberFxn)                                \
  PALLUX_ENTRY(WM_COMMAND, CN_UPDATE_COMMAND_UI, id, id,                   \
               PALLUX_TARGET->memberFxn(static_cast<CCmdUI*>(call.extra)); \
               return TRUE)
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, memberFxn)                  \
  PALLUX_ENTRY(WM_COMMAND, CN_UPDATE_COMMAND_UI, id, idLast,               \
               PALLUX_TARGET->memberFxn(static_cast<CCmdUI*>(call.extra)); \
               return TRUE)
// Control notifications (WM_COMMAND with a code): void handler().
#define ON_CONTROL(code, id, memberFxn) \
  PALLUX_ENTRY(WM_COMMAND, code, id, id, PALLUX_TARGET->memberFxn(); return TRUE)
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(0, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(1, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(2, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(1, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(5, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(0x0200, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(0x0300, id, memberFxn)
#define ON_CONTROL_RANGE(code, idFirst, idLast, memberFxn) \
  PALLUX_ENTRY(WM_COMMAND, code, idFirst, idLast, PALLUX_TARGET->memberFxn(call.id); return TRUE)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(5, id, memberFxn)
#define ON_LBN_SETFOCUS(id, memberFxn) ON_CONTROL(4, id, memberFxn)
#define ON_LBN_KILLFOCUS(id, memberFxn) ON_CONTROL(5, id, memberFxn)
#define ON_CBN_DBLCLK(id, memberFxn) ON_CONTROL(2, id, memberFxn)
#define ON_CBN_SETFOCUS(id, memberFxn) ON_CONTROL(3, id, memberFxn)
#define ON_CBN_KILLFOCUS(id, memberFxn) ON_CONTROL(4, id, memberFxn)
#define ON_CBN_EDITUPDATE(id, memberFxn) ON_CONTROL(6, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(7, id, memberFxn)
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(8, id, memberFxn)
#define ON_CBN_SELENDOK(id, memberFxn) ON_CONTROL(9, id, memberFxn)
#define ON_CBN_SELENDCANCEL(id, memberFxn) ON_CONTROL(10, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(0x0100, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(0x0400, id, memberFxn)
#define ON_EN_MAXTEXT(id, memberFxn) ON_CONTROL(0x0501, id, memberFxn)
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(0, id, memberFxn)
#define ON_STN_DBLCLK(id, memberFxn) ON_CONTROL(1, id, memberFxn)
// A control's own notification, handled in the control's class: void handler().
#define ON_CONTROL_REFLECT(code, memberFxn) \
  PALLUX_ENTRY(WM_REFLECT_BASE + WM_COMMAND, code, 0, 0, PALLUX_TARGET->memberFxn(); return TRUE)
// Notifications (WM_NOTIFY): void handler(NMHDR*, LRESULT*); ranges void handler(UINT id,
// NMHDR*, LRESULT*); reflected to the control's class: void handler(NMHDR*, LRESULT*).
#define ON_NOTIFY(code, id, memberFxn)                         \
  PALLUX_ENTRY(WM_NOTIFY, static_cast<int>(code), id, id,      \
               auto* n = static_cast<AFX_NOTIFY*>(call.extra); \
               PALLUX_TARGET->memberFxn(n->pNMHDR, n->pResult); return TRUE)
#define ON_NOTIFY_RANGE(code, idFirst, idLast, memberFxn)          \
  PALLUX_ENTRY(WM_NOTIFY, static_cast<int>(code), idFirst, idLast, \
               auto* n = static_cast<AFX_NOTIFY*>(call.extra);     \
               PALLUX_TARGET->memberFxn(call.id, n->pNMHDR, n->pResult); return TRUE)
#define ON_NOTIFY_REFLECT(code, memberFxn)                                \
  PALLUX_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, static_cast<int>(code), 0, 0, \
               auto* n = static_cast<AFX_NOTIFY*>(call.extra);            \
               PALLUX_TARGET->memberFxn(n->pNMHDR, n->pResult); return TRUE)
// A message whose number was registered at run time (RegisterWindowMessage) and kept in a
// variable: LRESULT handler(WPARAM, LPARAM).
#define ON_REGISTERED_MESSAGE(messageVariable, memberFxn)              \
  {kAfxRegisteredMessage,                                              \
   0,                                                                  \
   0,                                                                  \
   0,                                                                  \
   [](CCmdTarget* target, AFX_MSGCALL& call) -> BOOL {                 \
     call.result = PALLUX_TARGET->memberFxn(call.wParam, call.lParam); \
     return TRUE;                                                      \
   },                                                                  \
   &(messageVariable)},
// Any message: LRESULT handler(WPARAM, LPARAM).
#define ON_MESSAGE(message, memberFxn)                                                             \
  PALLUX_ENTRY(message, 0, 0, 0, call.result = PALLUX_TARGET->memberFxn(call.wParam, call.lParam); \
               return TRUE)
// Window messages with their handlers' framework signatures.
#define ON_WM_CREATE()                                                                      \
  PALLUX_ENTRY(                                                                             \
      WM_CREATE, 0, 0, 0,                                                                   \
      call.result = PALLUX_TARGET->OnCreate(reinterpret_cast<CREATESTRUCTA*>(call.lParam)); \
      return TRUE)
#define ON_WM_DESTROY() PALLUX_ENTRY(WM_DESTROY, 0, 0, 0, PALLUX_TARGET->OnDestroy(); return TRUE)
#define ON_WM_CLOSE() PALLUX_ENTRY(WM_CLOSE, 0, 0, 0, PALLUX_TARGET->OnClose(); return TRUE)
#define ON_WM_TIMER()                                                                         \
  PALLUX_ENTRY(WM_TIMER, 0, 0, 0, PALLUX_TARGET->OnTimer(static_cast<UINT_PTR>(call.wParam)); \
               return TRUE)
#define ON_WM_SIZE()                                                                             \
  PALLUX_ENTRY(                                                                                  \
      WM_SIZE, 0, 0, 0,                                                                          \
      PALLUX_TARGET->OnSize(static_cast<UINT>(call.wParam),                                      \
                            static_cast<int>(static_cast<SHORT>(call.lParam & 0xFFFF)),          \
                            static_cast<int>(static_cast<SHORT>((call.lParam >> 16) & 0xFFFF))); \
      return TRUE)
#define ON_WM_COPYDATA()                                                  \
  PALLUX_ENTRY(WM_COPYDATA, 0, 0, 0,                                      \
               call.result = PALLUX_TARGET->OnCopyData(                   \
                   CWnd::FromHandle(reinterpret_cast<HWND>(call.wParam)), \
                   reinterpret_cast<COPYDATASTRUCT*>(call.lParam));       \
               return TRUE)

class PALLUX_API CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
 public:
  CCmdTarget() = default;
  // Runs the handler of a command (CN_COMMAND), a control notification (its code) or a
  // state query (CN_UPDATE_COMMAND_UI, extra = the CCmdUI). With handlerInfo, only says
  // whether there is one. TRUE when handled.
  virtual BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo);

  // The hourglass while the program is busy: Begin and End pair up (nested pairs keep it until
  // the outermost End); Restore shows it again after something else changed the cursor.
  void BeginWaitCursor();
  void EndWaitCursor();
  void RestoreWaitCursor();

  // The entry of this object's maps for a message (not a command), or null.
  const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT message) const;
  // The entry for a message, notification code and control id (commands, notifications and
  // reflected messages), or null.
  const AFX_MSGMAP_ENTRY* FindEntry(UINT message, int code, UINT id) const;

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
};

// Shows the hourglass for its lifetime.
class PALLUX_API CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
  void Restore();
};

// The state of one command (menu item, button) as its handlers set it; what they set is applied
// at once to the menu item or control it stands for.
class PALLUX_API CCmdUI {
 public:
  virtual ~CCmdUI() = default;
  virtual void Enable(BOOL on = TRUE);
  virtual void SetCheck(int check = 1);
  virtual void SetRadio(BOOL on = TRUE);
  virtual void SetText(LPCSTR text);
  void ContinueRouting() { m_bContinueRouting = TRUE; }
  // Asks the target; with disableIfNoHandler, a command nobody handles is disabled.
  BOOL DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);

  UINT m_nID = 0;
  UINT m_nIndex = 0;
  CWnd* m_pOther = nullptr;  // the control the command stands for, when it is one
  HMENU m_hMenu = nullptr;   // the menu whose item m_nIndex the command stands for, when one
  BOOL m_bEnableChanged = FALSE;
  BOOL m_bContinueRouting = FALSE;
  // What the handlers set (read by whoever shows the command).
  BOOL m_bEnabled = TRUE;
  int m_nCheck = 0;
};
