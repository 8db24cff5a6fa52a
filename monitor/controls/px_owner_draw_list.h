// PX_COwnerDrawListBox: an owner-drawn list box whose rows are objects that draw and measure
// themselves and hear the mouse. The framework's dialog that holds the list hands it its
// WM_DRAWITEM and WM_MEASUREITEM messages.
#pragma once

#include <vector>

#include "platform/framework/controls.h"

namespace pallux::monitor {

class PX_COwnerDrawListBox;

// The notification code sent to the parent when Delete is released in the list.
constexpr WORD kListDeleteKey = 1001;
// The height of an entry without a row.
constexpr UINT kDefaultRowHeight = 26;

class PX_COwnerDrawListBoxItem {
 public:
  virtual ~PX_COwnerDrawListBoxItem() = default;
  // The standard background: highlight colours when selected, window colours otherwise, and a
  // focus rectangle when focus is set.
  virtual void Draw(HDC dc, int left, int top, int right, int bottom, UINT state, bool focus);
  virtual int GetHeight() = 0;
  virtual void Touch(int) {}
  // A left button press at (x, y) within the row; true when the row must be redrawn.
  virtual bool OnMouseDown(UINT buttons, int x, int y) { return false; }

  bool owned = false;
  PX_COwnerDrawListBox* list = nullptr;
};

class PX_COwnerDrawListBox : public CListBox {
 public:
  ~PX_COwnerDrawListBox() override;

  // Takes over the dialog's list box with that id.
  BOOL Attach(int controlId, HWND dialog);
  // Appends the row; an owned row is deleted with the list. The index, or -1.
  int AddItem(PX_COwnerDrawListBoxItem* row, bool owned);
  int InsertItem(int index, PX_COwnerDrawListBoxItem* row, bool owned);
  PX_COwnerDrawListBoxItem* GetItem(int index) const;
  // Removes the entry and deletes its row.
  using CListBox::DeleteItem;
  void DeleteItem(int index);
  PX_COwnerDrawListBoxItem* GetSelectedItem() const;
  // Empties the list and deletes the rows it owns.
  void ResetContent();

  void DrawItem(LPDRAWITEMSTRUCT item) override;
  void MeasureItem(LPMEASUREITEMSTRUCT item) override;

 protected:
  void OnLButtonDown(UINT flags, CPoint point);
  void OnKeyUp(UINT key, UINT repeat, UINT flags);

 private:
  void dropOwned(PX_COwnerDrawListBoxItem* row);
  std::vector<PX_COwnerDrawListBoxItem*> owned_;  // PX_COwnerDrawListBoxItemArray

  DECLARE_MESSAGE_MAP()
};

}  // namespace pallux::monitor
