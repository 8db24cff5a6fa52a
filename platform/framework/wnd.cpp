#include "platform/framework/wnd.h"

#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/base/lasterror.h"
#include "platform/framework/winapp.h"

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

namespace {

std::mutex mapMutex;
std::unordered_map<HWND, CWnd*>& permanent() {
  static std::unordered_map<HWND, CWnd*> map;
  return map;
}
std::unordered_map<HWND, std::unique_ptr<CWnd>>& temporary() {
  static std::unordered_map<HWND, std::unique_ptr<CWnd>> map;
  return map;
}

// The object whose window CreateEx is making: it takes the window's first message.
thread_local CWnd* creating = nullptr;
thread_local MSG currentMessage{};

// The temporary objects wrap windows they do not own.
class CTempWnd : public CWnd {
 public:
  ~CTempWnd() override { m_hWnd = nullptr; }
};

}  // namespace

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
  if (wnd == nullptr && creating != nullptr) {
    wnd = creating;
    creating = nullptr;
    wnd->Attach(hwnd);
  }
  if (wnd == nullptr) return DefWindowProcA(hwnd, message, wParam, lParam);
  MSG saved = currentMessage;
  currentMessage = MSG{hwnd, message, wParam, lParam, 0, {0, 0}};
  LRESULT result = wnd->WindowProc(message, wParam, lParam);
  currentMessage = saved;
  return result;
}

CWnd::~CWnd() {
  if (m_hWnd != nullptr && FromHandlePermanent(m_hWnd) == this) {
    HWND hwnd = m_hWnd;
    // The derived parts of the object are gone by now: the window's last messages get the
    // default handling. Windows are best destroyed before their objects.
    DestroyWindow();
    if (m_hWnd == hwnd) Detach();
  }
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  std::lock_guard lock(mapMutex);
  auto it = permanent().find(hwnd);
  return it == permanent().end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND hwnd) {
  if (hwnd == nullptr || !IsWindow(hwnd)) return nullptr;
  std::lock_guard lock(mapMutex);
  if (auto it = permanent().find(hwnd); it != permanent().end()) return it->second;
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

BOOL CWnd::Attach(HWND hwnd) {
  if (hwnd == nullptr || m_hWnd != nullptr) return FALSE;
  std::lock_guard lock(mapMutex);
  if (permanent().contains(hwnd)) return FALSE;
  permanent()[hwnd] = this;
  temporary().erase(hwnd);
  m_hWnd = hwnd;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND hwnd = m_hWnd;
  if (hwnd != nullptr) {
    std::lock_guard lock(mapMutex);
    permanent().erase(hwnd);
  }
  m_hWnd = nullptr;
  return hwnd;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
  if (!Attach(hwnd)) return FALSE;
  auto old = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
  if (old != &AfxWndProc) m_pfnSuper = old;
  return TRUE;
}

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
  CWnd* previous = creating;
  creating = this;
  HWND hwnd = CreateWindowExA(exStyle, className, windowName, style, x, y, width, height, parent,
                              idOrMenu, AfxGetInstanceHandle(), param);
  creating = previous;
  if (hwnd == nullptr) {
    if (m_hWnd != nullptr) Detach();
    return FALSE;
  }
  // A window of another class did not come through AfxWndProc: it is subclassed now.
  if (m_hWnd == nullptr) SubclassWindow(hwnd);
  return TRUE;
}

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
  auto length = static_cast<int>(::SendMessageA(m_hWnd, WM_GETTEXTLENGTH, 0, 0));
  ::GetWindowTextA(m_hWnd, text.GetBuffer(length), length + 1);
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

CWnd* CWnd::GetParent() const {
  return FromHandle(reinterpret_cast<HWND>(GetWindowLongPtrA(m_hWnd, GWLP_HWNDPARENT)));
}

BOOL CWnd::PreTranslateMessage(MSG*) {
  return FALSE;
}

const MSG* CWnd::GetCurrentMessage() {
  return &currentMessage;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_pfnSuper != nullptr) return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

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
    bool mainWindow = app != nullptr && app->m_pMainWnd == this;
    Detach();
    if (mainWindow) {
      app->m_pMainWnd = nullptr;
      PostQuitMessage(0);
    }
    PostNcDestroy();
  }
  return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_COMMAND) {
    if (!OnCommand(wParam, lParam)) return FALSE;
    *result = 0;
    return TRUE;
  }
  const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(message);
  if (entry == nullptr) return FALSE;
  AFX_MSGCALL call{message, wParam, lParam, 0, nullptr, 0};
  if (!entry->pfn(this, call)) return FALSE;
  *result = call.result;
  return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  auto id = static_cast<UINT>(wParam & 0xFFFF);
  auto code = static_cast<int>((wParam >> 16) & 0xFFFF);
  if (lParam == 0 && (code == 0 || code == 1)) {
    // A menu or accelerator command runs only while its state handlers let it.
    CCmdUI state;
    state.m_nID = id;
    if (OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &state, nullptr) && !state.m_bEnabled) return TRUE;
    code = CN_COMMAND;
  }
  return OnCmdMsg(id, code, nullptr, nullptr);
}
