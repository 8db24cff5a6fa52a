// GDI objects: pens, brushes, bitmaps and regions behind handles, the stock objects, and what
// GetObject reports of them.
#include "platform/gdi/gdi_objects.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/base/handle_table.h"
#include "platform/base/lasterror.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/text_fonts.h"

namespace pallux::gdi {

namespace {

// The object table and the stock objects are never destroyed: objects that programs keep in
// their own statics are deleted during exit, after this file's statics would be gone.
pallux::base::HandleTable<GdiObject>& objects() {
  static auto* table = new pallux::base::HandleTable<GdiObject>(0x54000000u);
  return *table;
}

// Gives the 32-bit table key of a handle, or 0 for a value that does not fit. Truncating instead
// would let 0x154000001 pass for 0x54000001 and name an unrelated object; findObject treats 0 as
// no object.
std::uint32_t handleValue(const void* handle) {
  auto value = reinterpret_cast<std::uintptr_t>(handle);
  return value > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(value);
}

// Sets the last error and gives a null handle of the wanted type, so a creating call can fail in
// one return statement.
template <typename H>
H failNull(DWORD code) {
  SetLastError(code);
  return nullptr;
}

// Patterns larger than this are refused: a brush pattern is a small tile.
constexpr LONG kMaxPatternSide = 4096;

HPEN addPen(Pen pen) {
  auto object = std::make_shared<GdiObject>();
  // The type is read from the pen before the next line moves it away. It also decides whether
  // GetObjectW answers with a LOGPEN or an EXTLOGPEN.
  object->type = pen.extended ? OBJ_EXTPEN : OBJ_PEN;
  object->pen = std::make_shared<const Pen>(std::move(pen));
  return reinterpret_cast<HPEN>(addObject(std::move(object)));
}

HBRUSH addBrush(Brush brush) {
  auto object = std::make_shared<GdiObject>();
  object->type = OBJ_BRUSH;
  object->brush = std::make_shared<const Brush>(std::move(brush));
  return reinterpret_cast<HBRUSH>(addObject(std::move(object)));
}

// The sixteen colours of the default palette, for DIB_PAL_COLORS tables.
constexpr COLORREF kDefaultPalette[16] = {
    RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
    RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128), RGB(192, 192, 192),
    RGB(128, 128, 128), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
    RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};

// Bytes in a row padded to 32 bits: 10 pixels of 24 bits are 240 bits, and (240 + 31) / 32 * 4
// gives 32 bytes. Must stay the same formula as Bitmap::stride(), since patternFromRows copies
// rows between the two layouts.
std::size_t patternStride(LONG width, ULONG bpp) {
  return (static_cast<std::size_t>(width) * bpp + 31) / 32 * 4;
}

// One colour channel of a pixel, scaled to 0..255 from the width of its mask.
BYTE channel(DWORD pixel, DWORD mask) {
  // An absent channel reads as 0. Without this test __builtin_ctz(0) would be undefined and the
  // division below would be by zero.
  if (mask == 0) return 0;
  const int shift = __builtin_ctz(mask);
  // Dividing by the shifted mask stretches a narrow channel to the full range: with mask 0x7C00
  // the shift is 10 and the maximum 31, so a field of 31 becomes 255 and one of 16 becomes 16 *
  // 255 / 31 = 131.
  return static_cast<BYTE>(((pixel & mask) >> shift) * 255 / (mask >> shift));
}

// A pixel read through its masks (red, green, blue), written as blue, green, red bytes.
void putMasked(BYTE* out, DWORD pixel, const DWORD masks[3]) {
  // The masks run red, green, blue while the bytes run blue, green, red, hence the reversed
  // indices.
  out[0] = channel(pixel, masks[2]);
  out[1] = channel(pixel, masks[1]);
  out[2] = channel(pixel, masks[0]);
  out[3] = 0;
}

// A pattern from rows of `bpp` (`stride` bytes apart): 1-, 4-, 8-, 24- and 32-bit rows are kept,
// 16-bit rows and masked 32-bit rows become 32-bit blue, green, red through the masks.
std::optional<Pattern> patternFromRows(LONG width, LONG height, ULONG bpp, const BYTE* rows,
                                       std::size_t stride, bool bottomUp, const DWORD masks[3],
                                       bool masked, std::vector<COLORREF> palette) {
  Pattern p;
  p.width = width;
  p.height = height;
  p.bitsPerPixel = bpp == 16 ? 32 : bpp;
  // 16-bit rows take the mask path whether or not the source gave masks, because the output is
  // 32-bit and a plain copy would leave two pixels in the place of one.
  masked = masked || bpp == 16;
  p.palette = std::move(palette);
  const std::size_t outStride = patternStride(width, p.bitsPerPixel);
  // Zero-filled, so padding bytes and anything the loops leave unwritten have a defined value.
  p.bits.assign(outStride * static_cast<std::size_t>(height), 0);
  for (LONG y = 0; y < height; ++y) {
    // The output runs from the top row, so a bottom-up source is read from its last row backwards:
    // with height 3, output row 0 comes from source row 2.
    const BYTE* src = rows + stride * static_cast<std::size_t>(bottomUp ? height - 1 - y : y);
    BYTE* dst = p.bits.data() + outStride * static_cast<std::size_t>(y);
    if (masked) {
      const int bytes = static_cast<int>(bpp / 8);
      for (LONG x = 0; x < width; ++x) {
        DWORD pixel = 0;
        // Builds the pixel from its bytes, lowest first, so the source needs no alignment: bytes
        // 0x34, 0x12 give 0x1234.
        for (int b = 0; b < bytes; ++b) pixel |= static_cast<DWORD>(src[bytes * x + b]) << (8 * b);
        putMasked(dst + 4 * x, pixel, masks);
      }
    } else {
      // Here the depth is unchanged and both callers pass rows padded to 32 bits, so the strides
      // agree; the minimum keeps the copy inside both rows should a caller pass another stride.
      std::memcpy(dst, src, std::min(stride, outStride));
    }
  }
  return p;
}

// The depths that both CreateBitmap and packed DIBs accept; a depth such as 2 is refused.
bool validDepth(ULONG bpp) {
  return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

// A pattern from a packed DIB (header, colour table, rows). Nothing past what the header
// describes is read.
std::optional<Pattern> patternFromDib(const void* packed, UINT usage) {
  if (packed == nullptr || (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)) return {};
  BITMAPINFOHEADER h;
  // Copied out rather than read in place, since the caller's pointer need not be aligned for the
  // header.
  std::memcpy(&h, packed, sizeof h);
  const LONG height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  // biSize is bounded because it becomes the offset to the data behind the header. The side limit
  // bounds the allocation as well: 4096 by 4096 pixels at 32 bits is 64 MiB.
  if (h.biSize < sizeof h || h.biSize > 1024 || h.biWidth <= 0 || h.biHeight == 0 ||
      h.biHeight == INT32_MIN || h.biWidth > kMaxPatternSide || height > kMaxPatternSide ||
      h.biPlanes != 1 || !validDepth(h.biBitCount))
    return {};
  const bool bitfields = h.biCompression == BI_BITFIELDS;
  // Run-length and other compressed forms are refused because the rows are located by a fixed
  // stride. Explicit masks are accepted for 16 and 32 bits, the depths whose pixels are read
  // through them.
  if (h.biCompression != BI_RGB && !(bitfields && (h.biBitCount == 16 || h.biBitCount == 32)))
    return {};
  const BYTE* at = static_cast<const BYTE*>(packed) + h.biSize;
  // Five bits a channel, the layout of a 16-bit DIB that brings no masks of its own; 0x7FFF is
  // then white.
  DWORD masks[3] = {0x7C00, 0x03E0, 0x001F};
  if (h.biBitCount == 32) {
    masks[0] = 0xFF0000;
    masks[1] = 0xFF00;
    masks[2] = 0xFF;
  }
  if (bitfields) {
    std::memcpy(masks, at, sizeof masks);
    at += sizeof masks;
  }
  std::vector<COLORREF> palette;
  if (h.biBitCount <= 8) {
    // A count of 0 stands for the full table, 256 entries at 8 bits. A smaller count gives a
    // shorter palette, so a pixel value may lie beyond its end.
    DWORD entries = h.biClrUsed != 0 ? h.biClrUsed : (1u << h.biBitCount);
    if (entries > (1u << h.biBitCount)) return {};
    for (DWORD i = 0; i < entries; ++i) {
      if (usage == DIB_PAL_COLORS) {
        WORD index;
        std::memcpy(&index, at + 2 * i, 2);
        // The table holds palette indices, not colours. No device context is involved here, so
        // they resolve against the default palette, and an index of 16 or more becomes black.
        palette.push_back(index < 16 ? kDefaultPalette[index] : RGB(0, 0, 0));
      } else {
        RGBQUAD q;
        std::memcpy(&q, at + 4 * i, 4);
        palette.push_back(RGB(q.rgbRed, q.rgbGreen, q.rgbBlue));
      }
    }
    // Steps over the colour table to the rows: an entry is a two-byte index or a four-byte
    // RGBQUAD, according to usage.
    at += (usage == DIB_PAL_COLORS ? 2 : 4) * entries;
    if (usage == DIB_PAL_COLORS && entries % 2 != 0) at += 2;  // the table keeps rows aligned
  }
  return patternFromRows(h.biWidth, height, h.biBitCount, at,
                         patternStride(h.biWidth, h.biBitCount), h.biHeight > 0, masks, bitfields,
                         std::move(palette));
}

// Copies the bitmap's pixels and colours into a pattern of its own, so later drawing into the
// bitmap, or deleting it, does not alter the brush. Gives nothing for a handle that names no
// bitmap or for a side over the limit; patternBrush turns that into the error.
std::optional<Pattern> patternFromBitmap(HBITMAP handle) {
  auto object = findObject(reinterpret_cast<HGDIOBJ>(handle));
  if (!object || object->type != OBJ_BITMAP) return {};
  const Bitmap& b = *object->bitmap;
  if (b.width > kMaxPatternSide || b.height > kMaxPatternSide) return {};
  DWORD masks[3] = {0x7C00, 0x03E0, 0x001F};
  if (b.bitsPerPixel == 32) {
    masks[0] = 0xFF0000;
    masks[1] = 0xFF00;
    masks[2] = 0xFF;
  }
  // One nonzero mask is enough to count as masked. With none set, 16-bit pixels fall back to the
  // five-bit layout above and 32-bit rows are copied as they are.
  const bool masked = b.masks[0] != 0 || b.masks[1] != 0 || b.masks[2] != 0;
  if (masked) std::copy(b.masks, b.masks + 3, masks);
  std::vector<COLORREF> palette;
  // A monochrome bitmap has no colours, so its pattern keeps an empty palette, which marks it as
  // taking the text and background colours.
  for (const RGBQUAD& q : b.colors) palette.push_back(RGB(q.rgbRed, q.rgbGreen, q.rgbBlue));
  return patternFromRows(b.width, b.height, b.bitsPerPixel, b.bits.data(), b.stride(), !b.topDown,
                         masks, masked, std::move(palette));
}

// The common end of both pattern brush calls: an empty pattern becomes ERROR_INVALID_PARAMETER.
// `reported` is stored in the hatch field for GetObject; the pixels come from the pattern.
HBRUSH patternBrush(std::optional<Pattern> pattern, UINT style, ULONG_PTR reported) {
  if (!pattern) return failNull<HBRUSH>(ERROR_INVALID_PARAMETER);
  Brush b;
  b.style = style;
  b.hatch = reported;
  b.pattern = std::move(*pattern);
  return addBrush(std::move(b));
}

// The GetObject convention: a null buffer asks for the size, and a buffer that is too small fails
// with nothing written. The comparison is signed, so a negative cb fails too.
template <typename T>
int copyOut(const T& value, std::size_t size, int cb, LPVOID buffer) {
  if (buffer == nullptr) return static_cast<int>(size);
  if (cb < static_cast<int>(size)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::memcpy(buffer, &value, size);
  return static_cast<int>(size);
}

}  // namespace

std::shared_ptr<GdiObject> findObject(HGDIOBJ handle) {
  // Called for its side effect: the first call runs the initializer that fills the stock table.
  stockObject(0);  // the stock objects exist before any handle is looked up
  std::uint32_t value = handleValue(handle);
  return value == 0 ? nullptr : objects().get(value);
}

// Gives the table a share of the object and returns its handle. It must not call findObject or
// stockObject: the stock initializer adds its objects through here, and re-entering that
// initialization would be undefined.
HGDIOBJ addObject(std::shared_ptr<GdiObject> object) {
  return reinterpret_cast<HGDIOBJ>(static_cast<std::uintptr_t>(objects().add(std::move(object))));
}

// One lock serves all regions, so an operation on several of them has no lock order to respect. It
// is not recursive: calling regionOf while holding it would deadlock.
std::mutex& regionMutex() {
  static std::mutex m;
  return m;
}

bool regionOf(HRGN handle, QRegion& out) {
  auto object = findObject(reinterpret_cast<HGDIOBJ>(handle));
  if (!object || object->type != OBJ_REGION) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // The lock covers just the copy; the caller then works on its own region without it. On failure
  // `out` is left as it was.
  std::lock_guard lock(regionMutex());
  out = object->region;
  return true;
}

HRGN newRegion(const QRegion& region) {
  auto object = std::make_shared<GdiObject>();
  object->type = OBJ_REGION;
  // Set without the region lock, because no other thread can know the object before addObject
  // returns its handle.
  object->region = region;
  return reinterpret_cast<HRGN>(addObject(std::move(object)));
}

HGDIOBJ stockObject(int index) {
  // Built once, on the first call, with concurrent callers waiting for it to finish. Every later
  // call is a plain index into the vector.
  static const std::vector<HGDIOBJ>& stock = *new std::vector<HGDIOBJ>([] {
    // Sized by DC_PEN, the highest index filled below. An index that nothing fills stays null.
    std::vector<HGDIOBJ> out(DC_PEN + 1, nullptr);
    auto add = [&](int at, std::shared_ptr<GdiObject> object) {
      // Marked before the object enters the table, so DeleteObject cannot meet it without the
      // flag.
      object->stock = true;
      out[static_cast<std::size_t>(at)] = addObject(std::move(object));
    };
    auto brush = [&](int at, UINT style, COLORREF color) {
      auto object = std::make_shared<GdiObject>();
      object->type = OBJ_BRUSH;
      object->brush = std::make_shared<const Brush>(Brush{style, color, 0, {}});
      add(at, object);
    };
    auto pen = [&](int at, UINT style, COLORREF color) {
      auto object = std::make_shared<GdiObject>();
      object->type = OBJ_PEN;
      // The width keeps its default of 0, so the stock pens are one pixel wide.
      Pen p;
      p.style = style;
      p.color = color;
      object->pen = std::make_shared<const Pen>(p);
      add(at, object);
    };
    brush(WHITE_BRUSH, BS_SOLID, RGB(255, 255, 255));
    brush(LTGRAY_BRUSH, BS_SOLID, RGB(192, 192, 192));
    brush(GRAY_BRUSH, BS_SOLID, RGB(128, 128, 128));
    brush(DKGRAY_BRUSH, BS_SOLID, RGB(64, 64, 64));
    brush(BLACK_BRUSH, BS_SOLID, RGB(0, 0, 0));
    brush(NULL_BRUSH, BS_NULL, 0);
    pen(WHITE_PEN, PS_SOLID, RGB(255, 255, 255));
    pen(BLACK_PEN, PS_SOLID, RGB(0, 0, 0));
    pen(NULL_PEN, PS_NULL, 0);
    {
      // The twenty colours every device has: the sixteen standard ones and four more.
      auto object = std::make_shared<GdiObject>();
      object->type = OBJ_PAL;
      auto palette = std::make_shared<Palette>();
      auto entry = [](COLORREF c) {
        return PALETTEENTRY{GetRValue(c), GetGValue(c), GetBValue(c), 0};
      };
      // The order gives the indices: the first eight colours are 0 to 7, the four extra ones 8 to
      // 11 and the remaining eight 12 to 19, so black is 0 and white is 19.
      for (int i = 0; i < 8; ++i) palette->entries.push_back(entry(kDefaultPalette[i]));
      for (COLORREF c :
           {RGB(192, 220, 192), RGB(166, 202, 240), RGB(255, 251, 240), RGB(160, 160, 164)})
        palette->entries.push_back(entry(c));
      for (int i = 8; i < 16; ++i) palette->entries.push_back(entry(kDefaultPalette[i]));
      object->palette = std::move(palette);
      add(DEFAULT_PALETTE, object);
    }
    brush(DC_BRUSH, BS_SOLID, RGB(255, 255, 255));
    pen(DC_PEN, PS_SOLID, RGB(0, 0, 0));
    // The stock fonts: the faces programs know them by, at their usual screen sizes.
    auto font = [&](int at, LONG height, LONG weight, BYTE charSet, BYTE pitch,
                    std::u16string_view face) {
      LOGFONTW log{};
      log.lfHeight = height;
      log.lfWeight = weight;
      log.lfCharSet = charSet;
      log.lfPitchAndFamily = pitch;
      // copy() writes no terminator. Stopping one short of the field leaves its last unit at the
      // zero that log was initialized with.
      face.copy(reinterpret_cast<char16_t*>(log.lfFaceName), LF_FACESIZE - 1);
      auto object = std::make_shared<GdiObject>();
      object->type = OBJ_FONT;
      object->font = std::make_shared<const Font>(Font{log});
      add(at, object);
    };
    font(OEM_FIXED_FONT, 12, FW_NORMAL, OEM_CHARSET, FIXED_PITCH | FF_MODERN, u"Terminal");
    font(ANSI_FIXED_FONT, 12, FW_NORMAL, ANSI_CHARSET, FIXED_PITCH | FF_MODERN, u"Courier");
    font(ANSI_VAR_FONT, 12, FW_NORMAL, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS, u"MS Sans Serif");
    font(SYSTEM_FONT, 16, FW_BOLD, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS, u"System");
    font(DEVICE_DEFAULT_FONT, 16, FW_BOLD, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS, u"System");
    font(SYSTEM_FIXED_FONT, 15, FW_NORMAL, ANSI_CHARSET, FIXED_PITCH | FF_MODERN, u"Fixedsys");
    // A negative height asks for a character height, the positive ones above for the height of the
    // whole cell.
    font(DEFAULT_GUI_FONT, -11, FW_NORMAL, DEFAULT_CHARSET, VARIABLE_PITCH | FF_SWISS,
         u"MS Shell Dlg");
    return out;
  }());
  // An unknown index gives null and leaves the last error alone.
  if (index < 0 || index >= static_cast<int>(stock.size())) return nullptr;
  return stock[static_cast<std::size_t>(index)];
}

}  // namespace pallux::gdi

using namespace pallux::gdi;

HPEN WINAPI CreatePen(int style, int width, COLORREF color) {
  // Accepts the plain styles up to PS_INSIDEFRAME. PS_USERSTYLE, PS_ALTERNATE and the cap, join
  // and type bits all have larger values, so they are refused here and need ExtCreatePen.
  if (style < 0 || static_cast<UINT>(style) > PS_INSIDEFRAME)
    return failNull<HPEN>(ERROR_INVALID_PARAMETER);
  Pen p;
  p.style = static_cast<UINT>(style);
  // A negative width counts by its magnitude: -3 makes a pen 3 wide.
  p.width = width < 0 ? -width : width;
  p.color = color;
  return addPen(std::move(p));
}

HPEN WINAPI CreatePenIndirect(const LOGPEN* pen) {
  if (pen == nullptr) return failNull<HPEN>(ERROR_INVALID_PARAMETER);
  // The width is the x of the point; y is ignored. A style too large for an int turns negative and
  // is refused by CreatePen.
  return CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

HPEN WINAPI ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount,
                         const DWORD* styles) {
  const UINT type = style & PS_TYPE_MASK;
  const UINT kind = style & PS_STYLE_MASK;
  const UINT cap = style & PS_ENDCAP_MASK;
  const UINT join = style & PS_JOIN_MASK;
  const bool geometric = type == PS_GEOMETRIC;
  // The checks narrow `ok` step by step. The null test comes first, and the later steps read the
  // brush only while `ok` still holds. The last term refuses style bits outside the four known
  // fields.
  bool ok = brush != nullptr && (type == PS_COSMETIC || geometric) && kind <= PS_ALTERNATE &&
            cap <= PS_ENDCAP_FLAT && join <= PS_JOIN_MITER &&
            (style & ~(PS_TYPE_MASK | PS_STYLE_MASK | PS_ENDCAP_MASK | PS_JOIN_MASK)) == 0;
  // A cosmetic pen is one pixel of a solid colour; only it has the alternate style.
  if (ok && !geometric) ok = width == 1 && brush->lbStyle == BS_SOLID;
  // The width limit keeps the value positive when it is stored as a signed LONG below.
  if (ok && geometric) ok = kind != PS_ALTERNATE && width <= 0x7FFFFFFF;
  if (ok && kind == PS_USERSTYLE) {
    ok = styleCount >= 1 && styleCount <= 16 && styles != nullptr;
    // At least one length must be nonzero, or the dash pattern would have no extent and never
    // advance: {0, 0} is refused, {4, 0} accepted.
    if (ok) ok = std::any_of(styles, styles + styleCount, [](DWORD v) { return v != 0; });
  } else if (ok) {
    // Any other style must come without a length array, so a stray count or pointer is an error
    // rather than ignored.
    ok = styleCount == 0 && styles == nullptr;
  }
  if (ok) ok = brush->lbStyle <= BS_DIBPATTERNPT && brush->lbStyle != 4;
  if (!ok) return failNull<HPEN>(ERROR_INVALID_PARAMETER);
  Pen p;
  p.extended = true;
  // The whole word is kept, since kind() and geometric() mask their parts out of it and GetObject
  // reports it unchanged.
  p.style = style;
  p.width = static_cast<LONG>(width);
  p.color = brush->lbColor;
  p.brushStyle = brush->lbStyle;
  // lbHatch has a meaning of its own for each brush style; it is kept for hatched brushes and
  // reported as 0 for the others.
  p.hatch = brush->lbStyle == BS_HATCHED ? brush->lbHatch : 0;
  if (kind == PS_USERSTYLE) p.userStyle.assign(styles, styles + styleCount);
  return addPen(std::move(p));
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
  Brush b;
  // Drops the top byte, which is not part of the colour: 0x02FF0000 is stored, and later reported,
  // as 0x00FF0000.
  b.color = color & 0x00FFFFFF;
  return addBrush(std::move(b));
}

HBRUSH WINAPI CreateHatchBrush(int hatch, COLORREF color) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS)
    return failNull<HBRUSH>(ERROR_INVALID_PARAMETER);
  Brush b;
  b.style = BS_HATCHED;
  b.color = color & 0x00FFFFFF;
  b.hatch = static_cast<ULONG_PTR>(hatch);
  return addBrush(std::move(b));
}

