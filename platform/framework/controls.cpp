/*
 * Wraps the standard Windows controls, and image lists, in objects. Each control's Create goes
 * through createControl, and after that most methods send one message to m_hWnd and cast the
 * answer, so the window must exist before they are called. Owner-drawing messages come the other
 * way: the parent hands them back through OnChildNotify, which passes them to DrawItem and its
 * companions. CImageList holds a list handle instead of a window and destroys it in its
 * destructor. Handles that a list view returns are wrapped in temporary objects kept by
 * function-level statics.
 */
#include "platform/framework/controls.h"

#include "platform/framework/handle_map.h"
#include "platform/framework/winapp.h"

IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CBitmapButton, CButton)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNCREATE(CImageList, CObject)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

namespace {

// Turns the rectangle's edges into the position and size that CreateEx takes: left 10, top 20,
// right 110, bottom 45 becomes a 100 by 25 control at (10, 20). The id travels in the menu
// argument, which for a child window means its control id.
BOOL createControl(CWnd& control, LPCSTR className, LPCSTR text, DWORD style, const RECT& rect,
                   CWnd* parent, UINT id) {
  return control.CreateEx(0, className, text, style, rect.left, rect.top, rect.right - rect.left,
                          rect.bottom - rect.top, parent != nullptr ? parent->m_hWnd : nullptr,
                          reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)));
}

// The owner-drawing messages a parent hands back to its control's object.
template <class Control>
BOOL ownerDrawNotify(Control& control, UINT message, LPARAM lParam, LRESULT* result) {
  // Reports TRUE when the message was one of the three, so the caller skips the base class. The
  // answer is set to TRUE as well, unless the caller passed no place for it.
  switch (message) {
    case WM_DRAWITEM:
      control.DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
      break;
    case WM_MEASUREITEM:
      control.MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
      break;
    case WM_DELETEITEM:
      control.DeleteItem(reinterpret_cast<DELETEITEMSTRUCT*>(lParam));
      break;
    default:
      return FALSE;
  }
  if (result != nullptr) *result = TRUE;
  return TRUE;
}

// Finds or makes a CImageList object for a bare list handle. The second callback only nulls the
// handle and leaves the list alone; an object that still held it would destroy the list in its
// destructor, although the list view may still be using it.
pallux::framework::TemporaryObjects<CImageList, HIMAGELIST>& imageListTemporaries() {
  static pallux::framework::TemporaryObjects<CImageList, HIMAGELIST> map(
      [](CImageList& l, HIMAGELIST h) { l.m_hImageList = h; },
      [](CImageList& l) { l.m_hImageList = nullptr; });
  return map;
}

}  // namespace

// ---- static --------------------------------------------------------------------------------

BOOL CStatic::Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return createControl(*this, "STATIC", text, style, rect, parent, id);
}
// Returns the icon shown before, or null if there was none; the new icon is not copied here.
HICON CStatic::SetIcon(HICON icon) {
  return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon)));
}
HICON CStatic::GetIcon() const {
  return reinterpret_cast<HICON>(::SendMessageA(m_hWnd, STM_GETICON, 0, 0));
}
HBITMAP CStatic::SetBitmap(HBITMAP bitmap) {
  return reinterpret_cast<HBITMAP>(
      SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
}
HBITMAP CStatic::GetBitmap() const {
  return reinterpret_cast<HBITMAP>(::SendMessageA(m_hWnd, STM_GETIMAGE, IMAGE_BITMAP, 0));
}
// Empty default, so an owner-drawn static control paints nothing unless a derived class supplies
// the drawing.
void CStatic::DrawItem(LPDRAWITEMSTRUCT) {}
// Statics handle WM_DRAWITEM alone; the other messages go on to CWnd. The same pattern serves
// CButton, while list and combo boxes use ownerDrawNotify because they also measure and delete
// items.
BOOL CStatic::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_DRAWITEM) {
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (result != nullptr) *result = TRUE;
    return TRUE;
  }
  return CWnd::OnChildNotify(message, wParam, lParam, result);
}

// ---- buttons -------------------------------------------------------------------------------

BOOL CButton::Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return createControl(*this, "BUTTON", text, style, rect, parent, id);
}
int CButton::GetCheck() const {
  return static_cast<int>(::SendMessageA(m_hWnd, BM_GETCHECK, 0, 0));
}
// 0 clears the check, 1 sets it, and 2 gives the grayed state of a three-state button.
void CButton::SetCheck(int check) {
  SendMessage(BM_SETCHECK, static_cast<WPARAM>(check));
}
UINT CButton::GetState() const {
  return static_cast<UINT>(::SendMessageA(m_hWnd, BM_GETSTATE, 0, 0));
}
// Changes only the pressed look; the check state stays as it is and no click is reported to the
// parent.
void CButton::SetState(BOOL highlight) {
  SendMessage(BM_SETSTATE, static_cast<WPARAM>(highlight));
}
// The low 16 bits of a window style belong to the control class, here the BS_ values; the high
// bits are the general WS_ styles and are masked off.
UINT CButton::GetButtonStyle() const {
  return static_cast<UINT>(GetStyle() & 0xFFFF);
}
void CButton::SetButtonStyle(UINT style, BOOL redraw) {
  SendMessage(BM_SETSTYLE, style, redraw);
}
// The image type in the first parameter must match the kind of handle in the second. The result is
// the image handle set before, so the caller can release it if it owns it.
HICON CButton::SetIcon(HICON icon) {
  return reinterpret_cast<HICON>(
      SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon)));
}
HBITMAP CButton::SetBitmap(HBITMAP bitmap) {
  return reinterpret_cast<HBITMAP>(
      SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
}
void CButton::DrawItem(LPDRAWITEMSTRUCT) {}
BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_DRAWITEM) {
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (result != nullptr) *result = TRUE;
    return TRUE;
  }
  return CWnd::OnChildNotify(message, wParam, lParam, result);
}

