// Bitmaps from device-independent bits and back: CreateDIBSection, CreateDIBitmap,
// CreateCompatibleBitmap, SetDIBits / GetDIBits, SetBitmapBits / GetBitmapBits.
#include "platform/gdi/dib.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/base/lasterror.h"
#include "platform/gdi/dc.h"

namespace pallux::gdi {

// The result points into this object's colour table instead of holding a copy, so the DibFormat
// must outlive it and its colours must stay unchanged while it is in use.
PixelFormat DibFormat::pixels() const {
  PixelFormat f;
  f.bitsPerPixel = bitsPerPixel;
  std::copy(masks, masks + 3, f.masks);
  f.colors = colors.empty() ? nullptr : colors.data();
  f.colorCount = colors.size();
  return f;
}

std::optional<DibFormat> readDibFormat(const BITMAPINFO* info, UINT usage, const Palette& palette) {
  auto fail = [] {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  };
  if (info == nullptr || (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)) return fail();
  BITMAPINFOHEADER h;
  // The checks and the reading below work on one local copy of the plain header. What a longer
  // header holds beyond it is reached through biSize.
  std::memcpy(&h, info, sizeof h);
  // Widened before the sign is dropped, because the negative of -2147483648 does not fit in 32
  // bits. That height becomes 2147483648 rows here and then fails the size check below.
  const std::int64_t rows = h.biHeight < 0 ? -std::int64_t{h.biHeight} : h.biHeight;
  const WORD bpp = h.biBitCount;
  // biSize is also the offset at which the colour table is looked for, so it is bounded at both
  // ends before any address is formed from it.
  if (h.biSize < sizeof h || h.biSize > 1024 || h.biPlanes != 1 || h.biWidth <= 0 || rows == 0 ||
      (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32))
    return fail();
  const bool bitfields = h.biCompression == BI_BITFIELDS;
  if (h.biCompression != BI_RGB && !(bitfields && (bpp == 16 || bpp == 32))) return fail();
  // Every offset into the bits must fit the engine's 32-bit sizes.
  const std::uint64_t stride = (static_cast<std::uint64_t>(h.biWidth) * bpp + 31) / 32 * 4;
  // Rows are padded to four bytes: 10 pixels at 24 bits are 240 bits, which round up to 8 words,
  // or 32 bytes. A stride is at least 4, so passing this check also means that the row count fits
  // the LONG it is cast to below.
  if (stride * static_cast<std::uint64_t>(rows) > 0x7FFFFFFFu) return fail();

  DibFormat f;
  f.width = h.biWidth;
  f.height = static_cast<LONG>(rows);
  f.topDown = h.biHeight < 0;
  f.bitsPerPixel = bpp;
  f.compression = h.biCompression;
  const BYTE* at = reinterpret_cast<const BYTE*>(info) + h.biSize;
  if (bitfields) {
    // Version 4 and 5 headers hold the masks; after a plain header they come first.
    const BYTE* masks = h.biSize >= 52 ? reinterpret_cast<const BYTE*>(info) + 40 : at;
    std::memcpy(f.masks, masks, sizeof f.masks);
    if (h.biSize < 52) at += sizeof f.masks;
    // At least one channel must have a mask; a format with one or two empty masks is accepted.
    if (f.masks[0] == 0 && f.masks[1] == 0 && f.masks[2] == 0) return fail();
  }
  if (bpp <= 8) {
    const DWORD most = 1u << bpp;
    // A count of zero stands for the full table, 16 entries at 4 bits. A larger count than the
    // depth can index is refused, while a smaller one is kept, so the table can be shorter than
    // the range of pixel values.
    const DWORD count = h.biClrUsed != 0 ? h.biClrUsed : most;
    if (count > most) return fail();
    f.colors.resize(count);
    for (DWORD i = 0; i < count; ++i) {
      // Palette tables hold 2-byte indexes and the others 4-byte colours, hence the two step
      // sizes. An index beyond the palette's end becomes black instead of failing the call.
      if (usage == DIB_PAL_COLORS) {
        WORD index;
        std::memcpy(&index, at + 2 * i, 2);
        PALETTEENTRY e{0, 0, 0, 0};
        if (index < palette.entries.size()) e = palette.entries[index];
        f.colors[i] = RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0};
      } else {
        std::memcpy(&f.colors[i], at + 4 * i, 4);
        // Whatever the program left in the reserved byte is dropped, so it is zero whichever kind
        // of table was read.
        f.colors[i].rgbReserved = 0;
      }
    }
  }
  return f;
}

