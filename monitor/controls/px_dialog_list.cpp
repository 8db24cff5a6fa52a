/*
 * Builds a scrolling list out of child dialogs stacked from top to bottom, and draws its frame on
 * the parent. AddItem creates a row's window, places it under the last one and works out the
 * scroll range again. A press on a row goes to the list through Select and then to the list's
 * parent. The list needs its own window, from CreateInPlace, before rows are added.
 */
#include "monitor/controls/px_dialog_list.h"

#include <algorithm>

#include "platform/gdi/wingdi.h"
#include "platform/loader/module.h"
#include "platform/loader/resource.h"
#include "platform/ui/resources/winimage.h"

namespace pallux::monitor {

// ---- scrolling
// -----------------------------------------------------------------------------------

void PX_CScrollWindow::scrollTo(int pos) {
  // Callers may ask for positions past either end: at 3, a line up asks for -2 and gets 0.
  pos = std::clamp(pos, 0, maxScroll_);
  if (pos == pos_) return;
  ::ScrollWindow(m_hWnd, 0, pos_ - pos, nullptr, nullptr);
  // The scroll distance is the old position minus the new one, so pos_ may change only after the
  // window has been scrolled.
  pos_ = pos;
  ::SetScrollPos(m_hWnd, SB_VERT, pos_, TRUE);
  ::UpdateWindow(m_hWnd);
}

BEGIN_MESSAGE_MAP(PX_CScrollWindow, CWnd)
ON_WM_VSCROLL()
END_MESSAGE_MAP()

void PX_CScrollWindow::OnVScroll(UINT code, UINT pos, CScrollBar*) {
  switch (code) {
    case SB_LINEUP:
      scrollTo(pos_ - kScrollLine);
      break;
    case SB_LINEDOWN:
      scrollTo(pos_ + kScrollLine);
      break;
    case SB_PAGEUP:
      scrollTo(pos_ - kScrollPage);
      break;
    case SB_PAGEDOWN:
      scrollTo(pos_ + kScrollPage);
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      scrollTo(static_cast<short>(pos));
      break;
    default:
      break;
  }
}

// ---- rows
// ----------------------------------------------------------------------------------------

PX_CDialogListBoxItem::~PX_CDialogListBoxItem() {
  if (m_hWnd != nullptr) DestroyWindow();
  if (highlight_ != nullptr) DeleteObject(highlight_);
}

bool PX_CDialogListBoxItem::Create(PX_CDialogListBox* list) {
  list_ = list;
  // Made before the dialog, so that it is ready for the row's first colour messages.
  highlight_ = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
  return CDialog::Create(templateId_, list) != FALSE;
}

BEGIN_MESSAGE_MAP(PX_CDialogListBoxItem, CDialog)
ON_WM_CTLCOLOR()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

// A selected row paints itself and its texts in the highlight colours.
HBRUSH PX_CDialogListBoxItem::OnCtlColor(CDC* dc, CWnd* control, UINT kind) {
  // CTLCOLOR_DLG is the row's background and CTLCOLOR_STATIC its texts; other controls keep their
  // default colours even in a selected row.
  if (!selected_ || (kind != CTLCOLOR_DLG && kind != CTLCOLOR_STATIC))
    return CDialog::OnCtlColor(dc, control, kind);
  HDC hdc = dc->GetSafeHdc();
  SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  SetBkMode(hdc, TRANSPARENT);
  return highlight_;
}

// A press on a row selects it and tells the list's parent, as a list box would.
void PX_CDialogListBoxItem::OnLButtonDown(UINT, CPoint) {
  // The selection changes before the parent is told, so its handler can already ask
  // GetSelectedItem for the new row.
  list_->Select(this);
  HWND listWindow = list_->GetSafeHwnd();
  ::SendMessageA(::GetParent(listWindow), WM_COMMAND,
                 MAKEWPARAM(static_cast<WORD>(::GetDlgCtrlID(listWindow)), LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(listWindow));
}

BOOL PX_IconListBoxItem::OnInitDialog() {
  CDialog::OnInitDialog();
  HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(iconId_));
  SendDlgItemMessageA(m_hWnd, kIconControl, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
  SetDlgItemTextA(m_hWnd, kTextControl, text_);
  return TRUE;
}

// ---- the list
// ------------------------------------------------------------------------------------

PX_CDialogListBox::~PX_CDialogListBox() {
  RemoveAll();
}

BOOL PX_CDialogListBox::CreateInPlace(int controlId, HWND dialog) {
  HWND placeholder = ::GetDlgItem(dialog, controlId);
  if (placeholder == nullptr) return FALSE;
  RECT r{};
  ::GetWindowRect(placeholder, &r);
  // GetWindowRect gives screen coordinates, but a child window is placed in those of its parent's
  // client area. The rectangle is converted as two points, hence the 2.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  ::DestroyWindow(placeholder);
  return CreateEx(0, nullptr, "ScrollWindow", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL,
                  r.left, r.top, r.right - r.left, r.bottom - r.top, dialog,
                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)));
}