// Replaces all four pictures. The old ones are dropped first, so if the normal picture cannot be
// loaded the method returns FALSE with no pictures left. A failure to load one of the other three
// is not reported; DrawItem then falls back to another picture.
BOOL CBitmapButton::LoadBitmaps(LPCSTR normal, LPCSTR pressed, LPCSTR focused, LPCSTR disabled) {
  m_bitmap.DeleteObject();
  m_bitmapSel.DeleteObject();
  m_bitmapFocus.DeleteObject();
  m_bitmapDisabled.DeleteObject();
  if (!m_bitmap.LoadBitmap(normal)) return FALSE;
  // The other states are optional.
  if (pressed != nullptr) m_bitmapSel.LoadBitmap(pressed);
  if (focused != nullptr) m_bitmapFocus.LoadBitmap(focused);
  if (disabled != nullptr) m_bitmapDisabled.LoadBitmap(disabled);
  return TRUE;
}

BOOL CBitmapButton::LoadBitmaps(UINT normal, UINT pressed, UINT focused, UINT disabled) {
  // An id of 0 becomes a null name, which the overload above takes as "no picture for this state".
  auto name = [](UINT id) { return id == 0 ? nullptr : MAKEINTRESOURCEA(id); };
  return LoadBitmaps(name(normal), name(pressed), name(focused), name(disabled));
}