namespace {

// Sets the error and hands back the result in one expression. Callers that fail with nullptr name
// the type, as in fail<HBITMAP>, because the type deduced from nullptr would not be a handle.
template <typename T>
T fail(DWORD code, T value) {
  SetLastError(code);
  return value;
}

// What the calls need of a device context: its palette, and the bitmap selected into it.
struct DcFacts {
  // Both members share ownership, so the palette and the bitmap stay alive after factsOf has let
  // go of the device context.
  std::shared_ptr<const Palette> palette;
  std::shared_ptr<Bitmap> selected;
};
// `required` decides what a null handle means: an error, or a context with the default palette and
// no bitmap, which compatibleBitmap then treats as 32 bits a pixel. An empty result tells the
// caller to give up.
std::optional<DcFacts> factsOf(HDC handle, bool required) {
  if (handle == nullptr) {
    if (required) return fail(ERROR_INVALID_HANDLE, std::optional<DcFacts>());
    return DcFacts{findObject(stockObject(DEFAULT_PALETTE))->palette, nullptr};
  }
  LockedDc dc = lockDc(handle);
  if (!dc) return std::nullopt;
  return DcFacts{dc->state.palette, dc->state.bitmap};
}

// A bitmap in the format of a device context's surface: that of the bitmap selected into a
// memory device context, else 32 bits a pixel.
std::shared_ptr<Bitmap> compatibleBitmap(const DcFacts& facts, LONG width, LONG height) {
  const Bitmap* model = facts.selected.get();
  auto b = makeBitmap(width, height, model != nullptr ? model->bitsPerPixel : 32);
  // The colours and masks go along with the depth, so that a raw pixel value means the same colour
  // in both bitmaps and copyScans can take its byte-copy path between equal formats.
  if (b && model != nullptr) {
    b->colors = model->colors;
    std::copy(model->masks, model->masks + 3, b->masks);
  }
  return b;
}

// Copies scan lines between a DIB and a bitmap. Scan line s of the DIB is row s from its bottom
// (from its top when top-down); rows of the bitmap outside the DIB's are left alone. The lines
// copied.
int copyScans(Bitmap& bitmap, const DibFormat& dib, UINT start, UINT lines, BYTE* dibBits,
              bool intoBitmap) {
  // Pixels beyond the narrower of the two are neither read nor written, so the right part of a
  // wider target keeps its content.
  const LONG width = std::min(bitmap.width, dib.width);
  const PixelFormat bf = formatOf(bitmap);
  const PixelFormat df = dib.pixels();
  // Bytes can be copied unchanged just when depth, masks and colours all agree. The table sizes
  // are compared before the entries because std::equal walks the DIB's table for as many entries
  // as the bitmap's has.
  const bool same = bitmap.bitsPerPixel == dib.bitsPerPixel &&
                    std::equal(bitmap.masks, bitmap.masks + 3, dib.masks) &&
                    bitmap.colors.size() == dib.colors.size() &&
                    std::equal(bitmap.colors.begin(), bitmap.colors.end(), dib.colors.begin(),
                               [](const RGBQUAD& a, const RGBQUAD& b) {
                                 return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen &&
                                        a.rgbBlue == b.rgbBlue;
                               });
  // Rounded up to whole bytes: 10 pixels at 1 bit take (10 + 7) / 8 = 2 bytes.
  const std::size_t bytes = (static_cast<std::size_t>(width) * dib.bitsPerPixel + 7) / 8;
  int copied = 0;
  for (UINT i = 0; i < lines; ++i) {
    // Added in 64 bits, so a large start cannot wrap round to a low scan line.
    const std::int64_t scan = std::int64_t{start} + i;
    if (scan >= dib.height) break;
    const std::int64_t top = dib.topDown ? scan : dib.height - 1 - scan;  // row from the top
    // Skips instead of stopping, since a bottom-up DIB begins with its lowest rows. With 10 DIB
    // rows and a bitmap of 4, scans 0 to 5 are rows 9 to 4 and are passed over; scan 6 is row 3
    // and is the first one copied.
    if (top >= bitmap.height) continue;
    BYTE* dibRow = dibBits + dib.stride() * static_cast<std::size_t>(i);
    BYTE* row = bitmap.row(static_cast<LONG>(top));
    if (same) {
      if (intoBitmap)
        std::memcpy(row, dibRow, bytes);
      else
        std::memcpy(dibRow, row, bytes);
    } else {
      // With differing formats each pixel is read in one and written in the other. In a table
      // format the same index could stand for another colour, so raw values cannot be carried
      // over.
      for (LONG x = 0; x < width; ++x) {
        if (intoBitmap)
          writePixel(bf, row, x, readPixel(df, dibRow, x));
        else
          writePixel(df, dibRow, x, readPixel(bf, row, x));
      }
    }
    // Lines skipped above are not counted, so the result can be smaller than the number of lines
    // asked for.
    ++copied;
  }
  return copied;
}

// The colour table GetDIBits reports for a depth: the bitmap's own at its depth, else black and
// white, the sixteen standard colours, or a 6 x 6 x 6 cube followed by grays.
std::vector<RGBQUAD> tableFor(const Bitmap& bitmap, WORD bpp) {
  if (bpp == bitmap.bitsPerPixel && !bitmap.colors.empty()) return bitmap.colors;
  std::vector<RGBQUAD> out;
  if (bpp == 1) return {{0, 0, 0, 0}, {255, 255, 255, 0}};
  if (bpp == 4) {
    static const BYTE vga[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                    {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                    {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                    {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    // The rows above are red, green, blue, while RGBQUAD begins with blue, hence the reversed
    // indexes: {128, 0, 0} is stored as blue 0, green 0, red 128.
    for (const auto& c : vga) out.push_back(RGBQUAD{c[2], c[1], c[0], 0});
    return out;
  }
  // Six levels 51 apart span 0 to 255. Blue changes fastest, so red 1, green 2, blue 3 lands at 36
  // + 12 + 3 = 51, and the cube fills entries 0 to 215.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        out.push_back(RGBQUAD{static_cast<BYTE>(b * 51), static_cast<BYTE>(g * 51),
                              static_cast<BYTE>(r * 51), 0});
  while (out.size() < 256) {
    // The 40 entries left after the cube run evenly from black to white: entry 216 gives 0, entry
    // 217 gives 255 / 39 = 6, and entry 255 gives 255.
    const auto v = static_cast<BYTE>((out.size() - 216) * 255 / 39);
    out.push_back(RGBQUAD{v, v, v, 0});
  }
  return out;
}

}  // namespace

}  // namespace pallux::gdi

using namespace pallux::gdi;

// Passes the size, planes, depth and bits on to CreateBitmap; the structure's bmWidthBytes is not
// consulted.
HBITMAP WINAPI CreateBitmapIndirect(const BITMAP* bitmap) {
  if (bitmap == nullptr) return fail<HBITMAP>(ERROR_INVALID_PARAMETER, nullptr);
  return CreateBitmap(bitmap->bmWidth, bitmap->bmHeight, bitmap->bmPlanes, bitmap->bmBitsPixel,
                      bitmap->bmBits);
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC dc, int width, int height) {
  // The context is looked up before the size is checked, so a bad handle fails the call even when
  // the size is empty.
  auto facts = factsOf(dc, true);
  if (!facts) return nullptr;
  if (width < 0 || height < 0) return fail<HBITMAP>(ERROR_INVALID_PARAMETER, nullptr);
  // An empty size gives the one-pixel monochrome bitmap.
  if (width == 0 || height == 0) return CreateBitmap(1, 1, 1, 1, nullptr);
  auto b = compatibleBitmap(*facts, width, height);
  if (!b) return fail<HBITMAP>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
  return addBitmapObject(std::move(b));
}

HBITMAP WINAPI CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                              const BITMAPINFO* info, UINT usage) {
  // A null context is accepted here and gives a bitmap of 32 bits a pixel.
  auto facts = factsOf(dc, false);
  if (!facts) return nullptr;
  // The lowest 32-bit height is refused because the negation below could not represent its
  // positive value.
  if (header == nullptr || header->biSize < sizeof(BITMAPINFOHEADER) || header->biWidth <= 0 ||
      header->biHeight == 0 || header->biHeight == INT32_MIN)
    return fail<HBITMAP>(ERROR_INVALID_PARAMETER, nullptr);
  // `header` supplies just the size of the new bitmap. Its depth comes from the context, and the
  // row order of the bits comes from `info`, so the sign can be dropped here.
  const LONG height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  std::optional<DibFormat> dib;
  // Without CBM_INIT neither the bits nor `info` is looked at. With it, both are checked before a
  // bitmap is allocated.
  if ((init & CBM_INIT) != 0) {
    dib = readDibFormat(info, usage, *facts->palette);
    if (!dib || bits == nullptr) return fail<HBITMAP>(ERROR_INVALID_PARAMETER, nullptr);
  }
  auto b = compatibleBitmap(*facts, header->biWidth, height);
  if (!b) return fail<HBITMAP>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
  // The DIB may differ in size from the bitmap; copyScans clips it. The const_cast is sound
  // because copyScans just reads the DIB's bits when copying into the bitmap.
  if (dib)
    copyScans(*b, *dib, 0, static_cast<UINT>(dib->height),
              const_cast<BYTE*>(static_cast<const BYTE*>(bits)), true);
  return addBitmapObject(std::move(b));
}

