// PX_CDialogListBox: a scrolling list whose rows are child dialogs made from templates, one
// below the other; a row pressed with the left button becomes the selected row, drawn in the
// highlight colours, and the list's parent hears LBN_SELCHANGE. PX_IconListBoxItem is the row
// of template IDD_ICON_ROW: an icon and a text.
#pragma once

#include <memory>
#include <vector>

#include "monitor/res/resource.h"
#include "platform/framework/cstring.h"
#include "platform/framework/dialog.h"

namespace pallux::monitor {

class PX_CDialogListBox;

constexpr int kScrollLine = 5;
constexpr int kScrollPage = 15;

class PX_CScrollWindow : public CWnd {
 public:
  int maxScroll() const { return maxScroll_; }
  int scrollPos() const { return pos_; }
  bool framePainted() const { return framePainted_; }

 protected:
  void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  void scrollTo(int pos);

  int maxScroll_ = 0;
  int pos_ = 0;
  bool framePainted_ = false;

  DECLARE_MESSAGE_MAP()
};

class PX_CDialogListBoxItem : public CDialog {
 public:
  explicit PX_CDialogListBoxItem(UINT templateId) : templateId_(templateId) {}
  ~PX_CDialogListBoxItem() override;

  // Makes the row's dialog as a child of the list.
  bool Create(PX_CDialogListBox* list);
  HWND hwnd() const { return m_hWnd; }
  bool selected() const { return selected_; }
  int height() const { return height_; }

 protected:
  HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind);
  void OnLButtonDown(UINT flags, CPoint point);

  PX_CDialogListBox* list_ = nullptr;

 private:
  friend class PX_CDialogListBox;

  UINT templateId_;
  int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0, height_ = 0;
  bool selected_ = false;
  HBRUSH highlight_ = nullptr;

  DECLARE_MESSAGE_MAP()
};

class PX_IconListBoxItem : public PX_CDialogListBoxItem {
 public:
  static constexpr UINT kTemplate = IDD_ICON_ROW;
  static constexpr int kIconControl = IDC_ROW_ICON;
  static constexpr int kTextControl = IDC_ROW_TEXT;
  PX_IconListBoxItem(UINT iconId, CString text)
      : PX_CDialogListBoxItem(kTemplate), iconId_(iconId), text_(std::move(text)) {}

 protected:
  BOOL OnInitDialog() override;

 private:
  UINT iconId_;
  CString text_;
};

class PX_CDialogListBox : public PX_CScrollWindow {
 public:
  ~PX_CDialogListBox() override;
  // Made over the dialog's control of that id (which it replaces, taking its id): a visible
  // bordered child with a vertical scroll bar, titled "ScrollWindow".
  BOOL CreateInPlace(int controlId, HWND dialog);
  // The list owns the row from now on.
  bool AddItem(std::unique_ptr<PX_CDialogListBoxItem> row);
  void Select(int index);
  void Select(const PX_CDialogListBoxItem* row);
  PX_CDialogListBoxItem* GetSelectedItem() const;
  int selectedIndex() const { return selected_; }
  std::size_t GetCount() const { return rows_.size(); }
  PX_CDialogListBoxItem* GetItem(std::size_t i) const {
    return i < rows_.size() ? rows_[i].get() : nullptr;
  }
  void RemoveAll();
  // Draws the frame just outside the list on the device context of its parent: gray along the
  // top and left, white along the bottom and right.
  void DrawFrame(HDC parentDc);

 protected:
  void OnPaint();

 private:
  void paintFrame();
  std::vector<std::unique_ptr<PX_CDialogListBoxItem>> rows_;  // PX_CDialogListBoxItemArray
  int selected_ = -1;

  DECLARE_MESSAGE_MAP()
};

}  // namespace pallux::monitor
