// The framework's text, font and bitmap calls of CDC, CFont and CBitmap over the GDI calls.
#include <cstdlib>
#include <cstring>

#include "platform/base/muldiv.h"
#include "platform/framework/gdi.h"
#include "platform/ui/resources/winimage.h"

// Forwards font, bitmap, text, blit and pixel calls to the GDI functions, using the handles held
// by the objects. Creation calls hand the new handle to Attach, so the object takes it over, and
// report what Attach returns unless a null argument stopped them first. CDC calls work on two
// handles: drawing and state changes go to m_hDC, while many queries read m_hAttribDC. A value
// that was set is therefore sure to read back only while both name the same context. The CString
// overloads pass the string's own length to their LPCSTR counterparts.
BOOL CFont::CreateFontIndirect(const LOGFONTA* font) {
  return font != nullptr && Attach(::CreateFontIndirectA(font));
}

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight,
                       BYTE italic, BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision,
                       BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily, LPCSTR face) {
  return Attach(::CreateFontA(height, width, escapement, orientation, weight, italic, underline,
                              strikeOut, charSet, outPrecision, clipPrecision, quality,
                              pitchAndFamily, face));
}

// Fills a zeroed LOGFONTA and leaves the scaling to CreatePointFontIndirect, so lfHeight carries
// tenths of a point here, not logical units: 120 means 12 points.
BOOL CFont::CreatePointFont(int pointSize, LPCSTR face, CDC* dc) {
  LOGFONTA font{};
  // Zero in this field would mean ANSI_CHARSET, so the default has to be set explicitly.
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfHeight = pointSize;
  // Copies at most one byte less than the field holds. The zeroed struct keeps the last byte as
  // terminator, so an overlong name is cut short but still terminated.
  if (face != nullptr) std::strncpy(font.lfFaceName, face, sizeof font.lfFaceName - 1);
  return CreatePointFontIndirect(&font, dc);
}

BOOL CFont::CreatePointFontIndirect(const LOGFONTA* font, CDC* dc) {
  if (font == nullptr) return FALSE;
  HDC screen = nullptr;
  HDC target = dc != nullptr ? dc->m_hAttribDC : nullptr;
  // The screen context is borrowed when no dc is given or its attribute handle is null; the second
  // variable records that it must be released.
  if (target == nullptr) target = screen = ::GetDC(nullptr);
  // Tenths of a point to device pixels, then to the context's logical units (the distance from
  // the logical origin, so mapping modes with an upward y give a positive size too).
  POINT size[2] = {{0, ::MulDiv(::GetDeviceCaps(target, LOGPIXELSY), font->lfHeight, 720)}, {0, 0}};
  ::DPtoLP(target, size, 2);
  // Only a borrowed context is released; the caller's stays untouched. The conversion above needs
  // the context, so this cannot move before it.
  if (screen != nullptr) ::ReleaseDC(nullptr, screen);
  LOGFONTA scaled = *font;
  // A negative height asks GDI for the character height instead of the cell height. At 96 pixels
  // per inch, 120 tenths give 96 * 120 / 720 = 16 pixels, hence -16 in MM_TEXT.
  scaled.lfHeight = -std::abs(size[0].y - size[1].y);
  return CreateFontIndirect(&scaled);
}

// The colour format follows what dc has selected. A new memory context starts with a monochrome
// bitmap, so passing one gives a monochrome result; pass the window's context for colour.
BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
  return dc != nullptr && Attach(::CreateCompatibleBitmap(dc->m_hDC, width, height));
}

BOOL CBitmap::CreateBitmapIndirect(const BITMAP* bitmap) {
  return bitmap != nullptr && Attach(::CreateBitmapIndirect(bitmap));
}

// A null dc asks for a context compatible with the screen. The new context holds a one-by-one
// bitmap until a larger one is selected into it.
BOOL CDC::CreateCompatibleDC(CDC* dc) {
  return Attach(::CreateCompatibleDC(dc != nullptr ? dc->m_hDC : nullptr));
}

// This and the three getters below wrap the selected handle through FromHandle, so the result is a
// temporary object that should not be kept or deleted by the caller.
CPen* CDC::GetCurrentPen() const {
  return CPen::FromHandle(static_cast<HPEN>(::GetCurrentObject(m_hDC, OBJ_PEN)));
}
CBrush* CDC::GetCurrentBrush() const {
  return CBrush::FromHandle(static_cast<HBRUSH>(::GetCurrentObject(m_hDC, OBJ_BRUSH)));
}
CFont* CDC::GetCurrentFont() const {
  return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT)));
}
CBitmap* CDC::GetCurrentBitmap() const {
  return CBitmap::FromHandle(static_cast<HBITMAP>(::GetCurrentObject(m_hDC, OBJ_BITMAP)));
}

