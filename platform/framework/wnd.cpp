/*
 * Binds window handles to CWnd objects and carries each window message to the object's handlers.
 * AfxWndProc finds the object in the permanent map, records the message in currentMessage and
 * calls WindowProc; OnWndMsg then tries the command, notification and message map routes, and what
 * nobody takes goes to DefWindowProc. Notifications from a control are offered first to the
 * control's own object, by way of ReflectLastMsg, which like Default works from the recorded
 * message. Windows without an object get temporary wrappers that last until DeleteTempMap. The two
 * maps are shared between threads under one mutex, while the creation, message and lockout state
 * is kept per thread.
 */
#include "platform/framework/wnd.h"

#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/base/lasterror.h"
#include "platform/framework/dialog.h"
#include "platform/framework/winapp.h"

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

namespace {

// Guards both maps. It is not recursive, so FromHandlePermanent, FromHandle, Attach and Detach
// must not be called while it is held.
std::mutex mapMutex;
// Holds the objects attached to a window, without owning them. Being a local static, the map
// exists as soon as any static initializer asks for it.
std::unordered_map<HWND, CWnd*>& permanent() {
  static std::unordered_map<HWND, CWnd*> map;
  return map;
}
// Owns its wrappers: erasing an entry deletes the object.
std::unordered_map<HWND, std::unique_ptr<CWnd>>& temporary() {
  static std::unordered_map<HWND, std::unique_ptr<CWnd>> map;
  return map;
}

// The object whose window CreateEx is making: it takes the window's first message.
thread_local CWnd* creating = nullptr;
// The message this thread is handling at the moment; all zero outside AfxWndProc.
thread_local MSG currentMessage{};
// The window whose controls' notifications are not handled while it exchanges its data.
thread_local HWND lockoutNotifyWindow = nullptr;

// Keys the user types, offered to the objects of their window and its ancestors first (as a
// message loop's pre-translation does), before the dialog manager and the window see them.
thread_local bool filteringInput = false;

// Walks from the message's window upwards and stops at the first object that takes the message.
// Should a PreTranslateMessage cause more input to be filtered, the nested call returns FALSE at
// once, so the same objects are not entered again.
BOOL CALLBACK preTranslateInput(MSG* msg) {
  if (filteringInput) return FALSE;
  filteringInput = true;
  BOOL taken = FALSE;
  for (HWND hwnd = msg->hwnd; hwnd != nullptr && !taken; hwnd = ::GetParent(hwnd)) {
    CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
    if (wnd != nullptr && wnd->PreTranslateMessage(msg)) taken = TRUE;
  }
  filteringInput = false;
  return taken;
}

// A variable whose initializer registers the filter when the program is loaded; the comma
// expression only supplies its value.
[[maybe_unused]] const bool inputFilterSet =
    (pallux::ui::setInputMessageFilter(&preTranslateInput), true);

// The temporary objects wrap windows they do not own.
class CTempWnd : public CWnd {
 public:
  // Clearing the handle makes the base destructor leave the window alone. It also keeps that
  // destructor from calling FromHandlePermanent, which would lock mapMutex a second time while
  // DeleteTempMap or Attach holds it.
  ~CTempWnd() override { m_hWnd = nullptr; }
};

}  // namespace

// The lambda initializes a local static, so the class is registered once, at the first call, even
// if several threads arrive together.
LPCSTR AfxWndClassName() {
  static const char* name = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = AfxWndProc;
    wc.lpszClassName = "PalluxAfxWnd";
    RegisterClassA(&wc);
    return "PalluxAfxWnd";
  }();
  return name;
}

LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
  // The first message of a window being made by CreateEx arrives before CreateWindowExA has
  // returned its handle, so the object is attached here. The pointer is cleared first, so that
  // windows created from this one's handlers do not claim the same object.
  if (wnd == nullptr && creating != nullptr) {
    wnd = creating;
    creating = nullptr;
    wnd->Attach(hwnd);
  }
  if (wnd == nullptr) return DefWindowProcA(hwnd, message, wParam, lParam);
  // A handler may send further messages, which come through here and overwrite the record.
  // Restoring it afterwards lets the outer handler still call Default for its own message: a
  // WM_COMMAND handler that sends WM_SETFONT finds WM_COMMAND again once the call returns.
  MSG saved = currentMessage;
  currentMessage = MSG{hwnd, message, wParam, lParam, 0, {0, 0}};
  LRESULT result = 0;
  try {
    // The object is not touched after this call, because an override of PostNcDestroy may have
    // deleted it on WM_NCDESTROY.
    result = wnd->WindowProc(message, wParam, lParam);
  } catch (CException* e) {
    // Never into the event loop, which cannot carry it: reported, and the program goes on.
    result = pallux::framework::HandleWndProcException(e, currentMessage);
  }
  currentMessage = saved;
  return result;
}