// Resizes the button to the normal picture and keeps its position, stacking order and activation.
// Does nothing until a normal picture has been loaded.
void CBitmapButton::SizeToContent() {
  BITMAP info{};
  if (m_bitmap.m_hObject == nullptr || m_bitmap.GetBitmap(&info) == 0) return;
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, info.bmWidth, info.bmHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CBitmapButton::DrawItem(LPDRAWITEMSTRUCT item) {
  // Tries pressed, then focused, then disabled, and keeps the normal picture if none applies. A
  // state without its own picture falls through to the next test: a button both pressed and
  // focused, with only a focus picture loaded, shows the focus picture.
  CBitmap* use = &m_bitmap;
  if ((item->itemState & ODS_SELECTED) && m_bitmapSel.m_hObject != nullptr)
    use = &m_bitmapSel;
  else if ((item->itemState & ODS_FOCUS) && m_bitmapFocus.m_hObject != nullptr)
    use = &m_bitmapFocus;
  else if ((item->itemState & ODS_DISABLED) && m_bitmapDisabled.m_hObject != nullptr)
    use = &m_bitmapDisabled;
  BITMAP info{};
  // Without a usable picture nothing is drawn, and the button's area stays as it was.
  if (use->m_hObject == nullptr || use->GetBitmap(&info) == 0) return;
  // One picture copied as it is, through an image list of its size.
  HIMAGELIST list = ImageList_Create(info.bmWidth, info.bmHeight, ILC_COLOR24, 1, 0);
  if (list == nullptr) return;
  // The list is new, so the first picture added gets index 0; a failed add gives -1 and skips the
  // drawing. The list is destroyed on both paths.
  if (ImageList_Add(list, static_cast<HBITMAP>(use->m_hObject), nullptr) == 0)
    ImageList_Draw(list, 0, item->hDC, item->rcItem.left, item->rcItem.top, ILD_NORMAL);
  ImageList_Destroy(list);
}

// ---- edit ----------------------------------------------------------------------------------

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return createControl(*this, "EDIT", "", style, rect, parent, id);
}
// Limits what the user can type or paste; text set by the program may be longer. 0 asks for the
// control's largest limit.
void CEdit::LimitText(int maxChars) {
  SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(maxChars));
}
UINT CEdit::GetLimitText() const {
  return static_cast<UINT>(::SendMessageA(m_hWnd, EM_GETLIMITTEXT, 0, 0));
}
// Start 0 with end -1 selects all the text, and start -1 removes the selection. EM_SETSEL does not
// scroll by itself, so the caret is brought into view by a second message unless noScroll is set.
void CEdit::SetSel(int start, int end, BOOL noScroll) {
  SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end);
  if (!noScroll) SendMessage(EM_SCROLLCARET);
}
void CEdit::GetSel(int& start, int& end) const {
  // The positions are fetched through pointers because the message's packed result has only 16
  // bits for each, too few for a long text.
  DWORD s = 0, e = 0;
  ::SendMessageA(m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  start = static_cast<int>(s);
  end = static_cast<int>(e);
}
// With nothing selected the text is inserted at the caret. canUndo decides whether Undo can take
// the replacement back.
void CEdit::ReplaceSel(LPCSTR text, BOOL canUndo) {
  SendMessage(EM_REPLACESEL, static_cast<WPARAM>(canUndo), reinterpret_cast<LPARAM>(text));
}
BOOL CEdit::SetReadOnly(BOOL readOnly) {
  return static_cast<BOOL>(SendMessage(EM_SETREADONLY, static_cast<WPARAM>(readOnly)));
}
BOOL CEdit::GetModify() const {
  return static_cast<BOOL>(::SendMessageA(m_hWnd, EM_GETMODIFY, 0, 0));
}
// Programs usually clear this flag after loading or saving, so that a later GetModify tells of new
// edits.
void CEdit::SetModify(BOOL modified) {
  SendMessage(EM_SETMODIFY, static_cast<WPARAM>(modified));
}
int CEdit::GetLineCount() const {
  return static_cast<int>(::SendMessageA(m_hWnd, EM_GETLINECOUNT, 0, 0));
}
BOOL CEdit::Undo() {
  return static_cast<BOOL>(SendMessage(EM_UNDO));
}
void CEdit::Clear() {
  SendMessage(WM_CLEAR);
}
void CEdit::Copy() {
  SendMessage(WM_COPY);
}
void CEdit::Cut() {
  SendMessage(WM_CUT);
}
void CEdit::Paste() {
  SendMessage(WM_PASTE);
}

// ---- list box ------------------------------------------------------------------------------

namespace {
// Sends a message and narrows the answer to int, which suits counts, indexes and the error value
// -1. Pointer-sized answers such as item data, window handles and image lists must not go through
// it on 64-bit Windows, so those methods call SendMessageA directly. The combo box, slider, spin
// and list view methods use it too.
int lb(const CWnd* w, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return static_cast<int>(::SendMessageA(w->m_hWnd, message, wParam, lParam));
}
LPARAM textParam(LPCSTR text) {
  return reinterpret_cast<LPARAM>(text);
}
// Widens through a signed type, so -1 arrives as all one bits; many messages read it as "none",
// "all" or "from the start".
WPARAM index(int i) {
  return static_cast<WPARAM>(static_cast<std::intptr_t>(i));
}
}  // namespace

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return createControl(*this, "LISTBOX", "", style, rect, parent, id);
}
int CListBox::GetCount() const {
  return lb(this, LB_GETCOUNT);
}
int CListBox::GetCurSel() const {
  return lb(this, LB_GETCURSEL);
}
// An index of -1 removes the selection; the control then answers with -1 although nothing went
// wrong.
int CListBox::SetCurSel(int i) {
  return lb(this, LB_SETCURSEL, index(i));
}
int CListBox::GetSel(int i) const {
  return lb(this, LB_GETSEL, index(i));
}
// For multiple-selection boxes. Here the index is in the second parameter and the state in the
// first, the reverse of most list box messages; an index of -1 applies the state to every item.
int CListBox::SetSel(int i, BOOL select) {
  return lb(this, LB_SETSEL, static_cast<WPARAM>(select), i);
}
int CListBox::GetSelCount() const {
  return lb(this, LB_GETSELCOUNT);
}
// Writes at most maxItems indexes, so the array must have room for that many; the result tells how
// many were written. Single-selection boxes answer -1, as they do for GetSelCount.
int CListBox::GetSelItems(int maxItems, int* items) const {
  return lb(this, LB_GETSELITEMS, index(maxItems), reinterpret_cast<LPARAM>(items));
}
int CListBox::GetTopIndex() const {
  return lb(this, LB_GETTOPINDEX);
}
int CListBox::SetTopIndex(int i) {
  return lb(this, LB_SETTOPINDEX, index(i));
}
int CListBox::GetCaretIndex() const {
  return lb(this, LB_GETCARETINDEX);
}
// The flag does not switch scrolling off: with TRUE the item need only become partly visible, with
// FALSE it is scrolled until fully visible.
int CListBox::SetCaretIndex(int i, BOOL scroll) {
  return lb(this, LB_SETCARETINDEX, index(i), MAKELPARAM(scroll, 0));
}
// Keeps the whole pointer-sized value. A failure reads as -1, so an item whose own data is -1
// cannot be told from an invalid index.
DWORD_PTR CListBox::GetItemData(int i) const {
  return static_cast<DWORD_PTR>(::SendMessageA(m_hWnd, LB_GETITEMDATA, index(i), 0));
}
int CListBox::SetItemData(int i, DWORD_PTR data) {
  return lb(this, LB_SETITEMDATA, index(i), static_cast<LPARAM>(data));
}
void* CListBox::GetItemDataPtr(int i) const {
  return reinterpret_cast<void*>(GetItemData(i));
}
int CListBox::SetItemDataPtr(int i, void* data) {
  return SetItemData(i, reinterpret_cast<DWORD_PTR>(data));
}
int CListBox::GetItemRect(int i, LPRECT rect) const {
  return lb(this, LB_GETITEMRECT, index(i), reinterpret_cast<LPARAM>(rect));
}
int CListBox::GetItemHeight(int i) const {
  return lb(this, LB_GETITEMHEIGHT, index(i));
}
int CListBox::SetItemHeight(int i, UINT height) {
  return lb(this, LB_SETITEMHEIGHT, index(i), MAKELPARAM(height, 0));
}
// Writes the text and its ending zero without any size check, so the buffer must hold at least
// GetTextLen(i) + 1 characters. The CString overload below asks for the length first.
int CListBox::GetText(int i, LPSTR buffer) const {
  return lb(this, LB_GETTEXT, index(i), reinterpret_cast<LPARAM>(buffer));
}
void CListBox::GetText(int i, CString& text) const {
  int length = GetTextLen(i);
  // An invalid index gives -1 as the length; the caller then gets an empty string rather than its
  // old contents.
  if (length < 0) {
    text.Empty();
    return;
  }
  GetText(i, text.GetBuffer(length));
  text.ReleaseBuffer(length);
}
int CListBox::GetTextLen(int i) const {
  return lb(this, LB_GETTEXTLEN, index(i));
}
int CListBox::GetHorizontalExtent() const {
  return lb(this, LB_GETHORIZONTALEXTENT);
}
// Sets the width in pixels that can be scrolled to; the box does not work it out from its items.
void CListBox::SetHorizontalExtent(int extent) {
  lb(this, LB_SETHORIZONTALEXTENT, index(extent));
}
// The answer packs two values: the nearest item's index in the low word and, in the high word,
// whether the point lies outside the client area. An index above 65535 does not fit.
UINT CListBox::ItemFromPoint(CPoint point, BOOL& outside) const {
  auto r = static_cast<DWORD>(lb(this, LB_ITEMFROMPOINT, 0, MAKELPARAM(point.x, point.y)));
  outside = HIWORD(r) != 0;
  return LOWORD(r);
}
int CListBox::AddString(LPCSTR text) {
  return lb(this, LB_ADDSTRING, 0, textParam(text));
}
// Later items move down by one index, so a loop that deletes several should run from the last to
// the first.
int CListBox::DeleteString(UINT i) {
  return lb(this, LB_DELETESTRING, i);
}
// Puts the item at the given index, or at the end for -1, and does not sort, even in a box with
// the sorting style; AddString does.
int CListBox::InsertString(int i, LPCSTR text) {
  return lb(this, LB_INSERTSTRING, index(i), textParam(text));
}
void CListBox::ResetContent() {
  lb(this, LB_RESETCONTENT);
}
// Matches the beginning of an item, while FindStringExact needs the whole text; neither regards
// case. The search starts after the given item and wraps round to the top, so -1 searches from the
// first item.
int CListBox::FindString(int startAfter, LPCSTR text) const {
  return lb(this, LB_FINDSTRING, index(startAfter), textParam(text));
}
int CListBox::FindStringExact(int startAfter, LPCSTR text) const {
  return lb(this, LB_FINDSTRINGEXACT, index(startAfter), textParam(text));
}
int CListBox::SelectString(int startAfter, LPCSTR text) {
  return lb(this, LB_SELECTSTRING, index(startAfter), textParam(text));
}
void CListBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CListBox::MeasureItem(LPMEASUREITEMSTRUCT) {}
void CListBox::DeleteItem(DELETEITEMSTRUCT*) {}
BOOL CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (ownerDrawNotify(*this, message, lParam, result)) return TRUE;
  return CWnd::OnChildNotify(message, wParam, lParam, result);
}

