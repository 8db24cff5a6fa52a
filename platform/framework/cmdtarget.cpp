/*
 * Routes commands and notifications to handlers by walking a target's chain of message maps from
 * its own map towards its bases, where the first matching entry wins. Update requests travel the
 * same route carrying a CCmdUI, whose methods apply the handler's decisions to a menu item or a
 * control. DoUpdate drives this and can disable items nobody handles. Separately, a per-thread
 * depth counter lets wait cursors nest.
 */
#include "platform/framework/cmdtarget.h"

#include "platform/framework/wnd.h"
#include "platform/ui/resources/winimage.h"

namespace {

// How many waits are open, and the cursor to put back after the last.
thread_local int waitDepth = 0;
thread_local HCURSOR beforeWait = nullptr;

// A positive change opens a wait, a negative one closes it, and zero shows the wait cursor again
// if one is open.
void waitCursor(int change) {
  if (change > 0) {
    HCURSOR previous = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    // Only the outermost wait saves the cursor; an inner one would save the wait cursor itself.
    if (waitDepth++ == 0) beforeWait = previous;
  } else if (change < 0) {
    // An end without a matching begin is ignored, so the depth cannot go negative.
    if (waitDepth == 0) return;
    if (--waitDepth == 0) ::SetCursor(beforeWait);
  } else if (waitDepth > 0) {
    ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
  }
}

}  // namespace

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  // The row with a null pfn ends every entry loop, and the null base function below ends the
  // chain.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
  static const AFX_MSGMAP map = {nullptr, entries};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const {
  return GetThisMessageMap();
}

BOOL CCmdTarget::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) {
  // A notification comes as MAKELONG(code, WM_NOTIFY); its codes are negative.
  UINT message = WM_COMMAND;
  if (HIWORD(code) == WM_NOTIFY) {
    message = WM_NOTIFY;
    // The cast restores the sign lost in the low word: 0xFFFE becomes -2 again.
    code = static_cast<SHORT>(LOWORD(code));
  }
  for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
       map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn != nullptr; ++e) {
      if (e->nMessage != message || e->nCode != code || id < e->nID || id > e->nLastID) continue;
      // With handlerInfo the call is only a question: it reports the entry and runs no handler.
      if (handlerInfo != nullptr) {
        handlerInfo->pTarget = this;
        handlerInfo->pEntry = e;
        return TRUE;
      }
      AFX_MSGCALL call{message, 0, 0, id, extra, 0};
      if (code == CN_UPDATE_COMMAND_UI) {
        auto* ui = static_cast<CCmdUI*>(extra);
        // Cleared first, so a handler that sets it makes this return FALSE and the caller can try
        // another target.
        ui->m_bContinueRouting = FALSE;
        e->pfn(this, call);
        return !ui->m_bContinueRouting;
      }
      return e->pfn(this, call);
    }
  }
  return FALSE;
}

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT message) const {
  for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
       map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn != nullptr; ++e) {
      // These two also need a code and an id to match, which is FindEntry's job.
      if (message == WM_COMMAND || message == WM_NOTIFY) continue;
      if (e->nMessage == message) return e;
      // A registered message gets its number at run time, so the entry points to a variable. The
      // zero test keeps an unset variable from matching.
      if (e->nMessage == kAfxRegisteredMessage && e->pnMessage != nullptr &&
          *e->pnMessage == message && message != 0)
        return e;
    }
  }
  return nullptr;
}

// Takes message and code already separated, unlike OnCmdMsg, and calls nothing.
const AFX_MSGMAP_ENTRY* CCmdTarget::FindEntry(UINT message, int code, UINT id) const {
  for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
       map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn != nullptr; ++e)
      if (e->nMessage == message && e->nCode == code && id >= e->nID && id <= e->nLastID) return e;
  }
  return nullptr;
}

void CCmdUI::Enable(BOOL on) {
  m_bEnabled = on;
  // Tells DoUpdate that the handler has decided, even when the state stays the same.
  m_bEnableChanged = TRUE;
  if (m_hMenu != nullptr) {
    ::EnableMenuItem(m_hMenu, m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
  } else if (m_pOther != nullptr) {
    // A control that loses the focus as it is disabled hands it on to the next one.
    if (!on && ::GetFocus() == m_pOther->m_hWnd) {
      HWND parent = ::GetParent(m_pOther->m_hWnd);
      // Sent before disabling, because a disabled window that kept the focus would leave the
      // keyboard without a working target.
      if (parent != nullptr) ::SendMessageA(parent, WM_NEXTDLGCTL, 0, FALSE);
    }
    m_pOther->EnableWindow(on);
  }
}

// A menu item is checked for any nonzero value, while a button receives the value itself, so 2 can
// show the indeterminate state. Controls that do not report themselves as buttons are left alone.
void CCmdUI::SetCheck(int check) {
  m_nCheck = check;
  if (m_hMenu != nullptr) {
    ::CheckMenuItem(m_hMenu, m_nIndex, MF_BYPOSITION | (check != 0 ? MF_CHECKED : MF_UNCHECKED));
  } else if (m_pOther != nullptr &&
             (m_pOther->SendMessage(WM_GETDLGCODE) & (DLGC_BUTTON | DLGC_RADIOBUTTON)) != 0) {
    m_pOther->SendMessage(BM_SETCHECK, static_cast<WPARAM>(check));
  }
}

void CCmdUI::SetRadio(BOOL on) {
  SetCheck(on ? 1 : 0);
}

void CCmdUI::SetText(LPCSTR text) {
  if (m_hMenu != nullptr) {
    UINT state = ::GetMenuState(m_hMenu, m_nIndex, MF_BYPOSITION);
    // ModifyMenuA replaces the item's flags, so the current grey, check and break states are
    // carried over.
    UINT keep = state & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_MENUBARBREAK | MF_MENUBREAK);
    ::ModifyMenuA(m_hMenu, m_nIndex, MF_BYPOSITION | MF_STRING | keep, m_nID, text);
  } else if (m_pOther != nullptr) {
    m_pOther->SetWindowText(text);
  }
}

BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler) {
  if (target == nullptr) return FALSE;
  m_bEnableChanged = FALSE;
  BOOL handled = target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
  if (!handled && disableIfNoHandler && !m_bEnableChanged) {
    AFX_CMDHANDLERINFO info{};
    // Asks whether a command handler exists without running it. An item with a command handler but
    // no update handler therefore keeps its state, and one with neither is greyed.
    if (!target->OnCmdMsg(m_nID, CN_COMMAND, this, &info)) Enable(FALSE);
  }
  return handled;
}

void CCmdTarget::BeginWaitCursor() {
  waitCursor(1);
}

void CCmdTarget::EndWaitCursor() {
  waitCursor(-1);
}

void CCmdTarget::RestoreWaitCursor() {
  waitCursor(0);
}

CWaitCursor::CWaitCursor() {
  waitCursor(1);
}

// Must run on the thread that constructed the object, since the depth is counted per thread.
CWaitCursor::~CWaitCursor() {
  waitCursor(-1);
}

void CWaitCursor::Restore() {
  waitCursor(0);
}
