// GDI objects: pens, brushes, bitmaps, palettes and regions, each behind a handle of the
// process-wide object table. Pens, brushes and palettes do not change once made, so a device
// context keeps the object it selected even when its handle is deleted meanwhile; regions change
// (CombineRgn, OffsetRgn) under the table's region lock; a bitmap's bits change in place.
#pragma once

#include <QRegion>

#include <cstddef>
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

// A bitmap in device-independent form: rows padded to 32 bits, in `bits` from the top row when
// topDown, else from the bottom row (a DIB section keeps the order its caller asked for). Up to
// 8 bits a pixel, `colors` is the colour table (empty for a monochrome bitmap, whose 0 and 1
// take the text and background colours where it is drawn); 16 and 32 bits use `masks` (red,
// green, blue). The storage never moves once made: a DIB section's caller writes into it.
struct Bitmap {
  LONG width = 0;
  LONG height = 0;
  WORD planes = 1;
  WORD bitsPerPixel = 1;
  LONG widthBytes = 0;   // what GetObject reports: 16-bit padding, 32-bit for DIB sections
  bool section = false;  // made by CreateDIBSection
  bool topDown = true;
  bool alpha = false;     // 32 bits whose fourth byte is transparency (pictures read from files)
  DWORD compression = 0;  // BI_RGB or BI_BITFIELDS, as reported for a DIB section
  DWORD masks[3] = {0, 0, 0};
  std::vector<RGBQUAD> colors;
  std::vector<BYTE> bits;

  bool monochrome() const { return bitsPerPixel == 1 && colors.empty(); }
  std::size_t stride() const {
    return (static_cast<std::size_t>(width) * bitsPerPixel + 31) / 32 * 4;
  }
  // Row y counted from the top.
  BYTE* row(LONG y) {
    return bits.data() + stride() * static_cast<std::size_t>(topDown ? y : height - 1 - y);
  }
  const BYTE* row(LONG y) const {
    return bits.data() + stride() * static_cast<std::size_t>(topDown ? y : height - 1 - y);
  }
};

// A logical palette (CreatePalette), and the default one every device context starts with.
struct Palette {
  std::vector<PALETTEENTRY> entries;
};

// A logical font: what CreateFontIndirect was given, the face name cut and terminated.
struct Font {
  LOGFONTW log{};
};

struct GdiObject {
  DWORD type = 0;  // OBJ_PEN, OBJ_EXTPEN, OBJ_BRUSH, OBJ_BITMAP, OBJ_REGION, OBJ_PAL, OBJ_FONT
  bool stock = false;
  std::shared_ptr<const Pen> pen;
  std::shared_ptr<const Brush> brush;
  std::shared_ptr<Bitmap> bitmap;  // its bits change (SetDIBits, drawing, a section's caller)
  QRegion region;                  // under regionMutex()
  std::shared_ptr<const Palette> palette;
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
