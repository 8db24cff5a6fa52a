// The font name combo (IDC_FACE of the editor): the fonts of the screen and of the tab
// printer, each with the kind of font, up to six recently chosen faces on top above a double
// separator. While its list is open, a small pop-up shows the highlighted face's name in that
// face. Its records also give printing the character set of each face.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/framework/controls.h"
#include "platform/framework/gdi.h"
#include "tabsheet/controls/font_preview_popup.h"

namespace pallux::tabsheet {

class CFontNameCombo : public CComboBox {
 public:
  struct FontRecord {
    int recent = 0;
    int kind = 0;  // 1 TrueType, 0 other screen font, 2 printer device font
    BYTE charset = 0;
  };
  static constexpr int kMaxRecent = 6;

  // Enumerates the screen's fonts and the printer's device fonts and fills the list sorted.
  void Fill(const std::string& printerName);
  // Adds a face without enumeration (the fill's last step for one face).
  void AddFace(const std::string& face, const FontRecord& record);
  // Puts a chosen face at the top of the list in the recent group.
  void AddRecentFont(const std::string& face);
  const FontRecord* find(const std::string& face) const;
  // The character set recorded for a face; none when the face is not listed.
  std::optional<BYTE> charsetOf(const std::string& face) const;

  CFontPreviewPopup& popup() { return m_popup; }

  void DrawItem(LPDRAWITEMSTRUCT item) override;
  void MeasureItem(LPMEASUREITEMSTRUCT) override {}

  // Focus gained, focus lost and list closed, as the combo's notifications.
  void OnSetFocusNotify();
  void OnKillFocusNotify();
  void OnCloseUpNotify();
  // Every 500 ms: the pop-up follows the highlighted entry of the open list.
  void OnTimer(UINT_PTR id);
  void OnDestroy();

 private:
  void enumerate(HDC dc, bool printer);
  void insertSorted(const std::string& face);

  std::map<std::string, FontRecord> m_fonts;
  CString m_savedText;
  // IDB_FONT_KINDS: image 0 a printer font, image 1 a TrueType font.
  CImageList m_images;
  CFontPreviewPopup m_popup;

  DECLARE_MESSAGE_MAP()
};

}  // namespace pallux::tabsheet