CWnd::~CWnd() {
  // Only an object that the permanent map names for this handle destroys the window.
  if (m_hWnd != nullptr && FromHandlePermanent(m_hWnd) == this) {
    HWND hwnd = m_hWnd;
    // The derived parts of the object are gone by now: the window's last messages get the
    // default handling. Windows are best destroyed before their objects.
    DestroyWindow();
    // Normally WM_NCDESTROY has already detached the object. If the window survived, the map entry
    // must still go, or it would point to a dead object.
    if (m_hWnd == hwnd) Detach();
  }
}

// Finds attached objects only and never makes a wrapper. A null handle finds nothing, because
// Attach refuses null.
CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  std::lock_guard lock(mapMutex);
  auto it = permanent().find(hwnd);
  return it == permanent().end() ? nullptr : it->second;
}

// Gives the attached object if there is one, otherwise a temporary wrapper. A wrapper is valid
// only until the next DeleteTempMap or until an object is attached to the handle, so callers must
// not store it.
CWnd* CWnd::FromHandle(HWND hwnd) {
  if (hwnd == nullptr || !IsWindow(hwnd)) return nullptr;
  std::lock_guard lock(mapMutex);
  if (auto it = permanent().find(hwnd); it != permanent().end()) return it->second;
  // One slot for each handle, so repeated calls give the same wrapper until the map is cleared.
  auto& slot = temporary()[hwnd];
  if (!slot) {
    slot = std::make_unique<CTempWnd>();
    slot->m_hWnd = hwnd;
  }
  return slot.get();
}

void CWnd::DeleteTempMap() {
  std::lock_guard lock(mapMutex);
  temporary().clear();
}

// Fails for a null handle, for an object that already has a window and for a window that already
// has an object, which keeps the relation one to one.
BOOL CWnd::Attach(HWND hwnd) {
  if (hwnd == nullptr || m_hWnd != nullptr) return FALSE;
  std::lock_guard lock(mapMutex);
  if (permanent().contains(hwnd)) return FALSE;
  permanent()[hwnd] = this;
  // The wrapper is deleted, so a pointer obtained earlier from FromHandle for this window is no
  // longer valid.
  temporary().erase(hwnd);
  m_hWnd = hwnd;
  return TRUE;
}

// Breaks the tie and leaves the window alive; an object without a window gives null.
HWND CWnd::Detach() {
  HWND hwnd = m_hWnd;
  if (hwnd != nullptr) {
    std::lock_guard lock(mapMutex);
    permanent().erase(hwnd);
  }
  m_hWnd = nullptr;
  return hwnd;
}

// The object is attached before the window procedure is swapped, so the first message that reaches
// AfxWndProc already finds it.
BOOL CWnd::SubclassWindow(HWND hwnd) {
  if (!Attach(hwnd)) return FALSE;
  auto old = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
  // A window that already uses AfxWndProc has no other procedure to fall back on. Storing it here
  // would make DefWindowProc call AfxWndProc again without end.
  if (old != &AfxWndProc) m_pfnSuper = old;
  return TRUE;
}

// Puts the former procedure back while m_hWnd is still set, then detaches. Without a saved
// procedure the window keeps AfxWndProc, which gives the default handling once no object is found.
HWND CWnd::UnsubclassWindow() {
  if (m_pfnSuper != nullptr)
    SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  return Detach();
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU idOrMenu, LPVOID param) {
  if (m_hWnd != nullptr) return FALSE;
  if (className == nullptr) className = AfxWndClassName();
  // Kept because this call may come from a handler that runs during the creation of another
  // window.
  CWnd* previous = creating;
  creating = this;
  HWND hwnd = CreateWindowExA(exStyle, className, windowName, style, x, y, width, height, parent,
                              idOrMenu, AfxGetInstanceHandle(), param);
  // A window of a foreign class does not use up the pointer. Left set, it would be claimed by the
  // next framework window on this thread.
  creating = previous;
  if (hwnd == nullptr) {
    // Creation can fail after the first message attached the object, for example when WM_CREATE is
    // answered with -1; an object still attached then is released.
    if (m_hWnd != nullptr) Detach();
    return FALSE;
  }
  // A window of another class did not come through AfxWndProc: it is subclassed now.
  if (m_hWnd == nullptr) SubclassWindow(hwnd);
  return TRUE;
}