HBRUSH WINAPI CreatePatternBrush(HBITMAP bitmap) {
  return patternBrush(patternFromBitmap(bitmap), BS_PATTERN, reinterpret_cast<ULONG_PTR>(bitmap));
}

HBRUSH WINAPI CreateDIBPatternBrushPt(const void* packedDib, UINT usage) {
  return patternBrush(patternFromDib(packedDib, usage), BS_DIBPATTERN, 0);
}

HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* brush) {
  if (brush == nullptr) return failNull<HBRUSH>(ERROR_INVALID_PARAMETER);
  switch (brush->lbStyle) {
    case BS_SOLID:
      return CreateSolidBrush(brush->lbColor);
    case BS_NULL:
      // No new object is made: the caller gets the shared stock brush, which DeleteObject accepts
      // and leaves in place.
      return reinterpret_cast<HBRUSH>(stockObject(NULL_BRUSH));
    case BS_HATCHED:
      return CreateHatchBrush(static_cast<int>(brush->lbHatch), brush->lbColor);
    case BS_PATTERN:
      // For this style lbHatch carries a bitmap handle.
      return CreatePatternBrush(reinterpret_cast<HBITMAP>(brush->lbHatch));
    case BS_DIBPATTERN:
    case BS_DIBPATTERNPT:
      // Both DIB styles read lbHatch as a pointer to the packed DIB and lbColor as the usage of
      // its colour table, not as a colour.
      return CreateDIBPatternBrushPt(reinterpret_cast<const void*>(brush->lbHatch), brush->lbColor);
    default:
      return failNull<HBRUSH>(ERROR_INVALID_PARAMETER);
  }
}

HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel,
                            const void* bits) {
  if (width <= 0 || height <= 0 || planes != 1 || !validDepth(bitsPerPixel))
    return failNull<HBITMAP>(ERROR_INVALID_PARAMETER);
  auto b = makeBitmap(width, height, static_cast<WORD>(bitsPerPixel));
  if (!b) return failNull<HBITMAP>(ERROR_NOT_ENOUGH_MEMORY);
  // Bitmaps of more than one bit a pixel have the colours of the default palette.
  if (bitsPerPixel == 4 || bitsPerPixel == 8) {
    b->colors.resize(std::size_t{1} << bitsPerPixel, RGBQUAD{0, 0, 0, 0});
    for (std::size_t i = 0; i < 16; ++i) {
      const COLORREF c = kDefaultPalette[i];
      // With 8 bits the sixteen colours sit at both ends of the table: 0 to 7 keep their index,
      // and 8 to 15 go to 256 - 16 + i, that is 248 to 255. The entries between stay black.
      const std::size_t at = bitsPerPixel == 4 || i < 8 ? i : b->colors.size() - 16 + i;
      b->colors[at] = RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0};
    }
  }
  if (bits != nullptr) {
    const auto* in = static_cast<const BYTE*>(bits);
    // Copied row by row because the paddings differ: the caller's rows are widthBytes apart, the
    // bitmap's own stride() apart. A monochrome row of 10 pixels takes 2 bytes in the input and 4
    // in the bitmap.
    for (LONG y = 0; y < height; ++y)
      std::memcpy(b->row(y),
                  in + static_cast<std::size_t>(b->widthBytes) * static_cast<std::size_t>(y),
                  static_cast<std::size_t>(b->widthBytes));
  }
  return addBitmapObject(std::move(b));
}