// ---- combo box -----------------------------------------------------------------------------

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return createControl(*this, "COMBOBOX", "", style, rect, parent, id);
}
int CComboBox::GetCount() const {
  return lb(this, CB_GETCOUNT);
}
int CComboBox::GetCurSel() const {
  return lb(this, CB_GETCURSEL);
}
int CComboBox::SetCurSel(int i) {
  return lb(this, CB_SETCURSEL, index(i));
}
// Packs the start in the low word and the end in the high word, so each position is limited to 16
// bits.
DWORD CComboBox::GetEditSel() const {
  return static_cast<DWORD>(::SendMessageA(m_hWnd, CB_GETEDITSEL, 0, 0));
}
BOOL CComboBox::LimitText(int maxChars) {
  return lb(this, CB_LIMITTEXT, index(maxChars));
}
// Both ends are packed into 16 bits each. An end of -1 becomes 0xFFFF, which the control takes as
// the end of the text; a start of -1 removes the selection.
BOOL CComboBox::SetEditSel(int start, int end) {
  return lb(this, CB_SETEDITSEL, 0, MAKELPARAM(start, end));
}
DWORD_PTR CComboBox::GetItemData(int i) const {
  return static_cast<DWORD_PTR>(::SendMessageA(m_hWnd, CB_GETITEMDATA, index(i), 0));
}
int CComboBox::SetItemData(int i, DWORD_PTR data) {
  return lb(this, CB_SETITEMDATA, index(i), static_cast<LPARAM>(data));
}
void* CComboBox::GetItemDataPtr(int i) const {
  return reinterpret_cast<void*>(GetItemData(i));
}
int CComboBox::SetItemDataPtr(int i, void* data) {
  return SetItemData(i, reinterpret_cast<DWORD_PTR>(data));
}
int CComboBox::GetLBText(int i, LPSTR buffer) const {
  return lb(this, CB_GETLBTEXT, index(i), reinterpret_cast<LPARAM>(buffer));
}
// Works like the list box's version: ask for the length, give back an empty string for an invalid
// index, otherwise let the control write straight into the string's buffer.
void CComboBox::GetLBText(int i, CString& text) const {
  int length = GetLBTextLen(i);
  if (length < 0) {
    text.Empty();
    return;
  }
  GetLBText(i, text.GetBuffer(length));
  text.ReleaseBuffer(length);
}
int CComboBox::GetLBTextLen(int i) const {
  return lb(this, CB_GETLBTEXTLEN, index(i));
}
// An index of -1 sets the height of the selection field instead of the list items.
int CComboBox::SetItemHeight(int i, UINT height) {
  return lb(this, CB_SETITEMHEIGHT, index(i), MAKELPARAM(height, 0));
}
int CComboBox::GetItemHeight(int i) const {
  return lb(this, CB_GETITEMHEIGHT, index(i));
}
void CComboBox::ShowDropDown(BOOL show) {
  lb(this, CB_SHOWDROPDOWN, static_cast<WPARAM>(show));
}
BOOL CComboBox::GetDroppedState() const {
  return lb(this, CB_GETDROPPEDSTATE);
}
int CComboBox::AddString(LPCSTR text) {
  return lb(this, CB_ADDSTRING, 0, textParam(text));
}
int CComboBox::DeleteString(UINT i) {
  return lb(this, CB_DELETESTRING, i);
}
int CComboBox::InsertString(int i, LPCSTR text) {
  return lb(this, CB_INSERTSTRING, index(i), textParam(text));
}
void CComboBox::ResetContent() {
  lb(this, CB_RESETCONTENT);
}
int CComboBox::FindString(int startAfter, LPCSTR text) const {
  return lb(this, CB_FINDSTRING, index(startAfter), textParam(text));
}
int CComboBox::FindStringExact(int startAfter, LPCSTR text) const {
  return lb(this, CB_FINDSTRINGEXACT, index(startAfter), textParam(text));
}
// Searches by prefix as FindString does, then selects the match and copies it into the edit field;
// when nothing matches, the selection stays unchanged.
int CComboBox::SelectString(int startAfter, LPCSTR text) {
  return lb(this, CB_SELECTSTRING, index(startAfter), textParam(text));
}
void CComboBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CComboBox::MeasureItem(LPMEASUREITEMSTRUCT) {}
void CComboBox::DeleteItem(DELETEITEMSTRUCT*) {}
BOOL CComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (ownerDrawNotify(*this, message, lParam, result)) return TRUE;
  return CWnd::OnChildNotify(message, wParam, lParam, result);
}

