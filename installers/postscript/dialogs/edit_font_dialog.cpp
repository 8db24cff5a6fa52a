// An installed Type 1 font edited (template IDD_EDIT_FONT), or a nameless font named before it
// is installed (IDD_FONT_NAME).
#include "installers/common/dialogs/edit_font_dialog.h"
#include "installers/common/info_file.h"
#include "installers/postscript/dialogs/dialogs.h"
#include "installers/postscript/ps_fonts.h"

namespace pallux::installers {

INT_PTR CALLBACK PsEditFontDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return EditFontDialog<PsFontRecord, UpdateInfoPsFont>(dialog, msg, wParam, lParam);
}

}  // namespace pallux::installers
