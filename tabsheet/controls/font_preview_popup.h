// The pop-up beside the font name combo's open list: the highlighted face's name written in the
// face itself, on the tooltip colours.
#pragma once

#include <string>

#include "platform/framework/gdi.h"
#include "platform/framework/wnd.h"

namespace pallux::tabsheet {

class CFontPreviewPopup : public CWnd {
 public:
  ~CFontPreviewPopup() override;
  // A top-level tool window with a thin border, no owner, no title, of no size yet.
  BOOL Create();
  // Shows the face at (x, y) (screen), sized to its name, without taking the activation. The
  // same face as last time changes nothing.
  void ShowAt(int x, int y, const std::string& face);
  void Hide();
  const std::string& face() const { return m_face; }

  BOOL OnEraseBkgnd(CDC* dc);
  void OnPaint();

 private:
  HFONT m_font = nullptr;
  std::string m_face;

  DECLARE_MESSAGE_MAP()
};

}  // namespace pallux::tabsheet
