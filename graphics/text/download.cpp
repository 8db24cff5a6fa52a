/*
 * Puts the glyphs of a text run into the print job as downloaded fonts, then draws the run with
 * them. TextDownloadGlyphs takes the leading part of a run that one font can serve, finds or
 * creates its record, sends the header if needed and the glyphs not yet sent, marks those as sent
 * and draws; it returns how many glyphs it covered, which may be fewer than asked. Records hang in
 * a list that device contexts share through a shared pointer, and only its last holder deletes the
 * fonts from the printer. A running budget estimates the load and triggers that release. The last
 * functions turn PFB font files into PostScript text.
 */
#include "graphics/text/download.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "graphics/core/download_list.h"
#include "graphics/core/job_output.h"
#include "graphics/core/pdev.h"
#include "graphics/draw/draw_internal.h"
#include "graphics/font/font_geometry.h"
#include "graphics/font/font_metrics.h"
#include "graphics/font/truetype.h"
#include "graphics/font/truetype_glyphs.h"
#include "graphics/job/job_flow.h"
#include "graphics/output/encoders.h"
#include "graphics/output/slots.h"
#include "graphics/output/writer.h"
#include "graphics/pcl5/pcl5.h"
#include "graphics/pclxl/pclxl.h"
#include "graphics/postscript/ps_glyph.h"
#include "graphics/postscript/ps_writer.h"
#include "graphics/text/text_state.h"
#include "platform/base/bytes.h"
#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/engine/ddi_draw.h"
#include "platform/engine/ddi_font.h"
#include "platform/fonts/glyph_source.h"
#include "platform/fs/file.h"

namespace pallux::render {

namespace {

using base::appendBe16;
using base::loadBe16;
using base::loadBe32;

// The budget does not fall back to zero on release but to this amount.
constexpr DWORD kBudgetAfterRelease = 80000;
constexpr DWORD kBudgetPsHeader = 3000;
constexpr DWORD kBudgetPclDescriptor = 1216;
// PostScript limits a name to 127 characters.
constexpr int kPsNameLimit = 127;

// The fonts a job (or page) has downloaded, newest first; shared between a context and the one
// that replaces it at a reset.
struct FontDownloads final : DownloadList {
  DownloadFont* head = nullptr;
  // Defined near the end of the file, as it needs the deletion code that follows the
  // language-specific writers.
  void removeFromPrinter(PDEV* pdev) override;
  // Frees the records with their parts and katakana font, in memory only: nothing is written to
  // the printer here. The device font a record points to belongs to the device's font list and is
  // left alone.
  ~FontDownloads() override {
    while (head != nullptr) {
      DownloadFont* font = head;
      head = font->next;
      while (font->parts != nullptr) {
        DownloadFontPart* part = font->parts;
        font->parts = part->next;
        delete part;
      }
      delete font->katakana;
      delete font;
    }
  }
};

// The list the context downloads into: the page's when each page restores what it defined, else
// the job's.
std::shared_ptr<DownloadList>& listSlot(PDEV* pdev) {
  // Returned by reference so that callers can install a new list or drop the current one in the
  // right slot.
  return pdev->settings.priv.NoDownloadReplay != 0 ? pdev->fonts.pageDownloads
                                                   : pdev->fonts.jobDownloads;
}

// Null until the first download. The cast holds because addRecord puts nothing but FontDownloads
// into the slot.
FontDownloads* listOf(PDEV* pdev) {
  return static_cast<FontDownloads*>(listSlot(pdev).get());
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Results longer than 511 characters are cut. vsnprintf returns the length it would have needed,
// or a negative value on error, so the length is clamped to what the buffer really holds.
std::string format(const char* fmt, ...) {
  char buffer[512];
  va_list args;
  va_start(args, fmt);
  const int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  return std::string(buffer, static_cast<std::size_t>(std::clamp(n, 0, int(sizeof buffer) - 1)));
}

// The family name in the ANSI code page, or an empty string when the font has none or it cannot be
// converted.
std::string familyName(FONTOBJ* font) {
  const IFIMETRICS* ifi = FONTOBJ_pifi(font);
  if (ifi == nullptr || ifi->dpwszFamilyName == 0) return {};
  const char16_t* text = IfiText(ifi, ifi->dpwszFamilyName);
  char ansi[256] = {};
  const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, ansi, sizeof ansi - 1, nullptr, nullptr);
  if (n <= 0) return {};
  return std::string(ansi, strnlen(ansi, sizeof ansi));
}

// Only outline names need this mark: they leave out the engine's per-size id, so a slanted and an
// upright version of one file would otherwise share a name.
int simItalic(FONTOBJ* font, int outline) {
  return outline != 0 && (font->flFontType & FO_SIM_ITALIC) != 0 ? 1 : 0;
}

// iFace counts from 1, so 0 and anything past the list mean no device font. The result points into
// the list itself, which lets other functions compare device fonts by address.
const DeviceFont* deviceFontOf(PDEV* pdev, FONTOBJ* font) {
  if ((font->flFontType & FO_TYPE_DEVICE) == 0 || pdev->deviceFontList == nullptr) return nullptr;
  if (font->iFace == 0 || font->iFace > pdev->deviceFontList->count) return nullptr;
  return &pdev->deviceFontList->fonts[font->iFace - 1];
}

// Banner sheets stay out of the replay, and so do jobs whose pages restore their own downloads.
bool replayed(PDEV* pdev) {
  return pdev->settings.priv.NoDownloadReplay == 0 && JobIsReplayed(pdev) &&
         (pdev->pageFlags & kPageBannerSheet) == 0;
}

// Font data go to the download slot while the job is collected for a replay.
class DownloadChannel {
 public:
  // Remembers the current channel and moves to the download slot only in a replayed job. Channel
  // numbers are one above slot numbers.
  DownloadChannel(PDEV* pdev, bool use) : pdev_(pdev), saved_(pdev->output.channel) {
    if (use && replayed(pdev)) {
      SpoolSelectChannel(*pdev, kSlotDownloads + 1);
      switched_ = true;
    }
  }
  // Runs on each way out of the emitters, failures included, so page output cannot go on in the
  // download slot.
  ~DownloadChannel() {
    if (switched_) SpoolSelectChannel(*pdev_, saved_);
  }