BOOL CDC::TextOut(int x, int y, LPCSTR text, int count) {
  return ::TextOutA(m_hDC, x, y, text, count);
}
BOOL CDC::TextOut(int x, int y, const CString& text) {
  return TextOut(x, y, text, text.GetLength());
}
BOOL CDC::ExtTextOut(int x, int y, UINT options, LPCRECT rect, LPCSTR text, UINT count,
                     LPINT widths) {
  return ::ExtTextOutA(m_hDC, x, y, options, rect, text, count, widths);
}
BOOL CDC::ExtTextOut(int x, int y, UINT options, LPCRECT rect, const CString& text, LPINT widths) {
  return ExtTextOut(x, y, options, rect, text, static_cast<UINT>(text.GetLength()), widths);
}
// With DT_CALCRECT in format, GDI draws nothing and writes the needed size back into rect.
int CDC::DrawText(LPCSTR text, int count, LPRECT rect, UINT format) {
  return ::DrawTextA(m_hDC, text, count, rect, format);
}
int CDC::DrawText(const CString& text, LPRECT rect, UINT format) {
  return DrawText(text, text.GetLength(), rect, format);
}

namespace {
// A failed measurement gives 0 by 0, which callers cannot tell from the extent of empty text.
CSize extentOn(HDC dc, LPCSTR text, int count) {
  SIZE size{};
  if (!::GetTextExtentPoint32A(dc, text, count, &size)) return CSize(0, 0);
  return CSize(size);
}
}  // namespace

CSize CDC::GetTextExtent(LPCSTR text, int count) const {
  return extentOn(m_hAttribDC, text, count);
}
CSize CDC::GetTextExtent(const CString& text) const {
  return GetTextExtent(text, text.GetLength());
}
CSize CDC::GetOutputTextExtent(LPCSTR text, int count) const {
  return extentOn(m_hDC, text, count);
}
CSize CDC::GetOutputTextExtent(const CString& text) const {
  return GetOutputTextExtent(text, text.GetLength());
}
BOOL CDC::GetTextMetrics(TEXTMETRICA* metrics) const {
  return ::GetTextMetricsA(m_hAttribDC, metrics);
}
BOOL CDC::GetOutputTextMetrics(TEXTMETRICA* metrics) const {
  return ::GetTextMetricsA(m_hDC, metrics);
}
int CDC::GetTextFace(int count, LPSTR face) const {
  return ::GetTextFaceA(m_hDC, count, face);
}
// Returns the length of the name stored in face, without a terminator: 5 for "Arial". On failure
// face becomes empty and the result is 0.
int CDC::GetTextFace(CString& face) const {
  char buffer[LF_FACESIZE + 1] = {};
  const int copied = ::GetTextFaceA(m_hDC, sizeof buffer, buffer);
  face = copied > 0 ? CString(buffer) : CString();
  return face.GetLength();
}
UINT CDC::SetTextAlign(UINT align) {
  return ::SetTextAlign(m_hDC, align);
}
UINT CDC::GetTextAlign() const {
  return ::GetTextAlign(m_hAttribDC);
}
int CDC::SetTextCharacterExtra(int extra) {
  return ::SetTextCharacterExtra(m_hDC, extra);
}
int CDC::GetTextCharacterExtra() const {
  return ::GetTextCharacterExtra(m_hAttribDC);
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, DWORD rop) {
  return ::BitBlt(m_hDC, x, y, width, height, src != nullptr ? src->m_hDC : nullptr, xSrc, ySrc,
                  rop);
}
BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc,
                     int srcWidth, int srcHeight, DWORD rop) {
  return ::StretchBlt(m_hDC, x, y, width, height, src != nullptr ? src->m_hDC : nullptr, xSrc, ySrc,
                      srcWidth, srcHeight, rop);
}
int CDC::SetStretchBltMode(int mode) {
  return ::SetStretchBltMode(m_hDC, mode);
}
int CDC::GetStretchBltMode() const {
  return ::GetStretchBltMode(m_hAttribDC);
}
// Yields CLR_INVALID for a point outside the clipping region.
COLORREF CDC::GetPixel(int x, int y) const {
  return ::GetPixel(m_hDC, x, y);
}
COLORREF CDC::SetPixel(int x, int y, COLORREF color) {
  return ::SetPixel(m_hDC, x, y, color);
}
BOOL CDC::DrawIcon(int x, int y, HICON icon) {
  return ::DrawIcon(m_hDC, x, y, icon);
}
// Drawn by XOR, so a second call with the same rectangle removes it.
void CDC::DrawFocusRect(LPCRECT rect) {
  ::DrawFocusRect(m_hDC, rect);
}
void CDC::InvertRect(LPCRECT rect) {
  ::InvertRect(m_hDC, rect);
}
int CDC::SetPolyFillMode(int mode) {
  return ::SetPolyFillMode(m_hDC, mode);
}
int CDC::GetPolyFillMode() const {
  return ::GetPolyFillMode(m_hAttribDC);
}