HBITMAP WINAPI CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                                HANDLE section, DWORD) {
  // Cleared before anything can fail, so a program that ignores the result finds a null pointer
  // and not a stale one.
  if (bits != nullptr) *bits = nullptr;
  if (section != nullptr) return fail<HBITMAP>(ERROR_NOT_SUPPORTED, nullptr);
  // The context is needed for its palette alone, so a null one is refused just when the colour
  // table consists of palette indexes.
  auto facts = factsOf(dc, usage == DIB_PAL_COLORS);
  if (!facts) return nullptr;
  auto dib = readDibFormat(info, usage, *facts->palette);
  if (!dib) return nullptr;
  auto b = makeBitmap(dib->width, dib->height, dib->bitsPerPixel, dib->topDown);
  if (!b) return fail<HBITMAP>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
  b->section = true;
  // GetBitmapBits and SetBitmapBits lay out the program's rows by widthBytes, so this makes their
  // row length equal to that of the stored rows.
  b->widthBytes = static_cast<LONG>(b->stride());
  b->compression = dib->compression;
  std::copy(dib->masks, dib->masks + 3, b->masks);
  // Palette indexes were already resolved to colours by readDibFormat, so a later change to the
  // context's palette does not alter the section.
  b->colors = dib->colors;
  // A 1-bit section always has its two colours, even when they are black and white.
  if (b->bitsPerPixel == 1 && b->colors.empty()) b->colors = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  // Must come before the move below, which leaves `b` empty. The program gets the address of the
  // bitmap's own storage, so what it writes there changes the bitmap directly.
  if (bits != nullptr) *bits = b->bits.data();
  return addBitmapObject(std::move(b));
}