// WM_NCDESTROY arrives during the call and detaches the object, so after a success m_hWnd is null
// and the object itself may be gone.
BOOL CWnd::DestroyWindow() {
  if (m_hWnd == nullptr) return FALSE;
  return ::DestroyWindow(m_hWnd);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessageA(m_hWnd, message, wParam, lParam);
}

void CWnd::SetWindowText(LPCSTR text) {
  ::SetWindowTextA(m_hWnd, text);
}

void CWnd::GetWindowText(CString& text) const {
  // The length leaves out the terminating null, hence the + 1 in the size passed on.
  auto length = static_cast<int>(::SendMessageA(m_hWnd, WM_GETTEXTLENGTH, 0, 0));
  ::GetWindowTextA(m_hWnd, text.GetBuffer(length), length + 1);
  // Takes the length from the text really copied, which can be shorter than the length announced.
  text.ReleaseBuffer();
}

int CWnd::GetDlgCtrlID() const {
  return static_cast<int>(GetWindowLongPtrA(m_hWnd, GWLP_ID));
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc) {
  return ::SetTimer(m_hWnd, id, elapse, proc);
}

BOOL CWnd::KillTimer(UINT_PTR id) {
  return ::KillTimer(m_hWnd, id);
}

// Reads the stored link, so an owned top-level window gives its owner. The result may be a
// temporary object.
CWnd* CWnd::GetParent() const {
  return FromHandle(reinterpret_cast<HWND>(GetWindowLongPtrA(m_hWnd, GWLP_HWNDPARENT)));
}

BOOL CWnd::PreTranslateMessage(MSG*) {
  return FALSE;
}

// The pointer stays the same for a thread, but what it points to changes with every nested
// message; copy it to keep it.
const MSG* CWnd::GetCurrentMessage() {
  return &currentMessage;
}

// A subclassed window falls back on its former procedure, so a control keeps its own behaviour for
// whatever the object does not handle.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_pfnSuper != nullptr) return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::OnHelpInfo(HELPINFO*) {
  constexpr UINT kHelpCommand = 0xE142;  // the framework's ID_HELP (57666)
  CWnd* main = AfxGetMainWnd();
  // A child leaves the request to the default handling, which passes it up to the parent.
  // GetKeyState is negative while a key is down, so Shift, Ctrl or Alt held with F1 also leads to
  // the default.
  if (!(GetStyle() & WS_CHILD) && main != nullptr && GetKeyState(VK_SHIFT) >= 0 &&
      GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0) {
    main->SendMessage(WM_COMMAND, kHelpCommand);
    return TRUE;
  }
  return static_cast<BOOL>(Default());
}

// Repeats the message with the parameters it arrived with; changes a handler made to its arguments
// have no effect here.
LRESULT CWnd::Default() {
  return DefWindowProc(currentMessage.message, currentMessage.wParam, currentMessage.lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    // The window is gone: the object lets go of it, and the application ends with its main
    // window.
    m_pfnSuper = nullptr;
    CWinApp* app = AfxGetApp();
    // Decided before the object is detached and before PostNcDestroy, after which this may no
    // longer be valid.
    bool mainWindow = app != nullptr && app->m_pMainWnd == this;
    Detach();
    if (mainWindow) {
      app->m_pMainWnd = nullptr;
      PostQuitMessage(0);
    }
    // Must stay last, since an override may delete the object; only the local result is used
    // afterwards.
    PostNcDestroy();
  }
  return result;
}

