/*
 * Runs an owner-drawn list box in which the item data of an entry is the address of its row
 * object, or null. Drawing, measuring and mouse presses find the row through that address and are
 * passed on to it, while the Delete key is passed to the parent. The rows in owned_ are deleted
 * with the list, so an entry and its place in owned_ have to go together.
 */
#include "monitor/controls/px_owner_draw_list.h"

#include <algorithm>

#include "platform/gdi/wingdi.h"

namespace pallux::monitor {

void PX_COwnerDrawListBoxItem::Draw(HDC dc, int left, int top, int right, int bottom, UINT state,
                                    bool focus) {
  bool selected = (state & ODS_SELECTED) != 0;
  // Both colours stay set in the device context, so an overriding row can call this first and then
  // draw its text.
  SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  RECT r{left, top, right, bottom};
  FillRect(dc, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  if (focus) {
    // A dotted frame in the text colour stands for the focus rectangle.
    HBRUSH frame = CreateHatchBrush(HS_CROSS, GetSysColor(COLOR_WINDOWTEXT));
    FrameRect(dc, &r, frame);
    DeleteObject(frame);
  }
}

PX_COwnerDrawListBox::~PX_COwnerDrawListBox() {
  for (auto* row : owned_) delete row;
}

BOOL PX_COwnerDrawListBox::Attach(int controlId, HWND dialog) {
  HWND list = ::GetDlgItem(dialog, controlId);
  return list != nullptr && SubclassWindow(list);
}

int PX_COwnerDrawListBox::AddItem(PX_COwnerDrawListBoxItem* row, bool owned) {
  return InsertItem(-1, row, owned);
}

int PX_COwnerDrawListBox::InsertItem(int index, PX_COwnerDrawListBoxItem* row, bool owned) {
  // An entry may have no row: it measures the default height and draws nothing.
  if (row == nullptr) owned = false;
  if (row != nullptr) {
    // Set before the entry is inserted, as the list box may ask for the row's height during the
    // insertion.
    row->owned = owned;
    row->list = this;
  }
  if (owned) owned_.push_back(row);
  auto at = ::SendMessageA(m_hWnd, index < 0 ? LB_ADDSTRING : LB_INSERTSTRING,
                           static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(row));
  // On failure the list gives up the row again, and freeing it is left to the caller.
  if (at < 0 && owned) owned_.pop_back();
  // LB_ERR (-1) and LB_ERRSPACE (-2) both come out as -1.
  return static_cast<int>(at < 0 ? -1 : at);
}

PX_COwnerDrawListBoxItem* PX_COwnerDrawListBox::GetItem(int index) const {
  LRESULT data = ::SendMessageA(m_hWnd, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  // Null therefore means either a bad index or an entry without a row.
  if (data == LB_ERR) return nullptr;
  return reinterpret_cast<PX_COwnerDrawListBoxItem*>(data);
}

void PX_COwnerDrawListBox::dropOwned(PX_COwnerDrawListBoxItem* row) {
  owned_.erase(std::remove(owned_.begin(), owned_.end(), row), owned_.end());
}

void PX_COwnerDrawListBox::DeleteItem(int index) {
  // Read first, because the item data is gone once the entry is deleted.
  PX_COwnerDrawListBoxItem* row = GetItem(index);
  if (::SendMessageA(m_hWnd, LB_DELETESTRING, static_cast<WPARAM>(index), 0) == LB_ERR) return;
  if (row == nullptr) return;
  // A row left in owned_ would be deleted a second time by ResetContent or the destructor.
  dropOwned(row);
  delete row;
}

PX_COwnerDrawListBoxItem* PX_COwnerDrawListBox::GetSelectedItem() const {
  LRESULT selected = ::SendMessageA(m_hWnd, LB_GETCURSEL, 0, 0);
  return selected == LB_ERR ? nullptr : GetItem(static_cast<int>(selected));
}

void PX_COwnerDrawListBox::ResetContent() {
  // The entries go first, so that none still points at a row while the rows are deleted.
  CListBox::ResetContent();
  for (auto* row : owned_) delete row;
  owned_.clear();
}

void PX_COwnerDrawListBox::DrawItem(LPDRAWITEMSTRUCT item) {
  auto* row = reinterpret_cast<PX_COwnerDrawListBoxItem*>(item->itemData);
  // An empty list box can ask for drawing with an itemID of -1, when there is no entry to draw.
  if (row == nullptr || static_cast<int>(item->itemID) < 0) return;
  UINT state = item->itemState & (ODS_SELECTED | ODS_FOCUS);
  row->Draw(item->hDC, item->rcItem.left, item->rcItem.top, item->rcItem.right, item->rcItem.bottom,
            state, state != 0 && (state & ODS_FOCUS) != 0);
}

void PX_COwnerDrawListBox::MeasureItem(LPMEASUREITEMSTRUCT item) {
  auto* row = reinterpret_cast<PX_COwnerDrawListBoxItem*>(item->itemData);
  item->itemHeight = row != nullptr ? static_cast<UINT>(row->GetHeight()) : kDefaultRowHeight;
}

BEGIN_MESSAGE_MAP(PX_COwnerDrawListBox, CListBox)
ON_WM_LBUTTONDOWN()
ON_WM_KEYUP()
END_MESSAGE_MAP()

// After the list's own handling, every row under the point hears the press.
void PX_COwnerDrawListBox::OnLButtonDown(UINT flags, CPoint p) {
  CListBox::OnLButtonDown(flags, p);
  int count = GetCount();
  // Entries before the top index are scrolled out of view and cannot be hit.
  for (int i = static_cast<int>(::SendMessageA(m_hWnd, LB_GETTOPINDEX, 0, 0)); i < count; ++i) {
    RECT r{};
    if (::SendMessageA(m_hWnd, LB_GETITEMRECT, static_cast<WPARAM>(i),
                       reinterpret_cast<LPARAM>(&r)) == LB_ERR)
      break;
    if (p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom) continue;
    // The row gets the point counted from its own corner: y 60 in a row that starts at 52 arrives
    // as 8.
    PX_COwnerDrawListBoxItem* row = GetItem(i);
    if (row != nullptr && row->OnMouseDown(flags, p.x - r.left, p.y - r.top))
      ::InvalidateRect(m_hWnd, &r, TRUE);
  }
}

// Delete tells the parent, whatever the selection.
void PX_COwnerDrawListBox::OnKeyUp(UINT key, UINT repeat, UINT flags) {
  CListBox::OnKeyUp(key, repeat, flags);
  // Sent on release, so holding the key down gives one notification and not a stream of them.
  if (key == VK_DELETE)
    ::SendMessageA(::GetParent(m_hWnd), WM_COMMAND,
                   MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID()), kListDeleteKey),
                   reinterpret_cast<LPARAM>(m_hWnd));
}

}  // namespace pallux::monitor
