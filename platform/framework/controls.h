// The framework's control classes: objects over the window layer's standard and common
// controls, attached to a dialog's control with DDX_Control or SubclassDlgItem (or made with
// Create). Their calls are the controls' messages. Owner-drawn list boxes, combo boxes and
// buttons draw and measure their items in the control's own class (DrawItem, MeasureItem),
// which the parent hands the messages back to.
#pragma once

#include "platform/framework/gdi.h"
#include "platform/framework/wnd.h"
#include "platform/ui/common_controls/commctrl.h"
#include "platform/ui/resources/winimage.h"

class PALLUX_API CStatic : public CWnd {
  DECLARE_DYNAMIC(CStatic)
 public:
  // The default id 0xFFFF is -1 in 16 bits, the usual id of a static that nobody looks up.
  BOOL Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);
  // The static hands back the icon it showed before. It doesn't destroy that icon, so whoever made
  // it still has to.
  HICON SetIcon(HICON icon);
  HICON GetIcon() const;
  HBITMAP SetBitmap(HBITMAP bitmap);
  HBITMAP GetBitmap() const;
  // Owner-drawn statics: drawn here.
  virtual void DrawItem(LPDRAWITEMSTRUCT item);

 protected:
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class PALLUX_API CButton : public CWnd {
  DECLARE_DYNAMIC(CButton)
 public:
  BOOL Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // 0 is unchecked, 1 checked and 2 the indeterminate state of a three-state button; a push button
  // reports 0.
  int GetCheck() const;
  void SetCheck(int check);
  // A set of bits, to be masked before comparing: the low two hold the check state, 4 means
  // pressed and 8 focused. A checked button with the focus gives 9, not 1.
  UINT GetState() const;
  void SetState(BOOL highlight);
  // The low four bits name one kind of button and aren't flags. BS_AUTOCHECKBOX (3) contains the
  // bit of BS_CHECKBOX (2), so compare the masked value rather than testing a bit.
  UINT GetButtonStyle() const;
  void SetButtonStyle(UINT style, BOOL redraw = TRUE);
  HICON SetIcon(HICON icon);
  HBITMAP SetBitmap(HBITMAP bitmap);
  // Owner-drawn buttons: drawn here.
  virtual void DrawItem(LPDRAWITEMSTRUCT item);

 protected:
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// An owner-drawn button showing one of up to four bitmaps: normal, pressed, focused, disabled
// (the normal one where one is missing).
class PALLUX_API CBitmapButton : public CButton {
  DECLARE_DYNAMIC(CBitmapButton)
 public:
  // Names of bitmap resources of the resource module; FALSE when the normal one is missing.
  BOOL LoadBitmaps(LPCSTR normal, LPCSTR pressed = nullptr, LPCSTR focused = nullptr,
                   LPCSTR disabled = nullptr);
  // An id of 0 means no image, as a null name does in the other overload; MAKEINTRESOURCE(0) is
  // itself a null pointer.
  BOOL LoadBitmaps(UINT normal, UINT pressed = 0, UINT focused = 0, UINT disabled = 0);
  // Sizes the button to its normal bitmap.
  void SizeToContent();
  // Reached only when the button has the BS_OWNERDRAW style, as the system asks no other kind to
  // draw itself.
  void DrawItem(LPDRAWITEMSTRUCT item) override;

  // Stands in for each of the three below that is missing, and sets the button's size, so it is
  // the one that must be loaded.
  CBitmap m_bitmap;
  CBitmap m_bitmapSel;
  CBitmap m_bitmapFocus;
  CBitmap m_bitmapDisabled;
};

class PALLUX_API CEdit : public CWnd {
  DECLARE_DYNAMIC(CEdit)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // 0 asks for the largest size the control allows, not for an empty one. The limit holds for
  // typed and pasted text; text set by the program may be longer.
  void LimitText(int maxChars = 0);
  void SetLimitText(UINT maxChars) { LimitText(static_cast<int>(maxChars)); }
  UINT GetLimitText() const;
  // The end is exclusive: 2 and 5 select the characters at 2, 3 and 4. 0 and -1 select the whole
  // text, and a start of -1 drops the selection.
  void SetSel(int start, int end, BOOL noScroll = FALSE);
  void GetSel(int& start, int& end) const;
  // With nothing selected the text goes in at the caret. Undo can take the change back only when
  // canUndo is TRUE.
  void ReplaceSel(LPCSTR text, BOOL canUndo = FALSE);
  BOOL SetReadOnly(BOOL readOnly = TRUE);
  BOOL GetModify() const;
  void SetModify(BOOL modified = TRUE);
  // At least 1, even when the control is empty.
  int GetLineCount() const;
  BOOL Undo();
  void Clear();
  void Copy();
  void Cut();
  void Paste();
};

class PALLUX_API CListBox : public CWnd {
  DECLARE_DYNAMIC(CListBox)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int GetCount() const;
  // For single-selection lists, where -1 means that nothing is selected. Multiple-selection lists
  // use GetSel, GetSelCount and GetSelItems.
  int GetCurSel() const;
  // An index of -1 clears the selection and still returns LB_ERR, so that result is no failure
  // there.
  int SetCurSel(int index);
  int GetSel(int index) const;
  // For multiple-selection lists only; an index of -1 selects or clears all the items.
  int SetSel(int index, BOOL select = TRUE);
  int GetSelCount() const;
  int GetSelItems(int maxItems, int* items) const;
  int GetTopIndex() const;
  int SetTopIndex(int index);
  int GetCaretIndex() const;
  int SetCaretIndex(int index, BOOL scroll = TRUE);
  // LB_ERR is -1, so an item that stores -1 can't be told from a failed call.
  DWORD_PTR GetItemData(int index) const;
  int SetItemData(int index, DWORD_PTR data);
  void* GetItemDataPtr(int index) const;
  int SetItemDataPtr(int index, void* data);
  int GetItemRect(int index, LPRECT rect) const;
  int GetItemHeight(int index) const;
  int SetItemHeight(int index, UINT height);
  // The buffer needs GetTextLen(index) + 1 bytes, as the control takes no size and writes a
  // terminator.
  int GetText(int index, LPSTR buffer) const;
  void GetText(int index, CString& text) const;
  int GetTextLen(int index) const;
  int GetHorizontalExtent() const;
  void SetHorizontalExtent(int extent);
  // The item under a client point; outside is TRUE when the point is below the last item.
  UINT ItemFromPoint(CPoint point, BOOL& outside) const;

  int AddString(LPCSTR text);
  // Later items move down by one, so a loop that deletes several should run from the last index to
  // the first.
  int DeleteString(UINT index);
  // -1 appends. Unlike AddString, this doesn't sort the item into place, even in a list with
  // LBS_SORT.
  int InsertString(int index, LPCSTR text);
  void ResetContent();
  // Matches the start of an item without regard to case. The search begins after startAfter and
  // wraps round to it; -1 searches from the top.
  int FindString(int startAfter, LPCSTR text) const;
  int FindStringExact(int startAfter, LPCSTR text) const;
  int SelectString(int startAfter, LPCSTR text);

  // Owner-drawn lists: drawn, measured and compared here.
  virtual void DrawItem(LPDRAWITEMSTRUCT item);
  // A list with items of one fixed height asks for it while being created, before a dialog's
  // control can be attached to this object. SetItemHeight sets the height afterwards.
  virtual void MeasureItem(LPMEASUREITEMSTRUCT item);
  virtual void DeleteItem(DELETEITEMSTRUCT* item);

 protected:
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class PALLUX_API CComboBox : public CWnd {
  DECLARE_DYNAMIC(CComboBox)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int GetCount() const;
  int GetCurSel() const;
  int SetCurSel(int index);
  // The start is in the low word and the end in the high one: 0x00050002 is a selection from 2 to
  // 5.
  DWORD GetEditSel() const;
  BOOL LimitText(int maxChars);
  BOOL SetEditSel(int start, int end);
  DWORD_PTR GetItemData(int index) const;
  int SetItemData(int index, DWORD_PTR data);
  void* GetItemDataPtr(int index) const;
  int SetItemDataPtr(int index, void* data);
  int GetLBText(int index, LPSTR buffer) const;
  void GetLBText(int index, CString& text) const;
  int GetLBTextLen(int index) const;
  // An index of -1 sets the height of the selection field; 0 and up refer to items of the list.
  int SetItemHeight(int index, UINT height);
  int GetItemHeight(int index) const;
  void ShowDropDown(BOOL show = TRUE);
  BOOL GetDroppedState() const;

  int AddString(LPCSTR text);
  int DeleteString(UINT index);
  int InsertString(int index, LPCSTR text);
  void ResetContent();
  int FindString(int startAfter, LPCSTR text) const;
  int FindStringExact(int startAfter, LPCSTR text) const;
  int SelectString(int startAfter, LPCSTR text);

  virtual void DrawItem(LPDRAWITEMSTRUCT item);
  virtual void MeasureItem(LPMEASUREITEMSTRUCT item);
  virtual void DeleteItem(DELETEITEMSTRUCT* item);

 protected:
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class PALLUX_API CScrollBar : public CWnd {
  DECLARE_DYNAMIC(CScrollBar)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int GetScrollPos() const;
  int SetScrollPos(int pos, BOOL redraw = TRUE);
  void GetScrollRange(int* minPos, int* maxPos) const;
  void SetScrollRange(int minPos, int maxPos, BOOL redraw = TRUE);
  // With a page size set, the last position the user can reach is max - page + 1: a range of 0 to
  // 99 with a page of 10 stops at 90.
  BOOL SetScrollInfo(LPSCROLLINFO info, BOOL redraw = TRUE);
  BOOL GetScrollInfo(LPSCROLLINFO info, UINT mask = SIF_ALL);
};

class PALLUX_API CSliderCtrl : public CWnd {
  DECLARE_DYNAMIC(CSliderCtrl)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int GetPos() const;
  void SetPos(int pos);
  int GetRangeMin() const;
  int GetRangeMax() const;
  void GetRange(int& minPos, int& maxPos) const;
  // Redraw is off by default here, unlike in CScrollBar, so a new range may not show until the
  // next repaint.
  void SetRangeMin(int minPos, BOOL redraw = FALSE);
  void SetRangeMax(int maxPos, BOOL redraw = FALSE);
  void SetRange(int minPos, int maxPos, BOOL redraw = FALSE);
  void SetTicFreq(int frequency);
  int GetPageSize() const;
  // The page is the step of Page Up, Page Down and clicks in the channel; the line size is that of
  // the arrow keys.
  int SetPageSize(int size);
  int GetLineSize() const;
  int SetLineSize(int size);
};

class PALLUX_API CSpinButtonCtrl : public CWnd {
  DECLARE_DYNAMIC(CSpinButtonCtrl)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  BOOL SetAccel(int count, UDACCEL* accel);
  UINT GetAccel(int count, UDACCEL* accel) const;
  CWnd* SetBuddy(CWnd* buddy);
  CWnd* GetBuddy() const;
  // The position; its high word is non-zero when the buddy's text is no valid position.
  int GetPos() const;
  int SetPos(int pos);
  // Validity comes back through error, which leaves the whole int for the position.
  int GetPos32(BOOL* error = nullptr) const;
  int SetPos32(int pos);
  // Lower may be greater than upper; the up arrow then lowers the position.
  void SetRange(short lower, short upper);
  void SetRange32(int lower, int upper);
  // The upper limit is in the low word and the lower in the high one: 0 to 100 comes back as
  // 0x00000064.
  DWORD GetRange() const;
  void GetRange(int& lower, int& upper) const;
  void GetRange32(int& lower, int& upper) const;
};

class PALLUX_API CImageList : public CObject {
  DECLARE_DYNCREATE(CImageList)
 public:
  CImageList() = default;
  ~CImageList() override;
  // Not copyable, so that two objects don't end up holding one handle as their own.
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;

  HIMAGELIST m_hImageList = nullptr;
  HIMAGELIST GetSafeHandle() const { return m_hImageList; }
  operator HIMAGELIST() const { return m_hImageList; }  // NOLINT

  BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
  // From a bitmap resource cut into images cx wide; pixels of the mask colour are transparent.
  BOOL Create(UINT bitmapId, int cx, int grow, COLORREF mask);
  BOOL Create(LPCSTR bitmapName, int cx, int grow, COLORREF mask);
  BOOL Attach(HIMAGELIST list);
  // Gives up the handle: the caller must destroy the list from then on.
  HIMAGELIST Detach();
  BOOL DeleteImageList();
  int GetImageCount() const;
  // Returns the index of the first new image, or -1. A bitmap 64 wide adds four images to a list
  // of images 16 wide.
  int Add(CBitmap* image, CBitmap* mask);
  int Add(CBitmap* image, COLORREF mask);
  int Add(HICON icon);
  BOOL Remove(int index);
  BOOL Draw(CDC* dc, int image, POINT at, UINT style);
  COLORREF SetBkColor(COLORREF color);
};

class PALLUX_API CListCtrl : public CWnd {
  DECLARE_DYNAMIC(CListCtrl)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int InsertColumn(int column, LPCSTR heading, int format = LVCFMT_LEFT, int width = -1,
                   int subItem = -1);
  BOOL DeleteColumn(int column);
  int GetColumnWidth(int column) const;
  BOOL SetColumnWidth(int column, int width);

  int GetItemCount() const;
  // Use the returned index for later calls: a sorting list may place the item elsewhere than
  // asked.
  int InsertItem(int item, LPCSTR text);
  int InsertItem(int item, LPCSTR text, int image);
  int InsertItem(const LVITEMA* item);
  BOOL DeleteItem(int item);
  BOOL DeleteAllItems();
  // The caller fills in the mask, item and subitem first, and for text also a buffer and its size.
  BOOL GetItem(LVITEMA* item) const;
  BOOL SetItem(const LVITEMA* item);
  CString GetItemText(int item, int subItem) const;
  int GetItemText(int item, int subItem, LPSTR text, int maxCount) const;
  BOOL SetItemText(int item, int subItem, LPCSTR text);
  DWORD_PTR GetItemData(int item) const;
  BOOL SetItemData(int item, DWORD_PTR data);
  UINT GetItemState(int item, UINT mask) const;
  // Only the bits in mask change: state 0 with mask LVIS_SELECTED deselects. An item of -1 means
  // all items.
  BOOL SetItemState(int item, UINT state, UINT mask);
  // The search leaves out the item given, so start with -1 and pass each result back in until -1
  // returns.
  int GetNextItem(int item, int flags) const;
  UINT GetSelectedCount() const;
  BOOL GetItemRect(int item, LPRECT rect, UINT code) const;
  int GetTopIndex() const;
  BOOL EnsureVisible(int item, BOOL partialOk);
  // Starts editing an item's label; the edit control while it lasts.
  CEdit* EditLabel(int item);
  CEdit* GetEditControl() const;
  // The control destroys its image lists along with itself unless it has LVS_SHAREIMAGELISTS, so a
  // list used elsewhere needs that style.
  CImageList* SetImageList(CImageList* list, int kind);
  CImageList* GetImageList(int kind) const;
  DWORD SetExtendedStyle(DWORD style);
  DWORD GetExtendedStyle() const;
  // Compare receives the data of two items, not their indexes, so SetItemData must come first.
  // Indexes kept from before the sort no longer hold.
  BOOL SortItems(PFNLVCOMPARE compare, DWORD_PTR data);
  int GetSelectionMark() const;
  // The mark before.
  int SetSelectionMark(int item);
};
