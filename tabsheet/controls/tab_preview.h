// The tab preview (IDC_PREVIEW of the editor): it holds the document and draws the sheet with
// the tab positions of the current set, each tab with its text in its font and direction. The
// mouse and the keys Page Up, Page Down, Home and End choose the current tab.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/framework/dialog.h"
#include "tabsheet/src/tab_document.h"

namespace pallux::tabsheet {

class CFontNameCombo;

class CTabPreviewWnd : public CWnd {
 public:
  TabDocument doc;
  // Where the preview takes fonts' character sets from, and what it calls to choose a tab, to
  // edit the current tab's label and to pop up the tab menu (screen coordinates).
  CFontNameCombo* fonts = nullptr;
  std::function<void(int)> selectTab;
  std::function<void()> editLabel;
  std::function<void(POINT)> popupMenu;
  // Shown when a tab's face is not installed and is replaced (the old face for %s).
  std::function<void(const std::string&)> faceReplaced;

  // The first and last positions of the set shown and the set's number.
  struct Positions {
    int set;
    int first;
    int last;
  };
  Positions shownPositions() const;
  // Draws the preview of the client size into dc.
  void Draw(HDC dc, int width, int height, bool focused);

  void OnPaint();
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  void OnRButtonDown(UINT flags, CPoint point);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  void OnSetFocus(CWnd* old);
  void OnKillFocus(CWnd* next);
  UINT OnGetDlgCode() { return static_cast<UINT>(DLGC_WANTARROWS | DLGC_WANTCHARS); }

 private:
  // The character set of a face from the font list; none when the face is not listed.
  std::optional<BYTE> charsetOf(const std::string& face) const;
  void repaintNow();

  DECLARE_MESSAGE_MAP()
};

}  // namespace pallux::tabsheet
