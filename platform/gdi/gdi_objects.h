// GDI objects: pens, brushes, bitmaps and regions, each behind a handle of the process-wide
// object table. Pens, brushes and bitmaps do not change once made, so a device context keeps the
// object it selected even when its handle is deleted meanwhile; regions change (CombineRgn,
// OffsetRgn) under the table's region lock.
#pragma once

#include <QRegion>

#include <memory>
#include <mutex>
#include <vector>

#include "platform/gdi/wingdi.h"

namespace pallux::gdi {

struct Pen {
  bool extended = false;  // made by ExtCreatePen (GetObject answers an EXTLOGPEN)
  UINT style = PS_SOLID;  // the whole style word: style, end cap, join, type
  LONG width = 0;         // logical units; 0 for a one-pixel pen
  COLORREF color = 0;
  UINT brushStyle = BS_SOLID;
  ULONG_PTR hatch = 0;
  std::vector<DWORD> userStyle;

  UINT kind() const { return style & PS_STYLE_MASK; }
  bool geometric() const { return (style & PS_TYPE_MASK) == PS_GEOMETRIC; }
};

// A pattern in a form every brush kind shares: top-down rows of `bitsPerPixel`, each padded to
// 32 bits, with the palette of 1-, 4- and 8-bit patterns (empty for a monochrome bitmap, whose
// bits take the text and background colours).
struct Pattern {
  LONG width = 0;
  LONG height = 0;
  ULONG bitsPerPixel = 1;
  std::vector<BYTE> bits;
  std::vector<COLORREF> palette;
};

struct Brush {
  UINT style = BS_SOLID;
  COLORREF color = 0;
  ULONG_PTR hatch = 0;  // hatch style; for pattern brushes the value GetObject reports
  Pattern pattern;
};

struct Bitmap {
  LONG width = 0;
  LONG height = 0;
  WORD planes = 1;
  WORD bitsPerPixel = 1;
  LONG widthBytes = 0;  // rows padded to 16 bits, as CreateBitmap takes them
  std::vector<BYTE> bits;
};

// A logical font: what CreateFontIndirect was given, the face name cut and terminated.
struct Font {
  LOGFONTW log{};
};

struct GdiObject {
  DWORD type = 0;  // OBJ_PEN, OBJ_EXTPEN, OBJ_BRUSH, OBJ_BITMAP, OBJ_REGION, OBJ_FONT
  bool stock = false;
  std::shared_ptr<const Pen> pen;
  std::shared_ptr<const Brush> brush;
  std::shared_ptr<const Bitmap> bitmap;
  QRegion region;  // under regionMutex()
  std::shared_ptr<const Font> font;
};

// The object a handle names, or null.
std::shared_ptr<GdiObject> findObject(HGDIOBJ handle);
HGDIOBJ addObject(std::shared_ptr<GdiObject> object);
std::mutex& regionMutex();

// A copy of the region a handle names; false (ERROR_INVALID_HANDLE set) when it names none.
bool regionOf(HRGN handle, QRegion& out);
// A new region handle holding `region`.
HRGN newRegion(const QRegion& region);

// The stock objects a new device context selects.
HGDIOBJ stockObject(int index);

// A font handle for the logical font (the face name cut to its field and terminated).
HFONT newFont(const LOGFONTW& log);
// The logical font a font handle names; false (ERROR_INVALID_HANDLE set) when it names none.
PALLUX_API bool logFontOf(HFONT font, LOGFONTW& out);

}  // namespace pallux::gdi