// ---- scroll bar, slider, spin --------------------------------------------------------------

BOOL CScrollBar::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return createControl(*this, "SCROLLBAR", "", style, rect, parent, id);
}
// SB_CTL says that the handle is the scroll bar itself, not a window with a bar along its edge.
int CScrollBar::GetScrollPos() const {
  return ::GetScrollPos(m_hWnd, SB_CTL);
}
int CScrollBar::SetScrollPos(int pos, BOOL redraw) {
  return ::SetScrollPos(m_hWnd, SB_CTL, pos, redraw);
}
void CScrollBar::GetScrollRange(int* minPos, int* maxPos) const {
  ::GetScrollRange(m_hWnd, SB_CTL, minPos, maxPos);
}
void CScrollBar::SetScrollRange(int minPos, int maxPos, BOOL redraw) {
  ::SetScrollRange(m_hWnd, SB_CTL, minPos, maxPos, redraw);
}
// Fills in the structure's size, but the caller must set fMask to name the fields to apply. The
// control's resulting position is not returned; the result is TRUE whatever happens.
BOOL CScrollBar::SetScrollInfo(LPSCROLLINFO info, BOOL redraw) {
  info->cbSize = sizeof(SCROLLINFO);
  ::SetScrollInfo(m_hWnd, SB_CTL, info, redraw);
  return TRUE;
}
// The mask argument replaces the caller's fMask, and only the fields it names are filled in.
BOOL CScrollBar::GetScrollInfo(LPSCROLLINFO info, UINT mask) {
  info->cbSize = sizeof(SCROLLINFO);
  info->fMask = mask;
  return ::GetScrollInfo(m_hWnd, SB_CTL, info);
}

BOOL CSliderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return createControl(*this, "msctls_trackbar32", "", style, rect, parent, id);
}
int CSliderCtrl::GetPos() const {
  return lb(this, TBM_GETPOS);
}
// TRUE asks for a repaint, so the thumb moves at once.
void CSliderCtrl::SetPos(int pos) {
  lb(this, TBM_SETPOS, TRUE, pos);
}
int CSliderCtrl::GetRangeMin() const {
  return lb(this, TBM_GETRANGEMIN);
}
int CSliderCtrl::GetRangeMax() const {
  return lb(this, TBM_GETRANGEMAX);
}
void CSliderCtrl::GetRange(int& minPos, int& maxPos) const {
  minPos = GetRangeMin();
  maxPos = GetRangeMax();
}
void CSliderCtrl::SetRangeMin(int minPos, BOOL redraw) {
  lb(this, TBM_SETRANGEMIN, static_cast<WPARAM>(redraw), minPos);
}
void CSliderCtrl::SetRangeMax(int maxPos, BOOL redraw) {
  lb(this, TBM_SETRANGEMAX, static_cast<WPARAM>(redraw), maxPos);
}
// The first call does not repaint, so the slider is not drawn with a new minimum and an old
// maximum. A maximum of 100000 works this way although it would not fit a 16-bit half.
void CSliderCtrl::SetRange(int minPos, int maxPos, BOOL redraw) {
  // Both ends separately: the packed form holds only 16-bit ends.
  SetRangeMin(minPos, FALSE);
  SetRangeMax(maxPos, redraw);
}
// Ticks appear at this interval only if the slider was created with the automatic ticks style.
void CSliderCtrl::SetTicFreq(int frequency) {
  lb(this, TBM_SETTICFREQ, index(frequency));
}
int CSliderCtrl::GetPageSize() const {
  return lb(this, TBM_GETPAGESIZE);
}
int CSliderCtrl::SetPageSize(int size) {
  return lb(this, TBM_SETPAGESIZE, 0, size);
}
int CSliderCtrl::GetLineSize() const {
  return lb(this, TBM_GETLINESIZE);
}
int CSliderCtrl::SetLineSize(int size) {
  return lb(this, TBM_SETLINESIZE, 0, size);
}