int WINAPI SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
                     const BITMAPINFO* info, UINT usage) {
  auto b = findBitmap(bitmap);
  if (!b) return fail(ERROR_INVALID_HANDLE, 0);
  // As for a section, the context matters for palette indexes alone; otherwise a null one is
  // accepted.
  auto facts = factsOf(dc, usage == DIB_PAL_COLORS);
  if (!facts) return 0;
  auto dib = readDibFormat(info, usage, *facts->palette);
  if (!dib) return 0;
  if (bits == nullptr) return fail(ERROR_INVALID_PARAMETER, 0);
  return copyScans(*b, *dib, start, lines, const_cast<BYTE*>(static_cast<const BYTE*>(bits)), true);
}

int WINAPI GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
                     UINT usage) {
  auto b = findBitmap(bitmap);
  if (!b) return fail(ERROR_INVALID_HANDLE, 0);
  auto facts = factsOf(dc, true);
  if (!facts) return 0;
  if (info == nullptr || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) ||
      (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS))
    return fail(ERROR_INVALID_PARAMETER, 0);
  // A reference into the program's structure: the assignments below are part of what the call
  // returns.
  BITMAPINFOHEADER& h = info->bmiHeader;
  // A zero depth with no buffer asks for a description. The program can allocate from it and call
  // again with a depth filled in.
  if (bits == nullptr && h.biBitCount == 0) {
    // The bitmap's own description, without a colour table.
    h.biWidth = b->width;
    h.biHeight = b->height;
    h.biPlanes = 1;
    h.biBitCount = b->bitsPerPixel;
    h.biCompression = b->masks[0] != 0 ? BI_BITFIELDS : BI_RGB;
    h.biSizeImage = static_cast<DWORD>(b->stride() * static_cast<std::size_t>(b->height));
    h.biClrUsed = 0;
    h.biClrImportant = 0;
    return b->height;
  }
  const WORD bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    return fail(ERROR_INVALID_PARAMETER, 0);
  // An unusable size is replaced by the bitmap's own. A negative height is kept, because it asks
  // for top-down rows.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) {
    h.biWidth = b->width;
    h.biHeight = b->height;
  }
  // Any other compression is not refused but rewritten in the program's header, so the header
  // describes the uncompressed bits that are delivered.
  if (h.biCompression != BI_BITFIELDS) h.biCompression = BI_RGB;
  if (h.biCompression == BI_BITFIELDS && bpp != 16 && bpp != 32)
    return fail(ERROR_INVALID_PARAMETER, 0);
  DibFormat dib;
  dib.width = h.biWidth;
  dib.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  dib.topDown = h.biHeight < 0;
  dib.bitsPerPixel = bpp;
  dib.compression = h.biCompression;
  auto* table = reinterpret_cast<BYTE*>(info) + h.biSize;
  if (h.biCompression == BI_BITFIELDS) std::memcpy(dib.masks, table, sizeof dib.masks);
  // The size covers the full height of the DIB, even when fewer lines are asked for.
  h.biSizeImage = static_cast<DWORD>(dib.stride() * static_cast<std::size_t>(dib.height));
  if (bpp <= 8) {
    dib.colors = tableFor(*b, bpp);
    h.biClrUsed = 0;
    // The program must leave room behind the header for the whole table: 256 entries of 4 bytes
    // are 1024 bytes at 8 bits, or 512 bytes as indexes.
    for (std::size_t i = 0; i < dib.colors.size(); ++i) {
      // For palette use the table is simply 0, 1, 2 and so on. The pixels themselves are still
      // matched against dib.colors.
      if (usage == DIB_PAL_COLORS) {
        const WORD index = static_cast<WORD>(i);
        std::memcpy(table + 2 * i, &index, 2);
      } else {
        std::memcpy(table + 4 * i, &dib.colors[i], 4);
      }
    }
  }
  // Without a buffer the call ends with the header and the table filled in, and returns the
  // positive height.
  if (bits == nullptr) return dib.height;
  return copyScans(*b, dib, start, lines, static_cast<BYTE*>(bits), false);
}