HGDIOBJ WINAPI GetStockObject(int index) {
  return stockObject(index);
}

BOOL WINAPI DeleteObject(HGDIOBJ handle) {
  if (handle == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto object = findObject(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Stock objects outlive every call; deleting one does nothing.
  if (!object->stock) objects().remove(handleValue(handle));
  return TRUE;
}

DWORD WINAPI GetObjectType(HGDIOBJ handle) {
  auto object = findObject(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return object->type;
}

int WINAPI GetObjectW(HGDIOBJ handle, int cb, LPVOID buffer) {
  auto object = findObject(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  switch (object->type) {
    case OBJ_PEN: {
      const Pen& p = *object->pen;
      LOGPEN out{p.style, {p.width, 0}, p.color};
      return copyOut(out, sizeof out, cb, buffer);
    }
    case OBJ_EXTPEN: {
      const Pen& p = *object->pen;
      // The record has a variable length, so copyOut does not fit. The size is the fixed head plus
      // one DWORD a dash length; with 8-byte pointers the head is 28 bytes, so three lengths make
      // 40.
      const std::size_t size =
          offsetof(EXTLOGPEN, elpStyleEntry) + sizeof(DWORD) * p.userStyle.size();
      if (buffer == nullptr) return static_cast<int>(size);
      if (cb < static_cast<int>(size)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      EXTLOGPEN head{p.style,      static_cast<DWORD>(p.width),
                     p.brushStyle, p.color,
                     p.hatch,      static_cast<DWORD>(p.userStyle.size()),
                     {0}};
      auto* out = static_cast<BYTE*>(buffer);
      // Copies the head only up to elpStyleEntry. The full structure includes one entry, and
      // writing it would overrun a buffer of exactly the reported size when the pen has no
      // lengths.
      std::memcpy(out, &head, offsetof(EXTLOGPEN, elpStyleEntry));
      if (!p.userStyle.empty())
        std::memcpy(out + offsetof(EXTLOGPEN, elpStyleEntry), p.userStyle.data(),
                    sizeof(DWORD) * p.userStyle.size());
      return static_cast<int>(size);
    }
    case OBJ_BRUSH: {
      const Brush& b = *object->brush;
      // For a pattern brush the hatch is the value given at creation: the bitmap's handle, or 0
      // when it was made from a DIB.
      LOGBRUSH out{b.style, b.color, b.hatch};
      return copyOut(out, sizeof out, cb, buffer);
    }
    case OBJ_BITMAP: {
      const Bitmap& b = *object->bitmap;
      BITMAP bm{0,
                b.width,
                b.height,
                b.widthBytes,
                b.planes,
                b.bitsPerPixel,
                b.section ? const_cast<BYTE*>(b.bits.data()) : nullptr};
      // A DIB section reports its header too when there is room for it.
      if (b.section && (buffer == nullptr || cb >= static_cast<int>(sizeof(DIBSECTION)))) {
        DIBSECTION ds{};
        ds.dsBm = bm;
        // The sign of the height carries the row order: negative for top-down rows, positive for
        // bottom-up ones.
        ds.dsBmih = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER),
                                     b.width,
                                     b.topDown ? -b.height : b.height,
                                     1,
                                     b.bitsPerPixel,
                                     b.compression,
                                     static_cast<DWORD>(b.bits.size()),
                                     0,
                                     0,
                                     static_cast<DWORD>(b.colors.size()),
                                     0};
        std::copy(b.masks, b.masks + 3, ds.dsBitfields);
        return copyOut(ds, sizeof ds, cb, buffer);
      }
      return copyOut(bm, sizeof bm, cb, buffer);
    }
    case OBJ_PAL: {
      // For a palette GetObject gives the number of entries as a WORD, not the entries themselves.
      const WORD count = static_cast<WORD>(object->palette->entries.size());
      return copyOut(count, sizeof count, cb, buffer);
    }
    case OBJ_FONT:
      return copyOut(object->font->log, sizeof(LOGFONTW), cb, buffer);
    // Regions end here: their handles are valid, but GetObject has no structure for them.
    default:
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
  }
}

int WINAPI GetObjectA(HGDIOBJ handle, int cb, LPVOID buffer) {
  auto object = findObject(handle);
  // Fonts are the one type whose structure holds text and so differs between the two calls.
  // Everything else, a handle that names nothing included, goes to GetObjectW, which also sets the
  // error.
  if (object && object->type == OBJ_FONT)
    return copyOut(ansiLogFont(object->font->log), sizeof(LOGFONTA), cb, buffer);
  return GetObjectW(handle, cb, buffer);
}