// TRUE means handled, with the answer in result. FALSE sends the message on to DefWindowProc.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_COMMAND) {
    if (!OnCommand(wParam, lParam)) return FALSE;
    *result = 0;
    return TRUE;
  }
  if (message == WM_NOTIFY) {
    LRESULT notifyResult = 0;
    if (!OnNotify(wParam, lParam, &notifyResult)) return FALSE;
    *result = notifyResult;
    return TRUE;
  }
  const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(message);
  if (entry == nullptr) {
    // Without a handler of its own, the window still offers what its controls sent it back
    // to their objects, and asks the state handlers of a menu about to open.
    switch (message) {
      // OnDrawItem calls Default itself when no control takes the item, so the message counts as
      // handled either way and is not given the default handling twice.
      case WM_DRAWITEM:
        OnDrawItem(static_cast<int>(wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        *result = TRUE;
        return TRUE;
      case WM_MEASUREITEM:
        OnMeasureItem(static_cast<int>(wParam), reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
        *result = TRUE;
        return TRUE;
      case WM_DELETEITEM: {
        auto* item = reinterpret_cast<DELETEITEMSTRUCT*>(lParam);
        return item != nullptr && ReflectLastMsg(item->hwndItem, result);
      }
      case WM_HSCROLL:
      case WM_VSCROLL:
        // lParam is zero for the window's own scroll bars, which have no control to offer the
        // message to.
        return lParam != 0 && ReflectLastMsg(reinterpret_cast<HWND>(lParam), result);
      case WM_INITMENUPOPUP:
        // The low word is the position of the pop-up in its parent menu, the high word tells
        // whether it is the system menu.
        OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)), LOWORD(lParam),
                        HIWORD(lParam));
        *result = 0;
        return TRUE;
      default:
        // The colours of a control are the control's object's to give first.
        if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC)
          return lParam != 0 && ReflectLastMsg(reinterpret_cast<HWND>(lParam), result);
        return FALSE;
    }
  }
  AFX_MSGCALL call{message, wParam, lParam, 0, nullptr, 0};
  // An entry's function can decline the message, which then gets the default handling as if there
  // were no entry.
  if (!entry->pfn(this, call)) return FALSE;
  *result = call.result;
  return TRUE;
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  if (header == nullptr) return FALSE;
  if (header->hwndFrom != nullptr) {
    // The notification is swallowed as handled, and the result stays at the 0 that OnWndMsg gave
    // it.
    if (lockoutNotifyWindow == m_hWnd) return TRUE;
    if (ReflectLastMsg(header->hwndFrom, result)) return TRUE;
  }
  AFX_NOTIFY notify{result, header};
  auto id = static_cast<UINT>(header->idFrom);
  // Packs the notification code into the low word and WM_NOTIFY into the high word, so one integer
  // tells notifications from commands. Code -5 has the low word 0xFFFB, and WM_NOTIFY is 0x4E, so
  // 0x004EFFFB is passed on.
  return OnCmdMsg(id, static_cast<int>(MAKELONG(header->code & 0xFFFF, WM_NOTIFY)), &notify,
                  nullptr);
}

// Runs on the control's object, not on the parent's; an override here sees the reflected messages
// before the message map does.
BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  return ReflectChildNotify(message, wParam, lParam, result);
}

// Looks for an entry under the message number raised by WM_REFLECT_BASE, so a reflected message
// cannot be mistaken for one sent to the control itself.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const AFX_MSGMAP_ENTRY* entry = nullptr;
  AFX_MSGCALL call{WM_REFLECT_BASE + message, wParam, lParam, 0, nullptr, 0};
  AFX_NOTIFY notify{result, reinterpret_cast<NMHDR*>(lParam)};
  if (message == WM_COMMAND) {
    // The notification code is in the high word: wParam 0x03000065 means code 0x300 from control
    // 101.
    entry = FindEntry(WM_REFLECT_BASE + WM_COMMAND, HIWORD(wParam), 0);
  } else if (message == WM_NOTIFY) {
    if (notify.pNMHDR == nullptr) return FALSE;
    entry = FindEntry(WM_REFLECT_BASE + WM_NOTIFY, static_cast<int>(notify.pNMHDR->code), 0);
    call.extra = &notify;
  } else {
    entry = FindMessageEntry(WM_REFLECT_BASE + message);
  }
  if (entry == nullptr || !entry->pfn(this, call)) return FALSE;
  // A WM_NOTIFY handler has already written its answer through the pointer in notify; copying
  // call.result would overwrite it with 0.
  if (result != nullptr && message != WM_NOTIFY) *result = call.result;
  return TRUE;
}

