// Builds dialog templates in the binary layouts resources hold (DIALOG and DIALOGEX), for the
// tests to create dialogs from.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/core/winuser.h"

namespace pallux::ui::testing {

// Items get WS_CHILD | WS_VISIBLE, as the resource compiler gives them.
struct ItemSpec {
  WORD classOrdinal;  // 0x80 button ... 0x85 combo box; 0 to use className
  std::u16string className;
  std::u16string text;
  DWORD style;
  short x, y, cx, cy;
  DWORD id;
  WORD textOrdinal = 0;  // a resource ordinal as the title
  DWORD exStyle = 0;
};

struct DialogSpec {
  bool extended = false;
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  short x = 0, y = 0, cx = 160, cy = 100;
  std::u16string title = u"Essai";
  std::u16string face = u"DejaVu Sans";
  WORD pointSize = 8;
  std::vector<ItemSpec> items;
};

std::vector<BYTE> buildTemplate(const DialogSpec& spec);
// A modeless dialog of the template, shown and painted; null when it could not be made.
HWND showDialog(const DialogSpec& spec, DLGPROC proc);

inline constexpr WORD kButton = 0x80;
inline constexpr WORD kEdit = 0x81;
inline constexpr WORD kStatic = 0x82;
inline constexpr WORD kListBox = 0x83;
inline constexpr WORD kScrollBar = 0x84;
inline constexpr WORD kComboBox = 0x85;

}  // namespace pallux::ui::testing
