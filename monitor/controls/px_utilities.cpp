/*
 * Thin wrappers over the Win32 profile, file, bitmap and font calls, shared by the dialogs. Fonts
 * take two steps: the constructor turns a spec's string-table ids into a logical font, and Create
 * makes the GDI font from that. ApplyDialogFont then sends one shared font down the window tree,
 * so the handle has to outlive the controls that use it.
 */
#include "monitor/controls/px_utilities.h"

#include <cstdlib>

#include "monitor/src/strings.h"
#include "platform/base/codepage.h"
#include "platform/fs/file.h"
#include "platform/fs/profile.h"
#include "platform/loader/module.h"
#include "platform/ui/core/winuser.h"
#include "platform/ui/resources/winimage.h"

namespace pallux::monitor {

const PX_DialogFontSpec kWin95DialogFont{
    IDS_DIALOG_FONT_HEIGHT, IDS_DIALOG_FONT_FACE, IDS_DIALOG_FONT_CHARSET, 400, 1, 2, 1, 34};
const PX_DialogFontSpec kSmallFont{
    IDS_SMALL_FONT_HEIGHT, IDS_SMALL_FONT_FACE, IDS_SMALL_FONT_CHARSET, 400, 1, 2, 1, 34};
const PX_DialogFontSpec kCourier12Font{
    IDS_COURIER_FONT_HEIGHT, IDS_COURIER_FONT_FACE, IDS_COURIER_FONT_CHARSET, 400, 1, 2, 1, 49};

// A missing entry comes back as "PX_NONE" and an entry that is present but empty as an empty
// string, so callers can tell the two apart.
CString ReadProfileText(const char* section, const char* key, const char* file) {
  char text[256] = {};
  GetPrivateProfileStringA(section, key, "PX_NONE", text, 255, file);
  return CString(text);
}

BOOL WriteProfileText(const char* section, const char* key, const char* text, const char* file) {
  return WritePrivateProfileStringA(section, key, text, file);
}

CString FormatDecimal(int number) {
  CString text;
  text.Format("%d", number);
  return text;
}

// "C:\PX\a.exe" gives "C:\PX\", ready for a file name to be appended; a path with no backslash
// gives an empty string.
std::string GetProgramFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, sizeof path);
  std::string folder = path;
  auto slash = folder.find_last_of('\\');
  return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

// Sharing read and write lets a file that is open elsewhere for writing still count as existing. A
// folder, or a file this user may not read, counts as missing.
bool FileExists(const char* path) {
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

BOOL DrawBitmapResource(HDC dc, int x, int y, const char* name, int* width, int* height) {
  if (width != nullptr) *width = 0;
  if (height != nullptr) *height = 0;
  HBITMAP bitmap = LoadBitmapA(GetModuleHandleA(nullptr), name);
  if (bitmap == nullptr) return FALSE;
  BITMAP info{};
  BOOL drawn = FALSE;
  if (GetObjectA(bitmap, sizeof info, &info) != 0) {
    if (HDC memory = CreateCompatibleDC(dc)) {
      HGDIOBJ old = SelectObject(memory, bitmap);
      drawn = BitBlt(dc, x, y, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
      // The bitmap has to leave the memory DC before it is deleted. info is a copy, so the size
      // can still be read after DeleteObject.
      SelectObject(memory, old);
      DeleteDC(memory);
    }
  }
  DeleteObject(bitmap);
  if (drawn) {
    if (width != nullptr) *width = info.bmWidth;
    if (height != nullptr) *height = info.bmHeight;
  }
  return drawn;
}

BOOL AttachBitmapButton(CWnd* dialog, CBitmapButton& button, UINT controlId, const char* normal,
                        const char* pressed, const char* focused, const char* disabled) {
  if (!button.SubclassDlgItem(controlId, dialog)) return FALSE;
  if (!button.LoadBitmaps(normal, pressed, focused, disabled)) return FALSE;
  button.SizeToContent();
  return TRUE;
}

PX_CDialogFont::PX_CDialogFont(const PX_DialogFontSpec& spec) {
  // The numbers are read as the C library reads them ("0L" is 0).
  logFont_.lfHeight = std::atol(SWG_LoadString(spec.heightId));
  logFont_.lfWeight = spec.weight;
  logFont_.lfCharSet = static_cast<BYTE>(std::atol(SWG_LoadString(spec.charSetId)));
  logFont_.lfOutPrecision = spec.outPrecision;
  logFont_.lfClipPrecision = spec.clipPrecision;
  logFont_.lfQuality = spec.quality;
  logFont_.lfPitchAndFamily = spec.pitchAndFamily;
  std::u16string face = base::ansiToWide(std::string(SWG_LoadString(spec.faceId)));
  // lfFaceName holds 32 characters; cutting at 31 keeps the last zero of the initialised logFont_
  // as terminator.
  face.resize(std::min<std::size_t>(face.size(), 31));
  std::copy(face.begin(), face.end(), logFont_.lfFaceName);
}

BOOL PX_CDialogFont::Create() {
  // A second call keeps the font already made, so handles given out earlier stay valid.
  if (m_hObject != nullptr) return TRUE;
  HFONT font = CreateFontIndirectW(&logFont_);
  return font != nullptr && Attach(font);
}

void SetFontOfDescendants(HWND window, HFONT font) {
  // WM_SETFONT with a null font would switch the controls to the system font; returning here
  // leaves them as they are when the font could not be made.
  if (font == nullptr) return;
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    SetFontOfDescendants(child, font);
  }
}

HFONT SharedDialogFont() {
  static PX_CWin95DialogFont font;
  font.Create();
  return font;
}

void ApplyDialogFont(HWND dialog) {
  SetFontOfDescendants(dialog, SharedDialogFont());
}

}  // namespace pallux::monitor
