/*
 * Wraps a Win32 menu handle in an object and passes menu operations on to the system with that
 * handle. Handles the object owns enter through Attach, which the create and load calls also use,
 * and leave through Detach, which DestroyMenu uses. Handles met elsewhere, such as submenus, get
 * their objects from one temporary map whose callbacks set and clear m_hMenu directly.
 */
#include "platform/framework/menu.h"

#include "platform/framework/handle_map.h"
#include "platform/framework/winapp.h"

IMPLEMENT_DYNCREATE(CMenu, CObject)

namespace {

pallux::framework::TemporaryObjects<CMenu, HMENU>& temporaries() {
  // The second callback clears m_hMenu because the destructor destroys whatever handle is still
  // held; a temporary must not take someone else's menu with it.
  static pallux::framework::TemporaryObjects<CMenu, HMENU> map(
      [](CMenu& m, HMENU h) { m.m_hMenu = h; }, [](CMenu& m) { m.m_hMenu = nullptr; });
  return map;
}

}  // namespace

CMenu::~CMenu() {
  DestroyMenu();
}

CMenu* CMenu::FromHandle(HMENU menu) {
  return menu == nullptr ? nullptr : temporaries().find(menu);
}

void CMenu::DeleteTempMap() {
  temporaries().clear();
}

BOOL CMenu::Attach(HMENU menu) {
  // Refusing null lets a failed create or load come back as FALSE; refusing a second handle keeps
  // the first from being overwritten while still owned.
  if (menu == nullptr || m_hMenu != nullptr) return FALSE;
  m_hMenu = menu;
  return TRUE;
}

HMENU CMenu::Detach() {
  HMENU menu = m_hMenu;
  m_hMenu = nullptr;
  return menu;
}

BOOL CMenu::CreateMenu() {
  return Attach(::CreateMenu());
}

BOOL CMenu::CreatePopupMenu() {
  return Attach(::CreatePopupMenu());
}

BOOL CMenu::LoadMenu(UINT id) {
  return LoadMenu(MAKEINTRESOURCEA(id));
}

BOOL CMenu::LoadMenu(LPCSTR name) {
  return Attach(::LoadMenuA(AfxGetResourceHandle(), name));
}

BOOL CMenu::DestroyMenu() {
  if (m_hMenu == nullptr) return FALSE;
  // Detach empties the object before the system call, so whatever the result, a later call or the
  // destructor cannot destroy the same handle twice.
  return ::DestroyMenu(Detach());
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, LPCSTR text) {
  return ::AppendMenuA(m_hMenu, flags, id, text);
}

BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR id, LPCSTR text) {
  return ::InsertMenuA(m_hMenu, position, flags, id, text);
}

BOOL CMenu::ModifyMenu(UINT position, UINT flags, UINT_PTR id, LPCSTR text) {
  return ::ModifyMenuA(m_hMenu, position, flags, id, text);
}

// Takes the item out but leaves a submenu it opens alive, whereas DeleteMenu destroys that submenu
// too.
BOOL CMenu::RemoveMenu(UINT position, UINT flags) {
  return ::RemoveMenu(m_hMenu, position, flags);
}

BOOL CMenu::DeleteMenu(UINT position, UINT flags) {
  return ::DeleteMenu(m_hMenu, position, flags);
}

UINT CMenu::EnableMenuItem(UINT item, UINT enable) {
  // A result of -1, the system's answer for a missing item, becomes 0xFFFFFFFF here.
  return static_cast<UINT>(::EnableMenuItem(m_hMenu, item, enable));
}

UINT CMenu::CheckMenuItem(UINT item, UINT check) {
  return ::CheckMenuItem(m_hMenu, item, check);
}

BOOL CMenu::CheckMenuRadioItem(UINT first, UINT last, UINT item, UINT flags) {
  return ::CheckMenuRadioItem(m_hMenu, first, last, item, flags);
}

BOOL CMenu::SetDefaultItem(UINT item, BOOL byPosition) {
  return ::SetMenuDefaultItem(m_hMenu, item, byPosition);
}

int CMenu::GetMenuItemCount() const {
  return ::GetMenuItemCount(m_hMenu);
}

UINT CMenu::GetMenuItemID(int position) const {
  return ::GetMenuItemID(m_hMenu, position);
}

UINT CMenu::GetMenuState(UINT item, UINT flags) const {
  return ::GetMenuState(m_hMenu, item, flags);
}

int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
  // With no buffer the call only reports the text's length, which then sizes the string for the
  // second call.
  int length = ::GetMenuStringA(m_hMenu, item, nullptr, 0, flags);
  if (length <= 0) {
    text.Empty();
    return 0;
  }
  ::GetMenuStringA(m_hMenu, item, text.GetBuffer(length), length + 1, flags);
  text.ReleaseBuffer();
  return text.GetLength();
}

int CMenu::GetMenuString(UINT item, LPSTR text, int maxCount, UINT flags) const {
  return ::GetMenuStringA(m_hMenu, item, text, maxCount, flags);
}

CMenu* CMenu::GetSubMenu(int position) const {
  return FromHandle(::GetSubMenu(m_hMenu, position));
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect) {
  return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner != nullptr ? owner->m_hWnd : nullptr,
                          rect);
}