LONG WINAPI GetBitmapBits(HBITMAP bitmap, LONG size, void* bits) {
  auto b = findBitmap(bitmap);
  if (!b) return fail(ERROR_INVALID_HANDLE, 0);
  const auto rowBytes = static_cast<std::size_t>(b->widthBytes);
  const std::size_t total = rowBytes * static_cast<std::size_t>(b->height);
  // A null buffer asks how many bytes the whole bitmap takes.
  if (bits == nullptr) return static_cast<LONG>(total);
  if (size <= 0) return fail(ERROR_INVALID_PARAMETER, 0);
  const std::size_t want = std::min(total, static_cast<std::size_t>(size));
  auto* out = static_cast<BYTE*>(bits);
  for (std::size_t done = 0, y = 0; done < want; ++y) {
    // The last piece may be part of a row: with 6 bytes a row and a size of 10, row 0 gives 6
    // bytes and row 1 gives 4.
    const std::size_t n = std::min(rowBytes, want - done);
    // Rows are widthBytes apart in the buffer but stride() bytes long in the bitmap. The smaller
    // length bounds the copy, while `done` still advances by the buffer's row length.
    std::memcpy(out + done, b->row(static_cast<LONG>(y)), std::min(n, b->stride()));
    done += n;
  }
  return static_cast<LONG>(want);
}

LONG WINAPI SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits) {
  auto b = findBitmap(bitmap);
  if (!b) return fail(ERROR_INVALID_HANDLE, 0);
  if (bits == nullptr) return fail(ERROR_INVALID_PARAMETER, 0);
  const auto rowBytes = static_cast<std::size_t>(b->widthBytes);
  // Bytes beyond the bitmap's end are ignored, and a short buffer leaves the later rows as they
  // were.
  const std::size_t want =
      std::min(rowBytes * static_cast<std::size_t>(b->height), static_cast<std::size_t>(size));
  const auto* in = static_cast<const BYTE*>(bits);
  for (std::size_t done = 0, y = 0; done < want; ++y) {
    const std::size_t n = std::min(rowBytes, want - done);
    // The same row layout as in GetBitmapBits, copied the other way and bounded by the stored row
    // in case the program's rows are longer.
    std::memcpy(b->row(static_cast<LONG>(y)), in + done, std::min(n, b->stride()));
    done += n;
  }
  return static_cast<LONG>(want);
}