BOOL CSpinButtonCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return createControl(*this, "msctls_updown32", "", style, rect, parent, id);
}
// accel must point to count entries, in ascending order of their seconds.
BOOL CSpinButtonCtrl::SetAccel(int count, UDACCEL* accel) {
  return lb(this, UDM_SETACCEL, index(count), reinterpret_cast<LPARAM>(accel));
}
UINT CSpinButtonCtrl::GetAccel(int count, UDACCEL* accel) const {
  return static_cast<UINT>(lb(this, UDM_GETACCEL, index(count), reinterpret_cast<LPARAM>(accel)));
}
// Returns the former buddy as a window object. A null buddy sends a null handle.
CWnd* CSpinButtonCtrl::SetBuddy(CWnd* buddy) {
  return FromHandle(reinterpret_cast<HWND>(
      ::SendMessageA(m_hWnd, UDM_SETBUDDY,
                     reinterpret_cast<WPARAM>(buddy != nullptr ? buddy->m_hWnd : nullptr), 0)));
}
CWnd* CSpinButtonCtrl::GetBuddy() const {
  return FromHandle(reinterpret_cast<HWND>(::SendMessageA(m_hWnd, UDM_GETBUDDY, 0, 0)));
}
int CSpinButtonCtrl::GetPos() const {
  return lb(this, UDM_GETPOS);
}
int CSpinButtonCtrl::SetPos(int pos) {
  // The old position comes back in 16 bits; the cast to SHORT restores its sign, so 0xFFFD reads
  // as -3 and not 65533.
  return static_cast<SHORT>(LOWORD(lb(this, UDM_SETPOS, 0, MAKELPARAM(pos, 0))));
}
// error may be null; otherwise the control sets it to nonzero when the position could not be read.
int CSpinButtonCtrl::GetPos32(BOOL* error) const {
  return lb(this, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(error));
}
int CSpinButtonCtrl::SetPos32(int pos) {
  return lb(this, UDM_SETPOS32, 0, pos);
}
// The message wants the upper limit in the low word and the lower limit in the high word, hence
// the swapped order. An upper limit below the lower one is allowed and reverses the direction of
// the arrows.
void CSpinButtonCtrl::SetRange(short lower, short upper) {
  lb(this, UDM_SETRANGE, 0, MAKELPARAM(upper, lower));
}
void CSpinButtonCtrl::SetRange32(int lower, int upper) {
  lb(this, UDM_SETRANGE32, index(lower), upper);
}
DWORD CSpinButtonCtrl::GetRange() const {
  return static_cast<DWORD>(::SendMessageA(m_hWnd, UDM_GETRANGE, 0, 0));
}
void CSpinButtonCtrl::GetRange(int& lower, int& upper) const {
  // Undoes the packing of SetRange with the sign restored: for -5 to 10 the answer is 0xFFFB000A,
  // the high word giving -5 and the low word 10.
  DWORD r = GetRange();
  lower = static_cast<SHORT>(HIWORD(r));
  upper = static_cast<SHORT>(LOWORD(r));
}
void CSpinButtonCtrl::GetRange32(int& lower, int& upper) const {
  lb(this, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
}

// ---- image list ----------------------------------------------------------------------------

CImageList::~CImageList() {
  DeleteImageList();
}
// A creation that fails gives a null handle, which Attach refuses, so the failure reaches the
// caller as FALSE.
BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
  return Attach(ImageList_Create(cx, cy, flags, initial, grow));
}
BOOL CImageList::Create(UINT bitmapId, int cx, int grow, COLORREF mask) {
  return Create(MAKEINTRESOURCEA(bitmapId), cx, grow, mask);
}
// Cuts one wide bitmap into images of width cx and the bitmap's full height: a 64 by 16 bitmap
// with cx 16 makes room for 64 / 16 = 4 images. Pixels of the mask color become transparent, which
// is why the list is made with ILC_MASK.
BOOL CImageList::Create(LPCSTR bitmapName, int cx, int grow, COLORREF mask) {
  CBitmap bitmap;
  BITMAP info{};
  // The test of cx stands before the division below, which a zero would break.
  if (!bitmap.LoadBitmap(bitmapName) || bitmap.GetBitmap(&info) == 0 || cx <= 0) return FALSE;
  if (!Create(cx, info.bmHeight, ILC_COLOR24 | ILC_MASK, info.bmWidth / cx, grow)) return FALSE;
  if (ImageList_AddMasked(m_hImageList, bitmap, mask) < 0) {
    // Drops the half-made list, so a failed Create leaves the object empty and ready for another
    // try.
    DeleteImageList();
    return FALSE;
  }
  return TRUE;
}
// Takes over ownership of the handle. It refuses a null handle and also an object that already
// holds a list, which would otherwise be lost without being destroyed.
BOOL CImageList::Attach(HIMAGELIST list) {
  if (list == nullptr || m_hImageList != nullptr) return FALSE;
  m_hImageList = list;
  return TRUE;
}
// Gives ownership to the caller, who must now destroy the list; the destructor then finds nothing
// to do.
HIMAGELIST CImageList::Detach() {
  HIMAGELIST list = m_hImageList;
  m_hImageList = nullptr;
  return list;
}
BOOL CImageList::DeleteImageList() {
  if (m_hImageList == nullptr) return FALSE;
  // Detaching first leaves the member null before the list goes, so a second call, or the
  // destructor after this one, returns FALSE without touching it again.
  return ImageList_Destroy(Detach());
}
int CImageList::GetImageCount() const {
  return ImageList_GetImageCount(m_hImageList);
}
// Returns the index of the first new image, or -1 on failure. The list copies the pixels, so the
// bitmaps still belong to the caller.
int CImageList::Add(CBitmap* image, CBitmap* mask) {
  return ImageList_Add(m_hImageList, image != nullptr ? static_cast<HBITMAP>(*image) : nullptr,
                       mask != nullptr ? static_cast<HBITMAP>(*mask) : nullptr);
}
int CImageList::Add(CBitmap* image, COLORREF mask) {
  return ImageList_AddMasked(m_hImageList,
                             image != nullptr ? static_cast<HBITMAP>(*image) : nullptr, mask);
}
int CImageList::Add(HICON icon) {
  // An index of -1 appends the icon instead of replacing an image.
  return ImageList_ReplaceIcon(m_hImageList, -1, icon);
}
// An index of -1 removes all images; otherwise the images after the removed one move down by one
// index.
BOOL CImageList::Remove(int image) {
  return ImageList_Remove(m_hImageList, image);
}
BOOL CImageList::Draw(CDC* dc, int image, POINT at, UINT style) {
  return ImageList_Draw(m_hImageList, image, dc != nullptr ? dc->m_hDC : nullptr, at.x, at.y,
                        style);
}
COLORREF CImageList::SetBkColor(COLORREF color) {
  return ImageList_SetBkColor(m_hImageList, color);
}