bool PX_CDialogListBox::AddItem(std::unique_ptr<PX_CDialogListBoxItem> row) {
  // The window must exist before it can be measured. When it cannot be made, the row is destroyed
  // and the list stays as it was.
  if (!row->Create(this)) return false;
  RECT client{}, own{};
  ::GetClientRect(m_hWnd, &client);
  ::GetWindowRect(row->hwnd(), &own);
  int top = rows_.empty() ? -pos_ : rows_.back()->bottom_;
  row->left_ = 0;
  row->top_ = top;
  row->right_ = client.right;
  row->height_ = own.bottom - own.top;
  // The bottom is exclusive, so the next row can start on it: heights of 40 and 30 give 0 to 40
  // and 40 to 70.
  row->bottom_ = top + row->height_;
  ::SetWindowPos(row->hwnd(), nullptr, 0, top, client.right, row->height_, SWP_NOZORDER);
  ::ShowWindow(row->hwnd(), SW_SHOW);
  rows_.push_back(std::move(row));
  int content = 0;
  for (const auto& r : rows_) content += r->height_;
  // Only what does not fit can be scrolled: rows of 300 in a client height of 200 give 100, rows
  // that fit give 0.
  maxScroll_ = std::max(0, content - (client.bottom - client.top));
  ::SetScrollRange(m_hWnd, SB_VERT, 0, maxScroll_, TRUE);
  // Applies the current selection again, which also repaints the list with the new row in it.
  Select(selected_);
  return true;
}

// An index outside the rows, such as -1, leaves no row highlighted. It is stored all the same, and
// GetSelectedItem answers null for it.
void PX_CDialogListBox::Select(int index) {
  if (selected_ >= 0 && selected_ < static_cast<int>(rows_.size()))
    rows_[selected_]->selected_ = false;
  if (index >= 0 && index < static_cast<int>(rows_.size())) rows_[index]->selected_ = true;
  selected_ = index;
  ::RedrawWindow(m_hWnd, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void PX_CDialogListBox::Select(const PX_CDialogListBoxItem* row) {
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].get() == row) Select(static_cast<int>(i));
}

PX_CDialogListBoxItem* PX_CDialogListBox::GetSelectedItem() const {
  return selected_ >= 0 && selected_ < static_cast<int>(rows_.size()) ? rows_[selected_].get()
                                                                      : nullptr;
}

// Clearing the array destroys the rows with their windows, so pointers got from GetItem or
// GetSelectedItem must not be used afterwards.
void PX_CDialogListBox::RemoveAll() {
  rows_.clear();
  selected_ = -1;
  maxScroll_ = 0;
  pos_ = 0;
  if (m_hWnd != nullptr) ::SetScrollRange(m_hWnd, SB_VERT, 0, 0, TRUE);
}

void PX_CDialogListBox::paintFrame() {
  HWND parent = ::GetParent(m_hWnd);
  HDC dc = ::GetDC(parent);
  DrawFrame(dc);
  ::ReleaseDC(parent, dc);
}

void PX_CDialogListBox::DrawFrame(HDC dc) {
  RECT r{};
  ::GetWindowRect(m_hWnd, &r);
  MapWindowPoints(nullptr, ::GetParent(m_hWnd), reinterpret_cast<POINT*>(&r), 2);
  HPEN gray = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
  HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  HGDIOBJ old = SelectObject(dc, gray);
  // The gray pen goes up the left side and along the top, and the white pen carries on from the
  // corner where it stopped, since LineTo moves the current position.
  MoveToEx(dc, r.left - 1, r.bottom, nullptr);
  LineTo(dc, r.left - 1, r.top - 1);
  LineTo(dc, r.right, r.top - 1);
  SelectObject(dc, white);
  LineTo(dc, r.right, r.bottom);
  LineTo(dc, r.left - 1, r.bottom);
  // A pen must not be deleted while it is selected into a device context.
  SelectObject(dc, old);
  DeleteObject(gray);
  DeleteObject(white);
  framePainted_ = true;
}

BEGIN_MESSAGE_MAP(PX_CDialogListBox, PX_CScrollWindow)
ON_WM_PAINT()
END_MESSAGE_MAP()

// The frame lies outside the list's own window: it is drawn after the list painted itself.
void PX_CDialogListBox::OnPaint() {
  PX_CScrollWindow::OnPaint();
  paintFrame();
}

}  // namespace pallux::monitor
