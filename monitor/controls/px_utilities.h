// Small helpers of statwatch's dialogs: profile texts, numbers as text, the program's folder,
// file existence, and the logical fonts of the three fixed dialog fonts.
#pragma once

#include <string>

#include "platform/framework/controls.h"
#include "platform/framework/cstring.h"
#include "platform/gdi/wingdi.h"

namespace pallux::monitor {

// GetPrivateProfileString with the default "PX_NONE", at most 255 characters.
CString ReadProfileText(const char* section, const char* key, const char* file);
BOOL WriteProfileText(const char* section, const char* key, const char* text, const char* file);
// "%d".
CString FormatDecimal(int number);
// The program's path cut after its last backslash (the backslash kept).
std::string GetProgramFolder();
// The file opens for reading.
bool FileExists(const char* path);

// Takes over the dialog's button as a bitmap button with the four named bitmaps of the program's
// resources (normal, pressed, focused, disabled) and sizes it to them; FALSE when the button or
// the normal bitmap is missing.
BOOL AttachBitmapButton(CWnd* dialog, CBitmapButton& button, UINT controlId, const char* normal,
                        const char* pressed, const char* focused, const char* disabled);

// The logical font of a dialog font, with height, face and character set from the string table.
struct PX_DialogFontSpec {
  unsigned heightId, faceId, charSetId;
  LONG weight;
  BYTE outPrecision, clipPrecision, quality, pitchAndFamily;
};
class PX_CDialogFont {
 public:
  explicit PX_CDialogFont(const PX_DialogFontSpec& spec);
  const LOGFONTW& logFont() const { return logFont_; }

 private:
  LOGFONTW logFont_{};
};
extern const PX_DialogFontSpec kWin95DialogFont;  // PX_CWin95DialogFont: "MS Sans Serif", -10
extern const PX_DialogFontSpec kSmallFont;        // PX_CSmallFont: "Small Fonts", -8
extern const PX_DialogFontSpec kCourier12Font;    // PX_CCourier12Font: "Courier New", -12

}  // namespace pallux::monitor