// Offers the current message to the control's object. It works only while that message is being
// handled, and a control without an attached object takes nothing.
BOOL CWnd::ReflectLastMsg(HWND control, LRESULT* result) {
  CWnd* wnd = FromHandlePermanent(control);
  if (wnd == nullptr) return FALSE;
  LRESULT ignored = 0;
  return wnd->OnChildNotify(currentMessage.message, currentMessage.wParam, currentMessage.lParam,
                            result != nullptr ? result : &ignored);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  auto id = static_cast<UINT>(wParam & 0xFFFF);
  auto code = static_cast<int>((wParam >> 16) & 0xFFFF);
  if (lParam != 0) {
    // A control's notification: none while the window exchanges its data; the control's own
    // object may take it first.
    if (lockoutNotifyWindow == m_hWnd) return TRUE;
    if (ReflectLastMsg(reinterpret_cast<HWND>(lParam))) return TRUE;
  }
  // Without a control, code 0 comes from a menu and code 1 from an accelerator.
  if (lParam == 0 && (code == 0 || code == 1)) {
    // A menu or accelerator command runs only while its state handlers let it.
    CCmdUI state;
    state.m_nID = id;
    // A disabled command is swallowed. Without a state handler OnCmdMsg gives FALSE and the
    // command goes ahead.
    if (OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &state, nullptr) && !state.m_bEnabled) return TRUE;
    // Menu and accelerator now carry the same code, so one command entry serves both.
    code = CN_COMMAND;
  }
  return OnCmdMsg(id, code, nullptr, nullptr);
}

// ---- handlers' default handling --------------------------------------------------------

HBRUSH CWnd::OnCtlColor(CDC*, CWnd* control, UINT) {
  LRESULT result = 0;
  // Asked here as well, so a derived handler that calls this base version still lets the control
  // choose its brush.
  if (control != nullptr && ReflectLastMsg(control->m_hWnd, &result))
    return reinterpret_cast<HBRUSH>(result);
  return reinterpret_cast<HBRUSH>(Default());
}

void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT item) {
  // For a menu item hwndItem holds a menu handle, not a window, so it must not be used to find a
  // control.
  if (item != nullptr && item->CtlType != ODT_MENU && ReflectLastMsg(item->hwndItem)) return;
  Default();
}

void CWnd::OnMeasureItem(int, LPMEASUREITEMSTRUCT item) {
  if (item != nullptr && item->CtlType != ODT_MENU) {
    // The structure carries only the control's id and no window handle, so the control is looked
    // up.
    HWND control = ::GetDlgItem(m_hWnd, static_cast<int>(item->CtlID));
    if (control != nullptr && ReflectLastMsg(control)) return;
  }
  Default();
}

void CWnd::OnHScroll(UINT, UINT, CScrollBar* bar) {
  // A null bar means the window's own scroll bar.
  if (bar != nullptr && ReflectLastMsg(reinterpret_cast<CWnd*>(bar)->m_hWnd)) return;
  Default();
}

void CWnd::OnVScroll(UINT, UINT, CScrollBar* bar) {
  if (bar != nullptr && ReflectLastMsg(reinterpret_cast<CWnd*>(bar)->m_hWnd)) return;
  Default();
}

void CWnd::OnInitMenuPopup(CMenu* popup, UINT, BOOL sysMenu) {
  if (popup != nullptr && !sysMenu) {
    HMENU menu = popup->m_hMenu;
    // Gives -1 for an invalid menu, and the loop is then skipped.
    int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
      UINT id = ::GetMenuItemID(menu, i);
      // Separators (0) and pop-ups (-1) have no command.
      if (id == 0 || id == static_cast<UINT>(-1)) continue;
      CCmdUI state;
      state.m_nID = id;
      state.m_nIndex = static_cast<UINT>(i);
      state.m_hMenu = menu;
      // Asks this window's state handlers about the item. FALSE leaves items that nobody answers
      // for as they are.
      state.DoUpdate(this, FALSE);
    }
  }
  Default();
}

// ---- dialog items --------------------------------------------------------------------------

CWnd* CWnd::GetDlgItem(int id) const {
  return FromHandle(::GetDlgItem(m_hWnd, id));
}

void CWnd::SetDlgItemText(int id, LPCSTR text) {
  ::SetDlgItemTextA(m_hWnd, id, text);
}

int CWnd::GetDlgItemText(int id, CString& text) const {
  // Emptied first, so a missing control gives an empty text as well as the length 0.
  text.Empty();
  HWND item = ::GetDlgItem(m_hWnd, id);
  if (item == nullptr) return 0;
  FromHandle(item)->GetWindowText(text);
  return text.GetLength();
}

int CWnd::GetDlgItemText(int id, LPSTR text, int maxCount) const {
  return static_cast<int>(::GetDlgItemTextA(m_hWnd, id, text, maxCount));
}

void CWnd::SetDlgItemInt(int id, UINT value, BOOL isSigned) {
  ::SetDlgItemInt(m_hWnd, id, value, isSigned);
}

UINT CWnd::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const {
  return ::GetDlgItemInt(m_hWnd, id, translated, isSigned);
}

