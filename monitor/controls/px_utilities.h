// Small helpers of statwatch's dialogs: profile texts, numbers as text, the program's folder,
// file existence, and the logical fonts of the three fixed dialog fonts.
#pragma once

#include <string>

#include "platform/framework/controls.h"
#include "platform/framework/cstring.h"
#include "platform/framework/gdi.h"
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

// Copies the named bitmap of the program's resources to (x, y) of the device context as it is
// (SRCCOPY) and gives its size; FALSE, with nothing drawn and the size 0, when the bitmap is
// missing or cannot be drawn. Either size pointer may be null.
BOOL DrawBitmapResource(HDC dc, int x, int y, const char* name, int* width = nullptr,
                        int* height = nullptr);

// The logical font of a dialog font, with height, face and character set from the string table.
struct PX_DialogFontSpec {
  unsigned heightId, faceId, charSetId;
  LONG weight;
  BYTE outPrecision, clipPrecision, quality, pitchAndFamily;
};
extern const PX_DialogFontSpec kWin95DialogFont;  // PX_CWin95DialogFont: "MS Sans Serif", -10
extern const PX_DialogFontSpec kSmallFont;        // PX_CSmallFont: "Small Fonts", -8
extern const PX_DialogFontSpec kCourier12Font;    // PX_CCourier12Font: "Courier New", -12

// A dialog font: its logical font is set at construction, the font itself is made by Create
// (once) and deleted with the object.
class PX_CDialogFont : public CFont {
 public:
  explicit PX_CDialogFont(const PX_DialogFontSpec& spec);
  const LOGFONTW& logFont() const { return logFont_; }
  // FALSE when the font cannot be made.
  BOOL Create();

 private:
  LOGFONTW logFont_{};
};
class PX_CWin95DialogFont : public PX_CDialogFont {
 public:
  PX_CWin95DialogFont() : PX_CDialogFont(kWin95DialogFont) {}
};
class PX_CSmallFont : public PX_CDialogFont {
 public:
  PX_CSmallFont() : PX_CDialogFont(kSmallFont) {}
};
class PX_CCourier12Font : public PX_CDialogFont {
 public:
  PX_CCourier12Font() : PX_CDialogFont(kCourier12Font) {}
};

// Sends WM_SETFONT with the font, redraw on, to every descendant of the window (children,
// their children, and so on).
void SetFontOfDescendants(HWND window, HFONT font);
// The program's shared PX_CWin95DialogFont, made on first use and deleted at program exit.
HFONT SharedDialogFont();
// Gives every descendant of the dialog the shared dialog font.
void ApplyDialogFont(HWND dialog);

}  // namespace pallux::monitor
