// An installed font edited (template IDD_EDIT_FONT), or a nameless font named before it is
// installed (IDD_FONT_NAME).
#include "installers/common/dialogs/edit_font_dialog.h"
#include "installers/common/info_file.h"
#include "installers/pcl/dialogs/dialogs.h"

namespace pallux::installers {

INT_PTR CALLBACK EditFontDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return EditFontDialog<FontRecord, UpdateInfoFont>(dialog, msg, wParam, lParam);
}

}  // namespace pallux::installers