void CWnd::CheckDlgButton(int id, UINT check) {
  ::CheckDlgButton(m_hWnd, id, check);
}

UINT CWnd::IsDlgButtonChecked(int id) const {
  return ::IsDlgButtonChecked(m_hWnd, id);
}

void CWnd::CheckRadioButton(int firstId, int lastId, int checkId) {
  ::CheckRadioButton(m_hWnd, firstId, lastId, checkId);
}

// Gives the lowest checked id in the range, with both ends included, or 0 if none is checked. Ids
// without a control are skipped, so the range may have gaps.
int CWnd::GetCheckedRadioButton(int firstId, int lastId) const {
  for (int id = firstId; id <= lastId; ++id)
    if (::GetDlgItem(m_hWnd, id) != nullptr && ::IsDlgButtonChecked(m_hWnd, id)) return id;
  return 0;
}

LRESULT CWnd::SendDlgItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam) const {
  return ::SendDlgItemMessageA(m_hWnd, id, message, wParam, lParam);
}

// Attaches this object to an existing control of the parent. It fails if the control is missing,
// already has an object, or this object already has a window.
BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  if (parent == nullptr) return FALSE;
  HWND control = ::GetDlgItem(parent->m_hWnd, static_cast<int>(id));
  return control != nullptr && SubclassWindow(control);
}

// Gives TRUE when the exchange went through and FALSE when a value was refused.
BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  HWND saved = lockoutNotifyWindow;
  // Filling a control makes it notify its parent. Without the lockout those handlers would run
  // while only part of the data has been exchanged.
  lockoutNotifyWindow = m_hWnd;
  BOOL ok = FALSE;
  try {
    DoDataExchange(&dx);
    ok = TRUE;
  } catch (CUserException* e) {
    // A refused value: the exchange already told the user and focused the control.
    e->Delete();
  }
  // The earlier value returns instead of null, so an exchange started inside another window's
  // exchange does not lift that window's lockout.
  lockoutNotifyWindow = saved;
  return ok;
}

// Visits the direct children only and asks target for the state of each one that has an id.
void CWnd::UpdateDialogControls(CCmdTarget* target, BOOL disableIfNoHandler) {
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr;
       child = ::GetWindow(child, GW_HWNDNEXT)) {
    auto id = static_cast<UINT>(::GetDlgCtrlID(child));
    if (id == 0) continue;
    CCmdUI state;
    state.m_nID = id;
    state.m_pOther = FromHandle(child);
    // Buttons with a handler in the window itself stay as they are when nobody answers.
    AFX_CMDHANDLERINFO info{};
    // With info passed, OnCmdMsg only reports whether a handler exists and does not run it.
    BOOL own = OnCmdMsg(id, CN_COMMAND, nullptr, &info);
    state.DoUpdate(target, disableIfNoHandler && !own);
  }
}

// ---- state, position and painting ---------------------------------------------------------

BOOL CWnd::EnableWindow(BOOL enable) {
  return ::EnableWindow(m_hWnd, enable);
}
BOOL CWnd::IsWindowEnabled() const {
  return ::IsWindowEnabled(m_hWnd);
}
BOOL CWnd::IsWindowVisible() const {
  return ::IsWindowVisible(m_hWnd);
}
BOOL CWnd::IsIconic() const {
  return ::IsIconic(m_hWnd);
}
BOOL CWnd::ShowWindow(int command) {
  return ::ShowWindow(m_hWnd, command);
}
void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
  ::MoveWindow(m_hWnd, x, y, width, height, repaint);
}
void CWnd::MoveWindow(LPCRECT rect, BOOL repaint) {
  // The rectangle's right and bottom edges are exclusive: left 10 and right 110 give a width of
  // 100.
  MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}
BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
  // The special positions (HWND_TOPMOST ...) come as pointers of their own values.
  HWND after = insertAfter == nullptr ? nullptr : insertAfter->m_hWnd;
  auto raw = reinterpret_cast<std::intptr_t>(insertAfter);
  if (raw >= -2 && raw <= 1) after = reinterpret_cast<HWND>(raw);
  return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
}
void CWnd::GetWindowRect(LPRECT rect) const {
  ::GetWindowRect(m_hWnd, rect);
}
void CWnd::GetClientRect(LPRECT rect) const {
  ::GetClientRect(m_hWnd, rect);
}
void CWnd::ClientToScreen(LPPOINT point) const {
  ::ClientToScreen(m_hWnd, point);
}
// Converts the two corners separately. Each cast relies on left and top, and right and bottom,
// lying next to each other in RECT just as x and y do in POINT.
void CWnd::ClientToScreen(LPRECT rect) const {
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&rect->left));
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&rect->right));
}
void CWnd::ScreenToClient(LPPOINT point) const {
  ::ScreenToClient(m_hWnd, point);
}
void CWnd::ScreenToClient(LPRECT rect) const {
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&rect->left));
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&rect->right));
}