// ---- list view -----------------------------------------------------------------------------

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return createControl(*this, "SysListView32", "", style, rect, parent, id);
}
// Width and subItem are sent only when they differ from -1, since the control reads just the
// fields named in the mask. The const_cast is needed because the structure is shared with messages
// that write to the text; inserting only reads it.
int CListCtrl::InsertColumn(int column, LPCSTR heading, int format, int width, int subItem) {
  LVCOLUMNA c{};
  c.mask = LVCF_FMT | LVCF_TEXT;
  c.fmt = format;
  c.pszText = const_cast<LPSTR>(heading);
  if (width != -1) {
    c.mask |= LVCF_WIDTH;
    c.cx = width;
  }
  if (subItem != -1) {
    c.mask |= LVCF_SUBITEM;
    c.iSubItem = subItem;
  }
  return lb(this, LVM_INSERTCOLUMNA, index(column), reinterpret_cast<LPARAM>(&c));
}
BOOL CListCtrl::DeleteColumn(int column) {
  return lb(this, LVM_DELETECOLUMN, index(column));
}
int CListCtrl::GetColumnWidth(int column) const {
  return lb(this, LVM_GETCOLUMNWIDTH, index(column));
}
BOOL CListCtrl::SetColumnWidth(int column, int width) {
  return lb(this, LVM_SETCOLUMNWIDTH, index(column), MAKELPARAM(width, 0));
}
int CListCtrl::GetItemCount() const {
  return lb(this, LVM_GETITEMCOUNT);
}
// Returns the index the item really got, which in a sorted list view can differ from the one asked
// for. Use that result for later calls on the item.
int CListCtrl::InsertItem(int item, LPCSTR text) {
  LVITEMA i{};
  i.mask = LVIF_TEXT;
  i.iItem = item;
  i.pszText = const_cast<LPSTR>(text);
  return InsertItem(&i);
}
int CListCtrl::InsertItem(int item, LPCSTR text, int image) {
  LVITEMA i{};
  i.mask = LVIF_TEXT | LVIF_IMAGE;
  i.iItem = item;
  i.pszText = const_cast<LPSTR>(text);
  i.iImage = image;
  return InsertItem(&i);
}
int CListCtrl::InsertItem(const LVITEMA* item) {
  return lb(this, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(item));
}
BOOL CListCtrl::DeleteItem(int item) {
  return lb(this, LVM_DELETEITEM, index(item));
}
BOOL CListCtrl::DeleteAllItems() {
  return lb(this, LVM_DELETEALLITEMS);
}
BOOL CListCtrl::GetItem(LVITEMA* item) const {
  return lb(this, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(item));
}
BOOL CListCtrl::SetItem(const LVITEMA* item) {
  return lb(this, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(item));
}
CString CListCtrl::GetItemText(int item, int subItem) const {
  // The text may be longer than a first guess: the room grows until it fits.
  for (int room = 256;; room *= 2) {
    CString text;
    // The count includes the ending zero, so up to room characters can be copied.
    int length = GetItemText(item, subItem, text.GetBuffer(room), room + 1);
    text.ReleaseBuffer(std::max(length, 0));
    // A completely filled buffer may mean a cut text, so it is tried again: 300 characters fill
    // the first 256, then fit in 512. A text of exactly 256 also takes a second round. At 1 << 20
    // characters the loop gives up and returns what it has.
    if (length < room || room >= (1 << 20)) return text;
  }
}
// The item index goes in the message's first parameter, so the structure needs only the column and
// the buffer. The result is the number of characters copied, without the zero.
int CListCtrl::GetItemText(int item, int subItem, LPSTR text, int maxCount) const {
  LVITEMA i{};
  i.iSubItem = subItem;
  i.pszText = text;
  i.cchTextMax = maxCount;
  return lb(this, LVM_GETITEMTEXTA, index(item), reinterpret_cast<LPARAM>(&i));
}
BOOL CListCtrl::SetItemText(int item, int subItem, LPCSTR text) {
  LVITEMA i{};
  i.iSubItem = subItem;
  i.pszText = const_cast<LPSTR>(text);
  return lb(this, LVM_SETITEMTEXTA, index(item), reinterpret_cast<LPARAM>(&i));
}
DWORD_PTR CListCtrl::GetItemData(int item) const {
  LVITEMA i{};
  i.mask = LVIF_PARAM;
  i.iItem = item;
  // The structure starts zeroed, so if the item does not exist the result is 0, the same as for an
  // item with no data.
  GetItem(&i);
  return static_cast<DWORD_PTR>(i.lParam);
}
BOOL CListCtrl::SetItemData(int item, DWORD_PTR data) {
  LVITEMA i{};
  i.mask = LVIF_PARAM;
  i.iItem = item;
  i.lParam = static_cast<LPARAM>(data);
  return SetItem(&i);
}
UINT CListCtrl::GetItemState(int item, UINT mask) const {
  return static_cast<UINT>(lb(this, LVM_GETITEMSTATE, index(item), static_cast<LPARAM>(mask)));
}
// Only the bits in mask change, each to its value in state; a state of 0 with a mask clears those
// bits. An item of -1 applies the change to all items.
BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
  LVITEMA i{};
  i.state = state;
  i.stateMask = mask;
  return lb(this, LVM_SETITEMSTATE, index(item), reinterpret_cast<LPARAM>(&i));
}
// The search starts after the given item, so -1 begins at the top and feeding each result back in
// walks all matches, for example the selected items, until -1 comes back.
int CListCtrl::GetNextItem(int item, int flags) const {
  return lb(this, LVM_GETNEXTITEM, index(item), MAKELPARAM(flags, 0));
}
int CListCtrl::GetSelectionMark() const {
  return static_cast<int>(lb(this, LVM_GETSELECTIONMARK));
}
int CListCtrl::SetSelectionMark(int item) {
  return static_cast<int>(lb(this, LVM_SETSELECTIONMARK, 0, static_cast<LPARAM>(item)));
}
UINT CListCtrl::GetSelectedCount() const {
  return static_cast<UINT>(lb(this, LVM_GETSELECTEDCOUNT));
}
BOOL CListCtrl::GetItemRect(int item, LPRECT rect, UINT code) const {
  // The control reads this field on input to learn which part of the item is wanted, then
  // overwrites the whole rectangle with the answer.
  rect->left = static_cast<LONG>(code);
  return lb(this, LVM_GETITEMRECT, index(item), reinterpret_cast<LPARAM>(rect));
}
int CListCtrl::GetTopIndex() const {
  return lb(this, LVM_GETTOPINDEX);
}
BOOL CListCtrl::EnsureVisible(int item, BOOL partialOk) {
  return lb(this, LVM_ENSUREVISIBLE, index(item), partialOk);
}
namespace {
// The label edit as an edit object; it stays valid until the next label edit is asked for.
CEdit* labelEdit(HWND edit) {
  static pallux::framework::TemporaryObjects<CEdit, HWND> edits(
      [](CEdit& e, HWND h) { e.m_hWnd = h; }, [](CEdit& e) { e.m_hWnd = nullptr; });
  // Clears before the lookup and even for a null handle. The store is shared by all list views, so
  // asking one for its label edit also ends the use of a pointer obtained from another.
  edits.clear();
  return edit == nullptr ? nullptr : edits.find(edit);
}
}  // namespace