 private:
  PDEV* pdev_;
  DWORD saved_;
  bool switched_ = false;
};

// The halfwidth katakana range of Unicode. These characters get a font of their own, apart from
// the numbered parts.
bool isKatakana(char16_t c) {
  return c >= 0xFF66 && c <= 0xFF9F;
}
// Characters that serve directly as codes in the main font. Control characters below 32 are left
// out and end up in a numbered part.
bool inByteRange(char16_t c) {
  return c >= 32 && c <= 255;
}

LONG pointSize(PDEV* pdev, FONTOBJ* font) {
  return FontPointSize(pdev, font);
}

// Charges a PCL5 glyph by point size, with a higher rate for large type: an East Asian glyph costs
// 36 * 130 = 4680 at 36 points and 37 * 280 = 10360 at 37.
void addGlyphBudget(PDEV* pdev, FONTOBJ* font) {
  const LONG p = pointSize(pdev, font);
  const IFIMETRICS* ifi = FONTOBJ_pifi(font);
  const bool eastAsian = ifi != nullptr && IsEastAsianCharSet(ifi->jWinCharSet);
  DWORD add;
  if (eastAsian)
    add = static_cast<DWORD>(p * (p < 37 ? 130 : 280));
  else
    add = static_cast<DWORD>(p * (p < 29 ? 60 : 100));
  pdev->fonts.downloadBudget += add;
}

// Fetches one glyph as a bitmap or a path, depending on mode; null when the engine cannot supply
// it. The data belong to the engine and are not freed here.
GLYPHDATA* glyphData(FONTOBJ* font, HGLYPH glyph, ULONG mode) {
  GLYPHDATA* data = nullptr;
  HGLYPH hg = glyph;
  if (FONTOBJ_cGetGlyphs(font, mode, 1, &hg, reinterpret_cast<PVOID*>(&data)) != 1) return nullptr;
  return data;
}

// Rounds a 28.4 fixed-point value to whole pixels, halves upwards: 24 (1.5) gives 2, 23 gives 1
// and -24 gives -1.
LONG roundFix(FIX v) {
  return (v + 8) >> 4;
}

// ---- PostScript characters ----

bool psBitmapGlyph(PDEV* pdev, FONTOBJ* font, HGLYPH glyph, UINT code, const char* name) {
  GLYPHDATA* data = glyphData(font, glyph, FO_GLYPHBITS);
  if (data == nullptr || data->gdf.pgb == nullptr) return false;
  const GLYPHBITS* bits = data->gdf.pgb;
  const LONG w = bits->sizlBitmap.cx, h = bits->sizlBitmap.cy;
  const LONG ox = bits->ptlOrigin.x, oy = bits->ptlOrigin.y;
  // The advance has 32 fraction bits; the shift by 28 leaves the 4 that roundFix expects. An
  // advance of 10.5 becomes 168 and rounds to 11.
  const LONG advX = roundFix(static_cast<FIX>(data->ptqD.x >> 28));
  // The character's space is y up (the font is selected flipped): the device's downward
  // advance of turned text is negated.
  const LONG advY = -roundFix(static_cast<FIX>(data->ptqD.y >> 28));
  // A glyph without ink passes no rows but is still defined, because its advance is needed.
  const BYTE* rows = w > 0 && h > 0 ? bits->aj : nullptr;
  const std::string out =
      PsBitmapGlyphProgram(code, name, rows, w, h, POINTL{ox, oy}, POINTL{advX, advY});
  if (PsWriteText(pdev, out) <= 0) return false;
  // PostScript charges the length of the program itself, here one and a half times.
  pdev->fonts.downloadBudget += static_cast<DWORD>(out.size() * 3 / 2);
  return true;
}

bool psOutlineGlyph(PDEV* pdev, FONTOBJ* font, HGLYPH glyph, UINT code, const char* name,
                    FLOATL scale) {
  GLYPHDATA* data = glyphData(font, glyph, FO_PATHOBJ);
  if (data == nullptr || data->gdf.ppo == nullptr) return false;
  // Device points (y down) back through the inverse of the font transform to font units (y
  // up): a turned or slanted font's glyph is defined upright and the text's own matrix turns it.
  double inv[4] = {scale, 0, 0, scale};
  XFORML xf{};
  if (XFORMOBJ* xo = FONTOBJ_pxoGetXform(font); xo != nullptr && XFORMOBJ_iGetXform(xo, &xf)) {
    const double det = double(xf.eM11) * xf.eM22 - double(xf.eM12) * xf.eM21;
    // A determinant near zero cannot be inverted, and the plain scale is kept.
    if (std::fabs(det) > 1e-12)
      inv[0] = xf.eM22 / det, inv[1] = -xf.eM12 / det, inv[2] = -xf.eM21 / det,
      inv[3] = xf.eM11 / det;
  }
  // The minus signs turn y from down to up. For an upright font at 20 units per dot, the device
  // point (10, -5) becomes (200, 100).
  const auto toFont = [&](double x, double y) {
    return POINTL{static_cast<LONG>(std::lround(inv[0] * x - inv[1] * y)),
                  static_cast<LONG>(std::lround(inv[2] * x - inv[3] * y))};
  };
  const auto map = [&](const POINTFIX& p) { return toFont(p.x / 16.0, p.y / 16.0); };
  PsGlyphPath path;
  LONG minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool any = false;
  // The first point sets the box. Starting from zeros instead would pull the origin into the box
  // of every glyph.
  const auto bound = [&](LONG x, LONG y) {
    if (!any) {
      minX = maxX = x;
      minY = maxY = y;
      any = true;
    }
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  };
  // The prologue's L and C are rlineto and rcurveto: each segment is written relative to the
  // current point, from the rounded points so that no rounding adds up along a figure.
  PATHOBJ* po = data->gdf.ppo;
  PATHOBJ_vEnumStart(po);
  PATHDATA pd{};
  LONG curX = 0, curY = 0, startX = 0, startY = 0;
  BOOL more;
  // The engine hands out the path in batches and reports whether more follow, so the last batch
  // comes with a false result and still has to be handled.
  do {
    more = PATHOBJ_bEnum(po, &pd);
    ULONG p = 0;
    // Only a batch that begins a subpath has a start point. A continuing batch goes on from the
    // current point kept across the loop.
    if ((pd.flags & PD_BEGINSUBPATH) != 0 && pd.count > 0) {
      const POINTL start = map(pd.pptfx[0]);
      startX = curX = start.x;
      startY = curY = start.y;
      path.MoveTo(curX, curY);
      bound(curX, curY);
      p = 1;
    }
    if ((pd.flags & PD_BEZIERS) != 0) {
      // Each curve takes three points, all relative to the point where the curve began, so the
      // current point moves only after the third.
      for (; p + 3 <= pd.count; p += 3) {
        LONG v[6];
        for (int k = 0; k < 3; ++k) {
          const POINTL q = map(pd.pptfx[p + k]);
          // Control points count too, so the box encloses the curve but may be larger than its
          // ink.
          bound(q.x, q.y);
          v[2 * k] = q.x - curX;
          v[2 * k + 1] = q.y - curY;
        }
        path.CurveRel(v[0], v[1], v[2], v[3], v[4], v[5]);
        curX += v[4];
        curY += v[5];
      }
    } else {
      for (; p < pd.count; ++p) {
        const POINTL q = map(pd.pptfx[p]);
        path.LineRel(q.x - curX, q.y - curY);
        bound(q.x, q.y);
        curX = q.x;
        curY = q.y;
      }
    }
    // Closing takes the current point back to the start of the figure, and the relative
    // coordinates have to follow it.
    if ((pd.flags & PD_CLOSEFIGURE) != 0) {
      path.Close();
      curX = startX;
      curY = startY;
    }
  } while (more);
  const IFIMETRICS* ifi = FONTOBJ_pifi(font);
  // Glyphs made of strokes have no area to fill, so the program is told to draw them without
  // filling.
  const bool strokes = ifi != nullptr && (ifi->flInfo & FM_INFO_RETURNS_STROKES) != 0;
  pdev->fonts.downloadBudget += static_cast<DWORD>(path.text().size() * 7 / 2);
  // Dividing by 2 to the power 32 undoes the fixed point. The advance passes through the same
  // mapping as the outline, so both are in font units.
  const POINTL advance =
      toFont(double(data->ptqD.x) / 4294967296.0, double(data->ptqD.y) / 4294967296.0);
  return PsWriteText(pdev, PsOutlineGlyphProgram(code, name, path, !strokes, advance,
                                                 RECTL{minX, minY, maxX, maxY})) > 0;
}

// ---- Bitmap characters ----

// What a printer accepts of a downloaded bitmap character (PCL5 format 4, PCL XL class 0): a
// width and a height from 1 to 16384, offsets within 16384 either way.
constexpr LONG kCharSideLimit = 16384;
constexpr LONG kCharOffsetLimit = 16384;

// A glyph's bitmap as it is sent: rows of (width + 7) / 8 bytes, top row first.
struct CharBitmap {
  LONG left = 0;
  // Distance from the baseline up to the first row, which is why the engine's downward y origin is
  // negated.
  LONG top = 0;
  LONG width = 0;
  LONG height = 0;
  // Points into the engine's glyph data or at the static blank row, so it is not owned and must be
  // sent before the glyph data go away.
  const BYTE* rows = nullptr;
  // Rows are padded to whole bytes: 9 pixels take 2 bytes.
  std::size_t rowBytes() const { return static_cast<std::size_t>((width + 7) / 8); }
};

// The character a glyph's bitmap is sent as; false when no printer would take it. A glyph
// without ink (a space) goes as one blank pixel: a printer refuses a character of no width or
// height, and the advance travels with the character or the text anyway.
bool charBitmapOf(const GLYPHBITS& bits, CharBitmap* out) {
  // Static because the pointer stored in out is used after this function has returned.
  static const BYTE kBlankRow = 0;
  out->left = bits.ptlOrigin.x;
  out->top = -bits.ptlOrigin.y;
  if (bits.sizlBitmap.cx <= 0 || bits.sizlBitmap.cy <= 0) {
    out->width = out->height = 1;
    out->rows = &kBlankRow;
  } else {
    out->width = bits.sizlBitmap.cx;
    out->height = bits.sizlBitmap.cy;
    out->rows = bits.aj;
  }
  // The offsets are checked even for a blank glyph, as it keeps the origin the engine gave it.
  return out->width <= kCharSideLimit && out->height <= kCharSideLimit &&
         std::abs(out->left) <= kCharOffsetLimit && std::abs(out->top) <= kCharOffsetLimit;
}

// ---- PCL characters ----

bool pclGlyph(PDEV* pdev, FONTOBJ* font, HGLYPH glyph, UINT code) {
  // Adds nothing to the budget; EmitGlyphs has already charged the glyph by its size.
  GLYPHDATA* data = glyphData(font, glyph, FO_GLYPHBITS);
  if (data == nullptr || data->gdf.pgb == nullptr) return false;
  CharBitmap c;
  if (!charBitmapOf(*data->gdf.pgb, &c)) return false;
  const LONG advance = static_cast<LONG>(std::lround(double(data->ptqD.x) / 4294967296.0));
  Pcl5BitmapCharacter(pdev, code, c.left, c.top, c.width, c.height, advance, c.rows);
  return true;
}

// The PCL font descriptor of a built font.
std::string pclDescriptor(PDEV* pdev, FONTOBJ* font, const HGLYPH* glyphs, ULONG count,
                          const DownloadFontPart* part) {
  const IFIMETRICS* ifi = FONTOBJ_pifi(font);
  // This bit selects the longer descriptor, 68 bytes instead of 64, which ends with the
  // resolution.
  const bool resolutionFormat = (pdev->settings.priv.PdlWord & 0x0008) != 0;
  XFORMOBJ* xo = FONTOBJ_pxoGetXform(font);
  XFORML xf{};
  if (xo != nullptr) XFORMOBJ_iGetXform(xo, &xf);
  // Font units to device dots through the diagonal of the font's transform.
  const auto ty = [&](LONG v) { return static_cast<int>(std::lround(v * xf.eM22)); };
  const auto tx = [&](LONG v) { return static_cast<int>(std::lround(v * xf.eM11)); };
  const int quality =
      pdev->settings.pub.dmPrintQuality > 0 ? pdev->settings.pub.dmPrintQuality : 600;
  const LONG em = std::max<LONG>(FontEmHeight(font), 1);
  const bool fixed = (ifi->flInfo & FM_INFO_CONSTANT_WIDTH) != 0;
  int pitch = 0;
  // A fixed-pitch font takes the mean advance of the glyphs being sent, in quarter dots: a mean of
  // 50 gives 200. With no measurable glyph the pitch is 0.
  if (fixed) {
    double sum = 0;
    ULONG n = 0;
    for (ULONG i = 0; i < count; ++i)
      if (GLYPHDATA* d = glyphData(font, glyphs[i], FO_GLYPHBITS)) {
        sum += std::lround(double(d->ptqD.x) / 4294967296.0);
        ++n;
      }
    pitch = n > 0 ? static_cast<int>(std::lround(sum / n)) * 4 : 0;
  } else {
    // The advance of the glyph at the space's position of the font's list; never a negative
    // position.
    int at = 33 - ifi->chFirstChar;
    // A first character of 30 gives position 3 and so character 33. A first character of 40 would
    // give -7, which becomes 3, and character 43 is looked up.
    if (at <= 0) at = 3;
    // The glyph of that character through the font's cmap, else the first glyph being sent.
    HGLYPH g = count > 0 ? glyphs[0] : 0;
    const TtFontObject file = TrueTypeFileOf(font);
    // Without a TrueType file, a cmap or an entry for the character, g stays the first glyph being
    // sent.
    if (file.data != nullptr) {
      if (const auto f = tt::FindFont(file, true))
        if (const auto cmap = tt::FindTable(file, *f, tt::Tag("cmap"))) {
          std::uint32_t found = 0;
          if (TtCmapLookup(file.data + cmap->offset, std::uint32_t(ifi->chFirstChar + at), &found,
                           file.data + file.size) != 0)
            g = found;
        }
    }
    // Numbered parts announce twice the pitch of the main and katakana fonts, 8 quarter dots for
    // each dot of advance instead of 4.
    if (GLYPHDATA* d = glyphData(font, g, FO_GLYPHBITS))
      pitch = static_cast<int>(std::lround(double(d->ptqD.x) / 4294967296.0)) *
              (part != nullptr && part->number > 1 ? 8 : 4);
  }
  std::string d;
  // The fields below have fixed positions, so their order and sizes must not change. Up to the
  // font name they take 48 bytes; 16 for the name make 64, and the two resolution values make 68,
  // matching the length announced here.
  appendBe16(d, resolutionFormat ? 68 : 64);
  d.push_back(static_cast<char>(resolutionFormat ? 20 : 0));
  d.push_back(2);
  d.push_back(0);
  d.push_back(0);
  appendBe16(d, ty(ifi->fwdWinAscender));
  appendBe16(d, tx(ifi->fwdMaxCharInc));
  const int cellHeight = ty(ifi->fwdCapHeight);
  appendBe16(d, cellHeight);
  d.push_back(0);
  d.push_back(static_cast<char>(fixed ? 0 : 1));
  appendBe16(d, 629);
  appendBe16(d, pitch);
  appendBe16(d, static_cast<int>(em * 4));
  appendBe16(d, static_cast<int>(pointSize(pdev, font) * 3));
  d.push_back(0);
  d.push_back(static_cast<char>((ifi->fsSelection & 1) != 0 ? 1 : 0));
  d.push_back(static_cast<char>(PclStrokeWeight(ifi->usWinWeight)));
  d.push_back(static_cast<char>(254));
  d.push_back(0);
  d.push_back(0);
  d.push_back(0);
  d.push_back(0);
  // The field is a single byte, so only the low 8 bits are kept.
  d.push_back(static_cast<char>(ty(ifi->fwdWinAscender - ifi->fwdUnderscorePosition) & 0xFF));
  d.push_back(static_cast<char>(quality == 300 ? 3 : 6));
  // Line spacing is 120 percent of the cell height: 50 dots give 60.
  appendBe16(d, cellHeight * 120 / 100);
  appendBe16(d, pitch);
  appendBe16(d, ifi->chFirstChar);
  appendBe16(d, ifi->chLastChar);
  d.push_back(0);
  d.push_back(0);
  appendBe16(d, 0);
  d.append(4, '\0');
  // Cut or padded with zeros to exactly 16 bytes, so the resolution that may follow stays in
  // place.
  std::string name = familyName(font).substr(0, 16);
  name.resize(16, '\0');
  d += name;
  if (resolutionFormat) {
    appendBe16(d, quality);
    appendBe16(d, quality);
  }
  return d;
}

// ---- PCL XL outline characters ----

using TtTables = tt::GlyphTables;
using tt::findTables;
using tt::forEachComponent;
using tt::glyphBytes;
using tt::glyphSound;
using tt::hMetrics;
using tt::turnedGlyph;

// One character and, for a composite glyph, each component as a character of code 0xFFFF. The
// glyph is checked whole before anything is written. A turned glyph goes as a composite naming
// the upright glyph, under a glyph id past the font's own.
bool xlTrueTypeChar(PDEV* pdev, const TtTables& t, const char* name, WORD code, std::uint32_t index,
                    bool turned) {
  std::vector<std::uint32_t> path;
  // Because this precedes the first write, a failure leaves nothing half sent and EmitGlyphs can
  // still send glyph 0 under the same code.
  if (!glyphSound(t, index, path)) return false;
  // A lambda cannot call itself by name, so it receives itself as an argument. It sends the glyph
  // first, then each component.
  const auto write = [&](auto& self, WORD c, std::uint32_t g) -> bool {
    const BYTE* data = nullptr;
    std::uint32_t length = 0;
    WORD advance = 0;
    SHORT lsb = 0;
    if (!glyphBytes(t, g, &data, &length) || !hMetrics(t, g, &advance, &lsb)) return false;
    XlBeginChar(pdev, name);
    XlCharTrueType(pdev, 1, c, static_cast<WORD>(g), static_cast<WORD>(length), lsb, advance);
    XlWriteData(pdev, data, length);
    XlEndChar(pdev);
    return forEachComponent(data, length,
                            [&](std::uint32_t component) { return self(self, 0xFFFF, component); });
  };
  // The id of the turned glyph must stay below 0xFFFF. In a font of 65000 glyphs, index 600 would
  // give 65600, so that glyph is sent upright.
  if (!turned || t.glyphCount + index >= 0xFFFF) return write(write, code, index);
  std::vector<BYTE> data;
  WORD advance = 0;
  SHORT lsb = 0;
  if (!turnedGlyph(t, index, data, &advance, &lsb)) return false;
  XlBeginChar(pdev, name);
  XlCharTrueType(pdev, 1, code, static_cast<WORD>(t.glyphCount + index),
                 static_cast<WORD>(data.size()), lsb, advance);
  XlWriteData(pdev, data.data(), data.size());
  XlEndChar(pdev);
  // The composite only refers to the upright glyph, so that one is sent as well, under the code
  // that marks components.
  return write(write, 0xFFFF, index);
}

// Deletes the list's fonts in the printer.
void removeFonts(PDEV* pdev, FontDownloads* list, Lang lang) {
  // PostScript and PCL XL know a font by name, PCL5 by its soft font id, hence both arguments.
  const auto remove = [&](const char* name, WORD id) {
    switch (lang) {
      case Lang::PostScript:
        PsUndefineFont(pdev, name);
        break;
      case Lang::Pcl5:
        Pcl5DeleteSoftFont(pdev, id);
        break;
      case Lang::PclXl:
        XlRemoveFont(pdev, name);
        break;
    }
  };
  for (DownloadFont* f = list->head; f != nullptr; f = f->next) {
    if (f->deviceFont != nullptr) continue;  // the printer keeps host fonts it was sent
    // Parts and main font are tested separately: text made only of characters outside the byte
    // range sends a part while the main header stays unsent. Deleting only what was sent avoids
    // naming fonts the printer does not know.
    for (DownloadFontPart* p = f->parts; p != nullptr; p = p->next)
      if (p->headerSent != 0) remove(p->name, p->softFontId);
    if (f->katakana != nullptr && f->katakana->headerSent != 0)
      remove(f->katakana->name, f->katakana->softFontId);
    if (f->headerSent != 0) remove(f->name, f->softFontId);
  }
}

}  // namespace

// The font file and face name of a font; data is null when the engine has no TrueType file for it.
// The face name is a view into the font's metrics, not a copy, so the result must not outlive
// them.
TtFontObject TrueTypeFileOf(FONTOBJ* font) {
  ULONG size = 0;
  const auto* data = static_cast<const BYTE*>(FONTOBJ_pvTrueTypeFontFile(font, &size));
  const IFIMETRICS* ifi = FONTOBJ_pifi(font);
  std::u16string_view face;
  if (ifi != nullptr && ifi->dpwszFaceName > 0) {
    const char16_t* text = IfiText(ifi, ifi->dpwszFaceName);
    face = std::u16string_view(text, base::wideLength(text));
  }
  return TtFontObject{data, size, face};
}

// Ids count up from 16000, or from 18000 in output mode 5. The counter returns to zero only after
// DownloadFontsRelease has deleted the fonts, so an id in use is not handed out again.
WORD SoftFontNextId(PDEV* pdev) {
  const WORD base = pdev->settings.priv.OutputMode == 5 ? 18000 : 16000;
  return static_cast<WORD>(base + pdev->fonts.softFontCounter++);
}

// Position of the first match, or -1, which is also the result for a count of zero.
int FindIndex32(DWORD key, const DWORD* array, int count) {
  for (int i = 0; i < count; ++i)
    if (array[i] == key) return i;
  return -1;
}

// The name is both what the printer calls the font and the key DownloadFontFind compares, so equal
// input must give equal names. Returns the length without the terminator, 0 when there is nothing
// to name.
int DownloadFontMakeName(char* out, std::size_t room, PDEV* pdev, FONTOBJ* font, int part,
                         int outline) {
  if (out == nullptr || room == 0) return 0;
  out[0] = '\0';
  if (pdev == nullptr || font == nullptr) return 0;
  // An outline font scales, so its name leaves out size and per-size id, and one download serves
  // each size. With a TrueType id of 0x1f the outline is TT0_1f_0_0_0, while a 12-point bitmap
  // font of id 5 is TT5_1f_0_12_0.
  const LONG size = outline != 0 ? 0 : pointSize(pdev, font);
  const ULONG uniq = outline != 0 ? 0 : font->iUniq;
  std::string name;
  if (const DeviceFont* device = deviceFontOf(pdev, font)) {
    const DeviceFontPrivate* priv = IfiPrivate(device->metrics.get());
    const std::string stored(priv->name, strnlen(priv->name, sizeof priv->name));
    name = outline != 0
               ? stored
               : format("%s_%lu_%ld", stored.c_str(), static_cast<unsigned long>(uniq), long(size));
  } else if ((font->flFontType & FO_TYPE_TRUETYPE) != 0) {
    // Separators keep the numbers apart: no two fonts share a name.
    name = format("TT%lx_%lx_%d_%ld_%d", static_cast<unsigned long>(uniq),
                  static_cast<unsigned long>(font->iTTUniq), simItalic(font, outline), long(size),
                  part);
  } else {
    std::string family = familyName(font);
    for (char& c : family) {
      const auto u = static_cast<unsigned char>(c);
      // The name is written into PostScript, where blanks and delimiters would end it: My Font(1)
      // becomes MyXFontX1X.
      if (u < 0x21 || u > 0x7E || std::strchr("\\/%()<>[]", c) != nullptr) c = 'X';
    }
    // The engine id is used even for outlines here, where no TrueType id tells the fonts apart.
    name = format("OT%lx_%d_%ld_%d_", static_cast<unsigned long>(font->iUniq),
                  simItalic(font, outline), long(size), part);
    // The family name comes last so that the length limit cuts it and not the numbers that keep
    // names distinct.
    name += family;
  }
  if (name.size() > kPsNameLimit) name.resize(kPsNameLimit);
  const std::size_t n = std::min(name.size(), room - 1);
  std::memcpy(out, name.data(), n);
  out[n] = '\0';
  return static_cast<int>(n);
}

namespace {

// A new record at the head of the job's download list for `device` (none for a font the driver
// builds). A host soft font that replaces a TrueType face keeps its own name and id.
DownloadFont* addRecord(PDEV* pdev, FONTOBJ* font, int outline, const DeviceFont* device) {
  // A reference, so that a list created below is stored in the device and not in a local copy.
  std::shared_ptr<DownloadList>& slot = listSlot(pdev);
  if (!slot) {
    auto made = std::shared_ptr<FontDownloads>(new (std::nothrow) FontDownloads());
    if (!made) return nullptr;
    slot = made;
  }
  auto* list = static_cast<FontDownloads*>(slot.get());
  auto* f = new (std::nothrow) DownloadFont();
  if (f == nullptr) return nullptr;
  // Zero for outlines, whose record is shared by font objects of different sizes.
  f->faceId = outline != 0 || device != nullptr ? 0 : font->iUniq;
  f->trueTypeId = device != nullptr ? 0 : static_cast<DWORD>(font->iTTUniq);
  if (device != nullptr && device != deviceFontOf(pdev, font)) {
    const DeviceFontPrivate* priv = IfiPrivate(device->metrics.get());
    const std::size_t n = std::min({strnlen(priv->name, sizeof priv->name),
                                    static_cast<std::size_t>(kPsNameLimit), sizeof f->name - 1});
    std::memcpy(f->name, priv->name, n);
    f->name[n] = '\0';
  } else {
    DownloadFontMakeName(f->name, sizeof f->name, pdev, font, 0, outline);
  }
  // The map gives the glyph handle last sent for each code. Codes of a device font stand for
  // themselves; a built font starts with none sent.
  for (int i = 0; i < 256; ++i) f->map[i] = device != nullptr ? DWORD(i) : kGlyphMapEmpty;
  f->deviceFont = device;
  f->softFontId = device != nullptr ? device->id : SoftFontNextId(pdev);
  // Linked in last, when the record is complete, and at the front, which keeps the newest first.
  f->next = list->head;
  list->head = f;
  return f;
}

}  // namespace

// Does not look for an existing record, so callers try DownloadFontFind first; otherwise the list
// would hold one name twice.
DownloadFont* DownloadFontNew(PDEV* pdev, FONTOBJ* font, int outline) {
  return addRecord(pdev, font, outline, deviceFontOf(pdev, font));
}

DownloadFontPart* DownloadFontAddPart(PDEV* pdev, FONTOBJ* font, DownloadFont* download,
                                      int outline) {
  if (download == nullptr) return nullptr;
  auto* p = new (std::nothrow) DownloadFontPart();
  if (p == nullptr) return nullptr;
  // Numbers start at 2 because 1 belongs to the katakana font. New parts go to the front, so the
  // first part carries the highest number, and the next one follows it.
  p->number = static_cast<WORD>(download->parts != nullptr ? download->parts->number + 1 : 2);
  DownloadFontMakeName(p->name, sizeof p->name, pdev, font, p->number, outline);
  std::fill(std::begin(p->map), std::end(p->map), kGlyphMapEmpty);
  p->softFontId = SoftFontNextId(pdev);
  p->next = download->parts;
  download->parts = p;
  return p;
}

// Looks up the record by its generated name with part 0. A device font standing in for a TrueType
// face is stored under the device font's name and is not found this way; hostFontRecord searches
// for it.
DownloadFont* DownloadFontFind(PDEV* pdev, FONTOBJ* font, int outline) {
  FontDownloads* list = listOf(pdev);
  if (list == nullptr) return nullptr;
  char name[256];
  DownloadFontMakeName(name, sizeof name, pdev, font, 0, outline);
  for (DownloadFont* f = list->head; f != nullptr; f = f->next)
    if (std::strcmp(f->name, name) == 0) return f;
  return nullptr;
}

// Returns 1 if the glyph is already in the printer and, outside the byte range, sets part to the
// one that holds it. On 0, part is the newest part if it has room, or null when a new one has to
// be made. The katakana font is not searched.
int GlyphIsDownloaded(HGLYPH glyph, char16_t character, DownloadFont* download,
                      DownloadFontPart** part) {
  if (part != nullptr) *part = nullptr;
  if (download == nullptr) return 0;
  // The code must hold this very glyph: the same character may have been sent with another one.
  if (inByteRange(character)) return download->map[character] == glyph ? 1 : 0;
  for (DownloadFontPart* p = download->parts; p != nullptr; p = p->next)
    if (FindIndex32(glyph, p->map, p->glyphCount) >= 0) {
      if (part != nullptr) *part = p;
      return 1;
    }
  if (part != nullptr && download->parts != nullptr &&
      download->parts->glyphCount < kPartGlyphLimit)
    *part = download->parts;
  return 0;
}

namespace {

// Whether the download list already put this host soft font's file into the job.
bool hostFontInJob(PDEV* pdev, const DeviceFont& device) {
  // Compares the device font's id and not the record, since several records can refer to the same
  // font file.
  const FontDownloads* list = listOf(pdev);
  if (list == nullptr) return false;
  for (const DownloadFont* f = list->head; f != nullptr; f = f->next)
    if (f->headerSent != 0 && f->deviceFont != nullptr && f->deviceFont->kind == kDeviceFontHost &&
        f->deviceFont->id == device.id)
      return true;
  return false;
}

}  // namespace

// Defines a font, or one numbered part of it, in the printer; this has to come before its glyphs.
// Device fonts are not built: a host soft font may bring its file along, others need little or
// nothing. The record is marked as sent only on success, so a failed header is tried again with
// the next run.
int EmitFontHeader(PDEV* pdev, FONTOBJ* font, const HGLYPH* glyphs, ULONG count,
                   DownloadFont* download, DownloadFontPart* part, int outline) {
  if (pdev == nullptr || font == nullptr || download == nullptr) return 0;
  const Lang lang = JobLanguage(pdev);
  if (lang == Lang::Pcl5) Pcl5UsePcl(pdev, pdev->pcl5);
  const DeviceFont* device = download->deviceFont;
  // PCL5 headers of built fonts stay in the page stream of a booklet.
  DownloadChannel channel(pdev, true);
  const char* name = part != nullptr ? part->name : download->name;
  const WORD id = part != nullptr ? part->softFontId : download->softFontId;
  int ok = 1;
  switch (lang) {
    case Lang::PostScript: {
      PsEndLine(pdev);
      if (device != nullptr) {
        // A font the printer already has needs no output, and leaving the switch here still counts
        // as success.
        if (device->kind != kDeviceFontHost || device->id == 0) break;
        std::string path(device->text, strnlen(device->text, sizeof device->text));
        if (path.empty()) return 0;
        // The stored path differs from that of the outline file in its last letter: a name ending
        // in .pfm becomes .pfb.
        path.back() = 'b';
        // Text still waiting in the buffer has to reach the job before the font file does.
        SpoolFlush(*pdev);
        ok = SpoolInsertPfbFont(*pdev, path.c_str());
        if (ok == 1) IfiPrivate(device->metrics.get())->sent = 1;
        break;
      }
      // An outline is defined in font design units, with 2048 assumed if the metrics are missing;
      // a bitmap font is defined in device dots.
      const IFIMETRICS* ifi = FONTOBJ_pifi(font);
      const int em = outline != 0 ? (ifi != nullptr ? ifi->fwdUnitsPerEm : 2048)
                                  : static_cast<int>(FontEmHeight(font));
      PsCreateFont(pdev, name, em, familyName(font));
      pdev->fonts.downloadBudget += kBudgetPsHeader;
      break;
    }
    case Lang::Pcl5: {
      if (device != nullptr) {
        // A host soft font kept in the printer is selected by its id alone; one that is not goes
        // into the job once, whatever sizes and font objects print with it.
        if (device->kind != kDeviceFontHost) {
          Pcl5FontId(pdev, id);
        } else if (device->residency != kResidencyResident && !hostFontInJob(pdev, *device)) {
          // The id is set first, so that the font in the file is stored under it.
          Pcl5FontId(pdev, id);
          SpoolFlush(*pdev);
          ok = SpoolInsertFontFile(*pdev, device->text);
        }
        break;
      }
      Pcl5FontId(pdev, id);
      Pcl5FontHeader(pdev, pclDescriptor(pdev, font, glyphs, count, part));
      pdev->fonts.downloadBudget += kBudgetPclDescriptor;
      break;
    }
    case Lang::PclXl: {
      if (device != nullptr) break;
      XlBeginFontHeader(pdev, name);
      if (outline != 0) {
        XlFontHeaderData(pdev, 1);
        // On failure the header is still closed properly below, so the printer can read on, but
        // the font is not marked as sent.
        if (XlBuildGtSegment(pdev, TrueTypeFileOf(font)) <= 0) ok = 0;
      } else {
        XlFontHeaderData(pdev, 0xFE);
        const int quality =
            pdev->settings.pub.dmPrintQuality > 0 ? pdev->settings.pub.dmPrintQuality : 600;
        XlFontSegmentBR(pdev, static_cast<WORD>(quality));
      }
      XlFontSegmentNull(pdev);
      XlEndFontHeader(pdev);
      break;
    }
  }
  if (ok == 1) {
    if (part != nullptr)
      part->headerSent = 1;
    else
      download->headerSent = 1;
  }
  return ok == 1 ? 1 : 0;
}

// Sends the character definitions for a font whose header is out. Returns 0 at the first glyph
// that cannot be sent; the maps are left to the caller, which marks glyphs only after success.
int EmitGlyphs(PDEV* pdev, FONTOBJ* font, const HGLYPH* glyphs, const UINT* codes, ULONG count,
               DownloadFont* download, DownloadFontPart* part, int outline, int glyphIndexText) {
  if (pdev == nullptr || font == nullptr || download == nullptr) return 0;
  // Device fonts bring their own characters, so there is nothing to do, and that is a success.
  if (count == 0 || download->deviceFont != nullptr) return 1;
  const Lang lang = JobLanguage(pdev);
  // Only PCL5 is charged here. PostScript adds the length of each program as it is written, and
  // PCL XL adds nothing.
  if (lang == Lang::Pcl5)
    for (ULONG i = 0; i < count; ++i) addGlyphBudget(pdev, font);
  DownloadChannel channel(pdev, true);
  const char* name = part != nullptr ? part->name : download->name;
  const WORD id = part != nullptr ? part->softFontId : download->softFontId;
  switch (lang) {
    case Lang::Pcl5:
      Pcl5UsePcl(pdev, pdev->pcl5);
      // Character data go to the font whose id was set last.
      Pcl5FontId(pdev, id);
      for (ULONG i = 0; i < count; ++i)
        if (!pclGlyph(pdev, font, glyphs[i], codes[i])) return 0;
      return 1;
    case Lang::PostScript: {
      const IFIMETRICS* ifi = FONTOBJ_pifi(font);
      const FLOATL em = FontEmHeightF(font);
      // Font units per device dot, the fallback scale for outlines: 2048 units at 32 dots to the
      // em give 64.
      const FLOATL scale = ifi != nullptr && em > 0 ? ifi->fwdUnitsPerEm / em : 1;
      for (ULONG i = 0; i < count; ++i) {
        const bool ok = outline != 0 ? psOutlineGlyph(pdev, font, glyphs[i], codes[i], name, scale)
                                     : psBitmapGlyph(pdev, font, glyphs[i], codes[i], name);
        if (!ok) return 0;
      }
      return 1;
    }
    case Lang::PclXl: {
      if (outline == 0) {
        for (ULONG i = 0; i < count; ++i) {
          GLYPHDATA* data = glyphData(font, glyphs[i], FO_GLYPHBITS);
          if (data == nullptr || data->gdf.pgb == nullptr) return 0;
          CharBitmap c;
          if (!charBitmapOf(*data->gdf.pgb, &c)) return 0;
          // 800 by 600 pixels make 60000 bytes and pass; 1000 by 600 make 75000 and are refused
          // below.
          const std::size_t size = c.rowBytes() * static_cast<std::size_t>(c.height);
          // A character's data size is 16-bit: a larger bitmap cannot be sent.
          if (size + 10 > 0xFFFF) return 0;
          XlBeginChar(pdev, name);
          XlCharBitmap(pdev, static_cast<WORD>(codes[i]), static_cast<SHORT>(c.left),
                       static_cast<SHORT>(c.top), static_cast<WORD>(c.width),
                       static_cast<WORD>(c.height));
          XlWriteData(pdev, c.rows, size);
          XlEndChar(pdev);
        }
        return 1;
      }
      TtTables t;
      if (!findTables(TrueTypeFileOf(font), t)) return 0;
      for (ULONG i = 0; i < count; ++i) {
        // A vertical-writing face hands a turned glyph with a flag on its upright glyph's handle.
        const bool turned = (glyphs[i] & fonts::kTurnedGlyph) != 0;
        std::uint32_t index = glyphs[i] & ~fonts::kTurnedGlyph;
        // Text given as characters finds its glyph through the font's cmap. DownloadFontCodes
        // passes 1, and its handles are then used as glyph indexes directly.
        if (glyphIndexText == 0) {
          std::uint32_t g = 0;
          if (TtCmapLookup(t.cmap, codes[i], &g, t.end) == 0) return 1;
          index = g;
        }
        // A glyph the font lacks (or whose data is broken) is sent as glyph 0.
        if (!xlTrueTypeChar(pdev, t, name, static_cast<WORD>(codes[i]), index, turned) &&
            !xlTrueTypeChar(pdev, t, name, static_cast<WORD>(codes[i]), 0, false))
          return 0;
      }
      return 1;
    }
  }
  return 0;
}

namespace {

// The job's record of a host soft font: the one of its own font object's name, or, for a TrueType
// face it replaces, any record of that device font.
DownloadFont* hostFontRecord(PDEV* pdev, FONTOBJ* font, const DeviceFont& device) {
  // Compared by address: the font object is this device font itself, so the record is found by its
  // name.
  if (deviceFontOf(pdev, font) == &device) {
    DownloadFont* d = DownloadFontFind(pdev, font, 1);
    return d != nullptr ? d : DownloadFontNew(pdev, font, 1);
  }
  if (const FontDownloads* list = listOf(pdev))
    for (DownloadFont* f = list->head; f != nullptr; f = f->next)
      if (f->deviceFont == &device) return f;
  // The device font is passed explicitly, because the font object alone would lead to a record for
  // a built font.
  return addRecord(pdev, font, 1, &device);
}

// Whether each glyph of the run starts where the previous one's whole-pixel advance ends.
bool wholePixelPlacement(FONTOBJ* font, const GLYPHPOS* glyphs, ULONG count) {
  // With a true advance of 10.4 the rounded advance is 10; positions 0, 10 and 21 fail at the
  // second gap of 11. A single glyph has no gap and passes.
  for (ULONG i = 0; i + 1 < count; ++i) {
    GLYPHDATA* data = glyphData(font, glyphs[i].hg, FO_GLYPHBITS);
    if (data == nullptr) return false;
    if (glyphs[i + 1].ptl.x - glyphs[i].ptl.x != roundFix(static_cast<FIX>(data->ptqD.x >> 28)) ||
        glyphs[i + 1].ptl.y - glyphs[i].ptl.y != roundFix(static_cast<FIX>(data->ptqD.y >> 28)))
      return false;
  }
  return true;
}

}  // namespace

// Covers the leading glyphs that one font or part can print, and returns their number, or 0 if
// nothing was drawn. The order matters: release, record, header, glyphs, marks, then the text
// itself.
ULONG TextDownloadGlyphs(PDEV* pdev, FONTOBJ* font, CLIPOBJ* clip, const char16_t* chars,
                         const GLYPHPOS* glyphs, ULONG count, BRUSHOBJ* opaque, BRUSHOBJ* fore,
                         TextRun* run) {
  if (pdev == nullptr || font == nullptr || run == nullptr || glyphs == nullptr || count == 0)
    return 0;
  // Has to come before any record is looked up, because a release frees the records.
  if (pdev->settings.priv.NoDownloadReplay == 0 &&
      pdev->fonts.downloadBudget > pdev->settings.priv.DownloadLimit)
    DownloadFontsRelease(pdev);
  const int outline = run->outline;
  const DeviceFont* ownDevice = deviceFontOf(pdev, font);
  if (run->download == 0 || ownDevice != nullptr) {
    // A device-font run prints with the printer's font; a host soft font the printer does not
    // keep is put into the job once, under the record of its own name, whether it prints as
    // itself or in place of a TrueType face.
    const DeviceFont* device = ownDevice;
    if (device == nullptr && run->deviceFont >= 0) device = RunDeviceFont(pdev, *run);
    if (device != nullptr && device->kind == kDeviceFontHost && run->deviceFlag != 0) {
      DownloadFont* d = hostFontRecord(pdev, font, *device);
      if (d == nullptr) return 0;
      // Outline is 1 whatever the run says, in line with the name under which host fonts are
      // recorded.
      if (d->headerSent == 0) EmitFontHeader(pdev, font, nullptr, 0, d, nullptr, 1);
    }
    if (run->deviceFlag == 0) return 0;
    // The printer's own font has no parts, so the run is drawn in one go and counts as a whole.
    return EmitText(pdev, font, nullptr, nullptr, glyphs, chars, count, clip, opaque, fore, run) !=
                   0
               ? count
               : 0;
  }
  // Glyph-index text has no characters: its glyphs go to the numbered parts.
  std::u16string text(count, u'\0');
  if (chars != nullptr) text.assign(chars, count);
  DownloadFont* d = DownloadFontFind(pdev, font, outline);
  if (d == nullptr) d = DownloadFontNew(pdev, font, outline);
  if (d == nullptr) return 0;

  std::vector<HGLYPH> sendGlyphs;
  std::vector<UINT> sendCodes;
  DownloadFontPart* part = nullptr;
  ULONG taken = 0;
  // The first character picks the main font, the katakana font or a numbered part, and the run is
  // followed only while characters stay in that group. Two letters followed by a kanji return 2.
  const char16_t first = text[0];
  if (inByteRange(first)) {
    while (taken < count && inByteRange(text[taken])) {
      const char16_t c = text[taken];
      const bool queued = std::find(sendCodes.begin(), sendCodes.end(), UINT(c)) != sendCodes.end();
      // A code that last carried another glyph is sent again and replaces it. The queue check
      // keeps a repeated letter from being sent twice in one run.
      if (d->map[c] != glyphs[taken].hg && !queued) {
        sendGlyphs.push_back(glyphs[taken].hg);
        sendCodes.push_back(c);
      }
      ++taken;
    }
    // The glyphs go along because the PCL5 descriptor measures its pitch on them.
    if (d->headerSent == 0 &&
        EmitFontHeader(pdev, font, sendGlyphs.data(), static_cast<ULONG>(sendGlyphs.size()), d,
                       nullptr, outline) == 0)
      return 0;
  } else if (isKatakana(first)) {
    // Created with the first katakana run, under number 1, which the numbered parts leave free.
    if (d->katakana == nullptr) {
      auto* k = new (std::nothrow) DownloadFontPart();
      if (k == nullptr) return 0;
      k->number = 1;
      DownloadFontMakeName(k->name, sizeof k->name, pdev, font, 1, outline);
      std::fill(std::begin(k->map), std::end(k->map), kGlyphMapEmpty);
      k->softFontId = SoftFontNextId(pdev);
      d->katakana = k;
    }
    part = d->katakana;
    while (taken < count && isKatakana(text[taken])) {
      const HGLYPH g = glyphs[taken].hg;
      // Glyphs in a part are known by handle, not by character, because their codes are given out
      // in order of arrival.
      if (FindIndex32(g, part->map, part->glyphCount) < 0 &&
          std::find(sendGlyphs.begin(), sendGlyphs.end(), g) == sendGlyphs.end()) {
        if (part->glyphCount + sendGlyphs.size() >= kPartGlyphLimit) break;
        sendGlyphs.push_back(g);
        // The code is 33 plus the position the glyph will have in the part's map. With 4 glyphs
        // present, the first new one gets 33 + 4 + 1 - 1 = 37. The marking loop below must append
        // in this same order.
        sendCodes.push_back(static_cast<UINT>(33 + part->glyphCount + sendGlyphs.size() - 1));
      }
      ++taken;
    }
  } else {
    GlyphIsDownloaded(glyphs[0].hg, first, d, &part);
    // No part has room, or none exists yet.
    if (part == nullptr) part = DownloadFontAddPart(pdev, font, d, outline);
    if (part == nullptr) return 0;
    while (taken < count && !inByteRange(text[taken]) && !isKatakana(text[taken])) {
      const HGLYPH g = glyphs[taken].hg;
      DownloadFontPart* holder = nullptr;
      if (GlyphIsDownloaded(g, text[taken], d, &holder) != 0) {
        // One drawing call uses one part, so a glyph held by another part ends the stretch here.
        if (holder != part) break;
      } else if (std::find(sendGlyphs.begin(), sendGlyphs.end(), g) == sendGlyphs.end()) {
        // Stops when the part is full; the glyphs after this point are left out of the returned
        // count.
        if (part->glyphCount + sendGlyphs.size() > kPartGlyphLimit - 1) break;
        sendGlyphs.push_back(g);
        sendCodes.push_back(static_cast<UINT>(33 + part->glyphCount + sendGlyphs.size() - 1));
      }
      ++taken;
    }
    if (taken == 0) return 0;
  }
  // A part's header waits until there is a glyph to put into the part.
  if (part != nullptr && part->headerSent == 0 && !sendGlyphs.empty() &&
      EmitFontHeader(pdev, font, sendGlyphs.data(), static_cast<ULONG>(sendGlyphs.size()), d, part,
                     outline) == 0)
    return 0;
  const int sent =
      EmitGlyphs(pdev, font, sendGlyphs.data(), sendCodes.data(),
                 static_cast<ULONG>(sendGlyphs.size()), d, part, outline, run->glyphIndex);
  // Only glyphs that went out are marked as sent.
  if (sent != 0) {
    // The main font is marked by character code, a part by appending, which keeps map positions
    // and codes in step.
    for (std::size_t i = 0; i < sendGlyphs.size(); ++i) {
      if (part == nullptr) {
        d->map[sendCodes[i] & 0xFF] = sendGlyphs[i];
      } else if (part->glyphCount < kPartGlyphLimit) {
        part->map[part->glyphCount++] = sendGlyphs[i];
      }
    }
  } else {
    return 0;
  }
  if (taken == 0) return 0;
  // Bitmap characters advance by whole pixels; where the engine's positions keep the fractions
  // the printer's own advance would let the text drift, so the run places each glyph.
  const int individual = run->individual;
  if (outline == 0 && !wholePixelPlacement(font, glyphs, taken)) run->individual = 1;
  const int drawn = EmitText(pdev, font, d, part, glyphs, chars != nullptr ? chars : nullptr, taken,
                             clip, opaque, fore, run);
  // The run belongs to the caller, so the forced placement is undone after drawing.
  run->individual = individual;
  return drawn != 0 ? taken : 0;
}

// Sends ahead, without drawing, the glyphs for codes 32 to 255 of the main font. The table must
// have 256 entries indexed by code, with kGlyphMapEmpty where no glyph is wanted; codes that
// already hold the right glyph are skipped. Returns 1 also when nothing was left to send.
int DownloadFontCodes(PDEV* pdev, FONTOBJ* font, const DWORD* handles, int outline) {
  if (pdev == nullptr || font == nullptr || handles == nullptr) return 0;
  DownloadFont* d = DownloadFontFind(pdev, font, outline);
  if (d == nullptr) d = DownloadFontNew(pdev, font, outline);
  if (d == nullptr) return 0;
  std::vector<HGLYPH> glyphs;
  std::vector<UINT> codes;
  for (UINT code = 32; code < 256; ++code)
    if (handles[code] != kGlyphMapEmpty && d->map[code] != handles[code]) {
      glyphs.push_back(handles[code]);
      codes.push_back(code);
    }
  if (d->headerSent == 0 &&
      EmitFontHeader(pdev, font, glyphs.data(), static_cast<ULONG>(glyphs.size()), d, nullptr,
                     outline) == 0)
    return 0;
  if (EmitGlyphs(pdev, font, glyphs.data(), codes.data(), static_cast<ULONG>(glyphs.size()), d,
                 nullptr, outline, 1) == 0)
    return 0;
  // Reached only when all glyphs went out, so the map does not claim one the printer lacks.
  for (std::size_t i = 0; i < glyphs.size(); ++i) d->map[codes[i]] = glyphs[i];
  return 1;
}

// Empties the printer of downloaded fonts once the budget is spent. Pointers to records may be
// invalid afterwards, since dropping the last reference frees the list.
void DownloadFontsRelease(PDEV* pdev) {
  if (pdev == nullptr) return;
  const Lang lang = JobLanguage(pdev);
  std::shared_ptr<DownloadList>& slot = listSlot(pdev);
  bool deleted = false;
  if (slot) {
    // With another context still holding the list, its fonts remain in use: this context only lets
    // go of its reference and deletes nothing in the printer.
    if (slot.use_count() == 1) {
      if (lang == Lang::Pcl5) Pcl5UsePcl(pdev, pdev->pcl5);
      removeFonts(pdev, static_cast<FontDownloads*>(slot.get()), lang);
      deleted = true;
    }
    slot.reset();
  }
  if (TextJobState* state = TextJobStateOf(pdev)) {
    // The same rule of a sole holder applies to the CJK instances kept with the text state.
    if (pdev->textJob.use_count() == 1 && !state->cjkInstances.empty()) {
      if (lang == Lang::PostScript) PsUndefineFont(pdev, state->cjkInstances.front());
      state->cjkInstances.clear();
      state->cjkFaces.clear();
    }
  }
  // A list another context still holds was not deleted: its bookkeeping stays as it is.
  if (!deleted) return;
  if (lang == Lang::PostScript) PsReclaimMemory(pdev);
  // Ids may start over because the fonts that carried them have just been deleted.
  pdev->fonts.softFontCounter = 0;
  pdev->fonts.downloadBudget = kBudgetAfterRelease;
  FontCacheClear(pdev);
}

// Lets go of the list without a word to the printer, unlike DownloadFontsRelease.
void DownloadFontsFree(PDEV* pdev) {
  if (pdev == nullptr) return;
  listSlot(pdev).reset();
}

// Page restores and the job's end drop a list through this: a PCL XL printer is told to remove
// its fonts.
void FontDownloads::removeFromPrinter(PDEV* pdev) {
  // For PostScript and PCL5 this writes nothing.
  if (JobLanguage(pdev) == Lang::PclXl) removeFonts(pdev, this, Lang::PclXl);
}

// Returns the offset just behind the slash and name, or -1. In the text "ab /Encoding x" the slash
// is at 3, so the result is 3 + 1 + 8 = 12. The loop bound keeps the comparison inside the buffer.
int FindPsName(const BYTE* buffer, std::size_t length, const char* name) {
  if (buffer == nullptr || name == nullptr) return -1;
  const std::size_t n = std::strlen(name);
  for (std::size_t i = 0; i + n + 1 <= length; ++i)
    if (buffer[i] == '/' && std::memcmp(buffer + i + 1, name, n) == 0)
      return static_cast<int>(i + 1 + n);
  return -1;
}

// Returns 1 if the font uses StandardEncoding, 2 if it has another encoding and 3, with the last
// error set, if it has none.
int PsHasStandardEncoding(const BYTE* buffer, std::size_t length) {
  int at = FindPsName(buffer, length, "Encoding");
  if (at < 0) {
    SetLastError(ERROR_INVALID_DATA);
    return 3;
  }
  std::size_t i = static_cast<std::size_t>(at);
  while (i < length &&
         (buffer[i] == ' ' || buffer[i] == '\t' || buffer[i] == '\r' || buffer[i] == '\n'))
    ++i;
  static const char kStandard[] = "StandardEncoding";
  const std::size_t n = sizeof kStandard - 1;
  // The length is checked first, so a text that ends right after the key gives 2 and is not read
  // past its end.
  return i + n <= length && std::memcmp(buffer + i, kStandard, n) == 0 ? 1 : 2;
}

// Walks the segments of a PFB file, each with a marker byte 128, a type and, except for the end
// mark, a 4-byte little-endian length. Text is copied and binary data become hex. Input that stops
// before the end mark fails, empty input included, and out may then hold the segments already
// converted.
int PfbToPsText(const BYTE* data, std::size_t length, std::string& out) {
  std::size_t at = 0;
  while (true) {
    if (at + 2 > length || data[at] != 128) {
      SetLastError(ERROR_INVALID_DATA);
      return 0;
    }
    const BYTE type = data[at + 1];
    // The end mark has no length field, so it has to be recognised before six bytes are demanded.
    if (type == 3) return 1;
    if ((type != 1 && type != 2) || at + 6 > length) {
      SetLastError(ERROR_INVALID_DATA);
      return 0;
    }
    const std::size_t size = base::loadLe32(data + at + 2);
    at += 6;
    // The segment's length must lie within the bytes left.
    if (size > length - at) {
      SetLastError(ERROR_INVALID_DATA);
      return 0;
    }
    const BYTE* seg = data + at;
    if (type == 1) {
      for (std::size_t i = 0; i < size; ++i) {
        out.push_back(static_cast<char>(seg[i]));
        // Adds a line feed behind each carriage return of the text segment.
        if (seg[i] == '\r') out.push_back('\n');
      }
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      for (std::size_t i = 0; i < size; ++i) {
        out.push_back(kHex[seg[i] >> 4]);
        out.push_back(kHex[seg[i] & 15]);
        // 32 bytes make a line of 64 digits, and the last line is closed too: 40 bytes give lines
        // of 64 and 16 digits.
        if ((i + 1) % 32 == 0 || i + 1 == size) out += "\r\n";
      }
    }
    at += size;
  }
}

// Converts everything before touching the channel, so broken data write nothing. A channel of 0 or
// less means the current one; after a switch the former channel is selected again whether or not
// the write succeeded.
int PfbToPsText(PDEV* pdev, const BYTE* data, std::size_t length, int channel) {
  std::string text;
  if (PfbToPsText(data, length, text) == 0) return 0;
  const DWORD saved = pdev->output.channel;
  if (channel > 0 && static_cast<DWORD>(channel) != saved)
    SpoolSelectChannel(*pdev, static_cast<DWORD>(channel));
  const int ok = PsWriteText(pdev, text) > 0 || text.empty() ? 1 : 0;
  if (channel > 0 && static_cast<DWORD>(channel) != saved) SpoolSelectChannel(*pdev, saved);
  return ok;
}

// Reads a PFB file whole, converts it and writes it into the job. Returns 0 before any font data
// are written if the file cannot be opened, is malformed or names no encoding.
int SpoolInsertPfbFont(PDEV& pdev, const char* path) {
  if (path == nullptr || !SpoolFlush(pdev)) return 0;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  std::vector<BYTE> data;
  BYTE buffer[65536];
  DWORD got = 0;
  // A read error ends the loop like the end of the file; data cut short that way lack the end mark
  // and fail in the conversion.
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
    data.insert(data.end(), buffer, buffer + got);
  CloseHandle(file);
  std::string text;
  if (PfbToPsText(data.data(), data.size(), text) == 0) return 0;
  // Either kind of encoding is accepted; only a font without one is turned away.
  if (PsHasStandardEncoding(reinterpret_cast<const BYTE*>(text.data()), text.size()) == 3) return 0;
  if (PsWriteText(&pdev, text) <= 0) return 0;
  return SpoolFlush(pdev) != 0 ? 1 : 0;
}

}  // namespace pallux::render