void CWnd::CenterWindow(CWnd* alternate) {
  // The primary screen is the area used when there is no window to centre on.
  CRect area(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
  HWND around = alternate != nullptr ? alternate->m_hWnd : nullptr;
  DWORD style = GetStyle();
  if (around == nullptr) {
    // A child is centred in its parent, a top-level window on its owner.
    around = (style & WS_CHILD)
                 ? ::GetParent(m_hWnd)
                 : reinterpret_cast<HWND>(GetWindowLongPtrA(m_hWnd, GWLP_HWNDPARENT));
  }
  // A hidden or minimized window has no useful place on the screen, so the screen is used instead.
  if (around != nullptr && (style & WS_CHILD) == 0 &&
      (!::IsWindowVisible(around) || ::IsIconic(around)))
    around = nullptr;
  CRect mine;
  GetWindowRect(&mine);
  // A child's position counts from the parent's client area, so that area is taken in client
  // coordinates; a top-level window needs screen coordinates.
  if (style & WS_CHILD) {
    if (around != nullptr) ::GetClientRect(around, &area);
  } else if (around != nullptr) {
    ::GetWindowRect(around, &area);
  }
  // Half of the space left over goes before the window: an area from 100 to 900 and a width of 300
  // give 100 + (800 - 300) / 2 = 350.
  int x = area.left + (area.Width() - mine.Width()) / 2;
  int y = area.top + (area.Height() - mine.Height()) / 2;
  // The lower limit is applied last, so a window larger than the screen keeps its top left corner
  // visible: 1200 wide on a screen of 1024 gives -176, raised to 0.
  if ((style & WS_CHILD) == 0) {
    // A top-level window stays on the screen.
    x = std::max(0, std::min(x, ::GetSystemMetrics(SM_CXSCREEN) - mine.Width()));
    y = std::max(0, std::min(y, ::GetSystemMetrics(SM_CYSCREEN) - mine.Height()));
  }
  ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWnd::Invalidate(BOOL erase) {
  ::InvalidateRect(m_hWnd, nullptr, erase);
}
void CWnd::InvalidateRect(LPCRECT rect, BOOL erase) {
  ::InvalidateRect(m_hWnd, rect, erase);
}
void CWnd::UpdateWindow() {
  ::UpdateWindow(m_hWnd);
}
BOOL CWnd::RedrawWindow(LPCRECT rect, void* region, UINT flags) {
  return ::RedrawWindow(m_hWnd, rect, region, flags);
}
// Gives the object of the window that had the focus before, or null if there was none; it may be a
// temporary one.
CWnd* CWnd::SetFocus() {
  return FromHandle(::SetFocus(m_hWnd));
}
CWnd* CWnd::GetFocus() {
  return FromHandle(::GetFocus());
}
CWnd* CWnd::SetCapture() {
  return FromHandle(::SetCapture(m_hWnd));
}
BOOL CWnd::SetForegroundWindow() {
  return ::SetForegroundWindow(m_hWnd);
}
CWnd* CWnd::GetWindow(UINT relation) const {
  return FromHandle(::GetWindow(m_hWnd, relation));
}
DWORD CWnd::GetStyle() const {
  return static_cast<DWORD>(::GetWindowLongPtrA(m_hWnd, GWL_STYLE));
}
DWORD CWnd::GetExStyle() const {
  return static_cast<DWORD>(::GetWindowLongPtrA(m_hWnd, GWL_EXSTYLE));
}
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT swpFlags) {
  DWORD style = GetStyle();
  // Bits are removed before others are added, so a bit named in both ends up set.
  DWORD changed = (style & ~remove) | add;
  if (changed == style) return FALSE;
  ::SetWindowLongPtrA(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(changed));
  // A changed frame style shows only after SetWindowPos with SWP_FRAMECHANGED, which callers can
  // pass here; position, size and order stay as they are.
  if (swpFlags != 0)
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                   SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swpFlags);
  return TRUE;
}
int CWnd::GetWindowTextLength() const {
  return ::GetWindowTextLengthA(m_hWnd);
}
int CWnd::GetWindowText(LPSTR text, int maxCount) const {
  return ::GetWindowTextA(m_hWnd, text, maxCount);
}
// A null font asks the control for the system font.
void CWnd::SetFont(CFont* font, BOOL redraw) {
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font != nullptr ? font->m_hObject : nullptr),
              redraw);
}
CFont* CWnd::GetFont() const {
  // The window answers null while it uses the system font, and so does this method.
  auto font = reinterpret_cast<HFONT>(::SendMessageA(m_hWnd, WM_GETFONT, 0, 0));
  return font == nullptr ? nullptr : CFont::FromHandle(font);
}
HICON CWnd::SetIcon(HICON icon, BOOL big) {
  return reinterpret_cast<HICON>(
      SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}
HICON CWnd::GetIcon(BOOL big) const {
  return reinterpret_cast<HICON>(
      ::SendMessageA(m_hWnd, WM_GETICON, big ? ICON_BIG : ICON_SMALL, 0));
}
CMenu* CWnd::GetMenu() const {
  return CMenu::FromHandle(::GetMenu(m_hWnd));
}
BOOL CWnd::SetMenu(CMenu* menu) {
  return ::SetMenu(m_hWnd, menu != nullptr ? menu->m_hMenu : nullptr);
}
CMenu* CWnd::GetSystemMenu(BOOL revert) const {
  return CMenu::FromHandle(::GetSystemMenu(m_hWnd, revert));
}
BOOL CWnd::DrawMenuBar() {
  return ::DrawMenuBar(m_hWnd);
}
// The object may be a temporary wrapper. Give it back with ReleaseDC on the same window and do not
// use it afterwards.
CDC* CWnd::GetDC() {
  HDC dc = ::GetDC(m_hWnd);
  return dc == nullptr ? nullptr : CDC::FromHandle(dc);
}
int CWnd::ReleaseDC(CDC* dc) {
  if (dc == nullptr) return 0;
  // Read before the wrapper is forgotten, since dc may be deleted by that.
  HDC handle = dc->m_hDC;
  // Otherwise the map would still hold a wrapper for this handle value when the system hands it
  // out again.
  CDC::ForgetTemporary(handle);
  return ::ReleaseDC(m_hWnd, handle);
}
int CWnd::SetScrollPos(int bar, int pos, BOOL redraw) {
  return ::SetScrollPos(m_hWnd, bar, pos, redraw);
}
int CWnd::GetScrollPos(int bar) const {
  return ::GetScrollPos(m_hWnd, bar);
}
void CWnd::SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw) {
  ::SetScrollRange(m_hWnd, bar, minPos, maxPos, redraw);
}
// The system function returns the scroll position, which may well be 0, so its result is not used
// as a sign of success.
BOOL CWnd::SetScrollInfo(int bar, LPSCROLLINFO info, BOOL redraw) {
  info->cbSize = sizeof(SCROLLINFO);
  ::SetScrollInfo(m_hWnd, bar, info, redraw);
  return TRUE;
}
BOOL CWnd::GetScrollInfo(int bar, LPSCROLLINFO info, UINT mask) {
  info->cbSize = sizeof(SCROLLINFO);
  info->fMask = mask;
  return ::GetScrollInfo(m_hWnd, bar, info);
}
void CWnd::ScrollWindow(int dx, int dy, LPCRECT rect, LPCRECT clip) {
  ::ScrollWindow(m_hWnd, dx, dy, rect, clip);
}

int CWnd::MessageBox(LPCSTR text, LPCSTR caption, UINT type) {
  if (caption == nullptr) {
    CWinApp* app = AfxGetApp();
    // An empty caption is used as the last resort because the system shows its own error title for
    // a null one.
    caption = app != nullptr && app->m_pszAppName != nullptr ? app->m_pszAppName : "";
  }
  return ::MessageBoxA(m_hWnd, text, caption, type);
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL deep) {
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr;
       child = ::GetWindow(child, GW_HWNDNEXT)) {
    ::SendMessageA(child, message, wParam, lParam);
    // The message may have destroyed the child, so it is checked again. Only children that have
    // children of their own are looked up as objects, which avoids making wrappers for the others.
    if (deep && ::IsWindow(child) && ::GetWindow(child, GW_CHILD) != nullptr)
      FromHandle(child)->SendMessageToDescendants(message, wParam, lParam, TRUE);
  }
}

// Tells for the calling thread whether preTranslateInput is now offering a message to the objects.
bool pallux::framework::isFilteringInput() {
  return filteringInput;
}