// Starts editing the item's label and returns its edit control, or null if editing could not
// begin. The list view must have the focus for this message to work.
CEdit* CListCtrl::EditLabel(int item) {
  return labelEdit(reinterpret_cast<HWND>(::SendMessageA(m_hWnd, LVM_EDITLABELA, index(item), 0)));
}
CEdit* CListCtrl::GetEditControl() const {
  return labelEdit(reinterpret_cast<HWND>(::SendMessageA(m_hWnd, LVM_GETEDITCONTROL, 0, 0)));
}
// Returns the list used before as a temporary object, or null if there was none. The control keeps
// the bare handle, so the new list must outlive its use there, unless the control was created to
// share image lists.
CImageList* CListCtrl::SetImageList(CImageList* list, int kind) {
  auto old = reinterpret_cast<HIMAGELIST>(
      ::SendMessageA(m_hWnd, LVM_SETIMAGELIST, index(kind),
                     reinterpret_cast<LPARAM>(list != nullptr ? list->m_hImageList : nullptr)));
  return old == nullptr ? nullptr : imageListTemporaries().find(old);
}
CImageList* CListCtrl::GetImageList(int kind) const {
  auto list =
      reinterpret_cast<HIMAGELIST>(::SendMessageA(m_hWnd, LVM_GETIMAGELIST, index(kind), 0));
  return list == nullptr ? nullptr : imageListTemporaries().find(list);
}
DWORD CListCtrl::SetExtendedStyle(DWORD style) {
  // The zero first parameter means no mask: the whole extended style is replaced, so bits to be
  // kept must be included. The former style is returned.
  return static_cast<DWORD>(lb(this, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(style)));
}
DWORD CListCtrl::GetExtendedStyle() const {
  return static_cast<DWORD>(lb(this, LVM_GETEXTENDEDLISTVIEWSTYLE));
}
// The compare function receives the data values of two items, not their indexes, with data as its
// third argument. Each item therefore needs telling data set beforehand. Indexes change during the
// sort.
BOOL CListCtrl::SortItems(PFNLVCOMPARE compare, DWORD_PTR data) {
  return lb(this, LVM_SORTITEMS, static_cast<WPARAM>(data), reinterpret_cast<LPARAM>(compare));
}
