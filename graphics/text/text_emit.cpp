// One run of glyphs in the job's language: the font selected, the text colour, a clip when the
// run crosses it, then the glyphs positioned and drawn; rotation, stretch, bold and outline are
// simulated where the printer's own text cannot do them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "graphics/core/job_output.h"
#include "graphics/core/pdev.h"
#include "graphics/draw/draw.h"
#include "graphics/draw/draw_internal.h"
#include "graphics/font/font_geometry.h"
#include "graphics/font/font_metrics.h"
#include "graphics/pcl5/hpgl2.h"
#include "graphics/pcl5/pcl5.h"
#include "graphics/pclxl/pclxl.h"
#include "graphics/postscript/ps_writer.h"
#include "graphics/text/download.h"
#include "graphics/text/text.h"
#include "platform/base/codepage.h"

namespace pallux::render {
namespace {

constexpr DWORD kRopText = 0xFC0000;  // ROP 252

struct PointF {
  FLOATL x = 0, y = 0;
};

// Where the run is drawn from, and how.
struct RunGeometry {
  // Set by EmitText only when the run is flagged for a device font, the font is in the device list
  // and nothing is downloaded, so a set flag means `device` is not null.
  bool deviceRun = false;      // printed with a device font
  bool eastAsian = false;      // an East Asian device font
  // Needs both a rotated transform and glyphs that scale, as a device font or downloaded outlines;
  // other glyphs are sent as they are.
  bool driverRotated = false;  // the driver draws the run in a rotated frame
  FLOATL c = 1, s = 0;         // the frame's cosine and sine
  // Meaningful only while `scaled` is set. EmitText clears that flag for a zero or non-finite
  // ratio but leaves the ratio itself here.
  FLOATL h = 1;                // horizontal scale of stretched text
  bool scaled = false;
  const DeviceFont* device = nullptr;
};

// Applies only the linear part of the transform, so the result is an offset from a glyph origin
// and not a place on the page.
POINTL mapNotional(const XFORML& m, LONG x, LONG y) {
  return POINTL{static_cast<LONG>(std::lround(double(m.eM11) * x + double(m.eM21) * y)),
                static_cast<LONG>(std::lround(double(m.eM12) * x + double(m.eM22) * y))};
}

// The glyph's position in the run. The engine places every glyph at its origin on the baseline
// and downloaded outlines are drawn from that origin too, so a run rotated by the driver starts
// at the origin itself: moving it by the ascender across the turned baseline put turned text an
// ascender away from where the engine draws it.
PointF moved(const RunGeometry& g, const POINTL& origin) {
  (void)g;
  return PointF{FLOATL(origin.x), FLOATL(origin.y)};
}

// The right and bottom edges lie outside, as usual for a RECTL.
bool inside(const RECTL& r, LONG x, LONG y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The ratio of the x scale to the y scale. With eM11 0.5 and eM22 0.25 upright text is stretched
// by 2; at 180 degrees both are negative and the ratio stays 2. Quarter turns keep their scales in
// eM12 and eM21, so those are used there. A zero divisor or any other angle gives 1, which means
// no stretch.
FLOATL horizontalScale(const XFORML& m, LONG rotation) {
  switch (rotation) {
    case 0:
    case 180:
      return m.eM22 != 0 ? m.eM11 / m.eM22 : 1;
    case 90:
      return m.eM21 != 0 ? m.eM12 / -m.eM21 : 1;
    case 270:
      return m.eM21 != 0 ? -m.eM12 / m.eM21 : 1;
    default:
      return 1;
  }
}

// A single-byte handle's stored width, or the double-byte advance, in device pixels.
LONG deviceAdvance(const DeviceFont& font, HGLYPH glyph, const RunGeometry& g, LONG emPixels) {
  const IFIMETRICS* m = font.metrics.get();
  LONG w = 0;
  // The private width table is indexed by single-byte handles only. A larger handle has no entry,
  // so it takes the maximum advance of a fixed-pitch double-byte font, or else the average width.
  if (glyph < 256)
    w = IfiPrivate(m)->widths[glyph];
  else
    w = (m->flInfo & FM_INFO_DBCS_FIXED_PITCH) != 0 ? m->fwdMaxCharInc : m->fwdAveCharWidth;
  (void)g;
  // Scales from font units: a width of 600 in an em of 1000 units at 100 pixels gives 60. Without
  // a positive em the stored width is returned unscaled.
  return m->fwdUnitsPerEm > 0
             ? static_cast<LONG>(std::lround(double(w) * emPixels / m->fwdUnitsPerEm))
             : w;
}

// The bytes of each glyph: East Asian device text by whole characters of the converted string.
std::vector<std::string> glyphBytes(const FontDesc& desc, const GLYPHPOS* glyphs,
                                    const char16_t* chars, ULONG count, const TextRun& run,
                                    bool eastAsian) {
  std::vector<std::string> out(count);
  if (eastAsian) {
    const char* at = run.bytes;
    const char* end = run.bytes != nullptr ? run.bytes + run.byteCount : nullptr;
    for (ULONG i = 0; i < count; ++i) {
      if (at != nullptr && at < end) {
        const char* next = CharNextExA(static_cast<WORD>(run.codePage), at, 0);
        // CharNextExA may stay put on a terminating zero or step past the end after a lead byte in
        // last place. Taking a single byte in both cases keeps the loop moving and inside the
        // converted string.
        if (next > end || next == at) next = at + 1;
        out[i].assign(at, next);
        at = next;
      } else if (chars != nullptr) {
        // Once the converted bytes are used up, each remaining character is converted alone. If
        // that fails the entry stays empty, so the result still has one string per glyph.
        char buffer[8] = {};
        const int n = WideCharToMultiByte(run.codePage, 0, &chars[i], 1, buffer, sizeof buffer,
                                          nullptr, nullptr);
        if (n > 0) out[i].assign(buffer, static_cast<std::size_t>(n));
      }
    }
    return out;
  }
  // Outside East Asian text a glyph is exactly one byte, whose value GlyphToCharCode picks from
  // the font in `desc`; a missing character array passes character 0.
  for (ULONG i = 0; i < count; ++i)
    out[i].assign(1, static_cast<char>(GlyphToCharCode(
                         glyphs[i].hg, chars != nullptr ? chars[i] : 0, desc, i, run)));
  return out;
}

void pclPlain(PDEV* pdev, const GLYPHPOS* glyphs, ULONG count, const TextRun& run,
              const RunGeometry& g, const std::vector<std::string>& bytes, LONG emPixels) {
  // At most one of these two is set. A print direction serves the quarter turns only; a run at any
  // other angle gets a full cursor position for each glyph instead. EmitText draws other turned
  // runs as labels, so a turned run that arrives here is East Asian.
  const bool ninety = g.driverRotated && run.rotation != kRotationNone;
  const bool otherAngle = g.driverRotated && run.rotation == kRotationNone;
  const POINTL start = glyphs[0].ptl;
  // A first glyph off the page cannot set the cursor. The run then stays pending, and the first
  // later glyph with non-negative coordinates sets the cursor and print direction in its place.
  bool pending = start.x < 0 || start.y < 0;
  if (!pending) {
    Pcl5Cursor(pdev, start.x, start.y);
    if (ninety) Pcl5PrintDirection(pdev, run.rotation);
    Pcl5Text(pdev, bytes[0]);
  }
  // A family name that begins with @ is the Windows convention for the vertical variant of an East
  // Asian face. The offset is tested first because a font without a family name has no text to
  // look at.
  const bool vertical = g.device != nullptr && [&] {
    const IFIMETRICS* m = g.device->metrics.get();
    return m->dpwszFamilyName > 0 && IfiText(m, m->dpwszFamilyName)[0] == u'@';
  }();
  for (ULONG i = 1; i < count; ++i) {
    POINTL p = glyphs[i].ptl;
    if (!run.individual && g.driverRotated && g.device != nullptr) {
      const LONG w = deviceAdvance(*g.device, glyphs[i].hg, g, emPixels);
      p.x += static_cast<LONG>(w * g.s);
      p.y += static_cast<LONG>(w * g.c);
    }
    if (p.x < 0 || p.y < 0) continue;  // off the page: neither positioned nor printed
    // After the start, an upright run with default placement needs no cursor moves: each glyph
    // follows the printer's own advance. Moves are sent only when the engine placed the glyphs
    // individually or the driver turns the run.
    if (pending) {
      Pcl5Cursor(pdev, p.x, p.y);
      if (ninety) Pcl5PrintDirection(pdev, run.rotation);
      pending = false;
    } else if (run.individual || g.driverRotated) {
      if (g.eastAsian && ninety) {
        // Cursor moves are measured in the current print direction, so the direction returns to 0
        // for a move in page coordinates and is set again before the glyph prints. Only one axis
        // is sent: Y for a vertical face, X for the others.
        Pcl5PrintDirection(pdev, 0);
        if (vertical)
          Pcl5CursorY(pdev, p.y);
        else
          Pcl5CursorX(pdev, p.x);
        Pcl5PrintDirection(pdev, run.rotation);
      } else if (otherAngle) {
        Pcl5Cursor(pdev, p.x, p.y);
      } else if (g.driverRotated) {
        Pcl5PrintDirection(pdev, 0);
        Pcl5CursorX(pdev, p.x);
        Pcl5PrintDirection(pdev, run.rotation);
      } else if (g.eastAsian) {
        Pcl5CursorX(pdev, p.x);
      } else {
        Pcl5Cursor(pdev, p.x, p.y);
      }
    }
    Pcl5Text(pdev, bytes[i]);
  }
  // Leaves the print direction at 0, so text that follows does not inherit the turn.
  if (ninety) Pcl5PrintDirection(pdev, 0);
}

void hpglLabels(PDEV* pdev, FONTOBJ* font, const GLYPHPOS* glyphs, ULONG count, const TextRun& run,
                const RunGeometry& g, const std::vector<std::string>& bytes) {
  HpglLabelSetup(pdev, pdev->pageMark54 != 0 ? 1 : 2);
  const POINTL first = glyphs[0].ptl;
  const bool movedRun = g.driverRotated && !g.deviceRun;
  // Three ways to start. An upright run resets the label direction to its default, a turned device
  // font gets the direction from the frame's cosine and sine, and a turned download is only
  // positioned, with no direction command here.
  if (!g.driverRotated) {
    HpglMoveTo(pdev, first.x, first.y);
    HpglEnd(pdev);
    HpglDirectionDefault(pdev);
    HpglEnd(pdev);
  } else if (g.deviceRun) {
    HpglMoveTo(pdev, first.x, first.y);
    HpglEnd(pdev);
    HpglDirection(pdev, g.c, -g.s);
    HpglEnd(pdev);
  } else {
    const PointF m = moved(g, first);
    HpglMoveTo(pdev, m.x, m.y);
    HpglEnd(pdev);
  }
  if (run.stretched) {
    const IFIMETRICS* ifi = FONTOBJ_pifi(font);
    // When a TrueType face is replaced, the size must come from the metrics of the font that
    // really prints, while the em units still come from the engine's font because the transform
    // belongs to it.
    const IFIMETRICS* metrics =
        g.deviceRun && g.device != nullptr && (font->flFontType & FO_TYPE_TRUETYPE) != 0
            ? g.device->metrics.get()
            : ifi;
    FLOATL w = 0, h = 0;
    if (ifi != nullptr &&
        FontGetCharSize(pdev, &run.xform, metrics, ifi->fwdUnitsPerEm, &w, &h) != 0) {
      HpglCharacterSize(pdev, w, h);
      HpglEnd(pdev);
    }
  }
  // Individually placed glyphs each get an absolute position and a label of one glyph. Otherwise
  // the whole run is a single label and the printer's own advances space it.
  if (run.individual) {
    for (ULONG i = 0; i < count; ++i) {
      if (movedRun) {
        const PointF m = moved(g, glyphs[i].ptl);
        HpglPlotAbsolute(pdev, m.x, m.y);
      } else {
        HpglPlotAbsolute(pdev, glyphs[i].ptl.x, glyphs[i].ptl.y);
      }
      HpglLabel(pdev, std::span(&bytes[i], 1));
    }
    return;
  }
  HpglLabel(pdev, bytes);
}

// The sum of the glyphs' advances as the engine lays them out, in whole pixels, along the run's
// baseline: in a run the driver turns, the advances run along the turned baseline (their x parts
// alone would add up to nothing for upright text turned a quarter).
LONG fitWidth(FONTOBJ* font, const GLYPHPOS* glyphs, ULONG count, const RunGeometry& g) {
  // Projects a step on the baseline. With c = 0 and s = 1 a step of (0, 60) counts 60, while an
  // upright run counts its x part alone.
  const auto along = [&](double x, double y) { return g.driverRotated ? g.c * x + g.s * y : x; };
  double sum = 0;
  for (ULONG i = 0; i < count; ++i) {
    HGLYPH hg = glyphs[i].hg;
    GLYPHDATA* data = nullptr;
    if (FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&data)) == 1 &&
        data != nullptr) {
      // The advance is 32.32 fixed point, hence the division by 2 to the 32nd. Fractions are
      // summed and only the total is rounded: three advances of 60.2 give 181, where rounding each
      // would give 180.
      sum += along(double(data->ptqD.x) / 4294967296.0, double(data->ptqD.y) / 4294967296.0);
    } else if (i + 1 < count) {
      // Without glyph data the distance to the next origin stands in for the advance. The last
      // glyph has no next origin and then adds nothing.
      sum += along(glyphs[i + 1].ptl.x - glyphs[i].ptl.x, glyphs[i + 1].ptl.y - glyphs[i].ptl.y);
    }
  }
  return static_cast<LONG>(std::lround(sum));
}

void postScript(PDEV* pdev, FONTOBJ* font, const FontDesc& desc, const GLYPHPOS* glyphs,
                ULONG count, const TextRun& run, const RunGeometry& g,
                const std::vector<std::string>& bytes, bool& saveLevel) {
  PointF start = moved(g, glyphs[0].ptl);
  if (g.driverRotated) {
    // A clip pushed by EmitText has already saved the graphics state, and its single restore at
    // the end undoes the rotation too. A second save here would be left without its restore.
    if (!saveLevel) PsGsave(pdev, PsPlace::Inline);
    saveLevel = true;
    PsRotateAbout(pdev, static_cast<LONG>(std::lround(start.x)),
                  static_cast<LONG>(std::lround(start.y)), g.s, g.c);
    // The rotated frame has its origin at the run's start, so the text begins at 0, 0 in it.
    start = PointF{0, 0};
  }
  PsMoveTo(pdev, static_cast<LONG>(std::lround(start.x)), static_cast<LONG>(std::lround(start.y)));
  if (pdev->pageMark54 != 0) PsSetLineWidth(pdev, 1);
  FLOATL h = g.scaled ? g.h : 1;
  // This save is separate from `saveLevel` and is closed at the end of this function, inside the
  // outer one, so the two must nest in this order.
  if (g.scaled) PsGsaveScale(pdev, h, 1);
  PsTextString(pdev, bytes, g.eastAsian);
  const bool bold = (font->flFontType & FO_SIM_BOLD) != 0;
  // The bold columns: device font, downloaded outlines, downloaded bitmaps.
  const PsBold column = !bold                      ? PsBold::None
                        : desc.download == nullptr ? PsBold::Device
                        : run.outline              ? PsBold::Outline
                                                   : PsBold::Bitmap;
  // The order of the cases matters: outlines win over everything else, and a single glyph needs no
  // advances however it was placed.
  if (pdev->pageMark54 != 0) {
    PsShowOutlines(pdev);
  } else if (count == 1) {
    PsShowGlyph(pdev, column);
  } else if (run.individual) {
    std::vector<int> advances;
    advances.reserve(2 * count);
    for (ULONG i = 0; i + 1 < count; ++i) {
      const double dx = glyphs[i + 1].ptl.x - glyphs[i].ptl.x;
      const double dy = glyphs[i + 1].ptl.y - glyphs[i].ptl.y;
      if (g.driverRotated) {
        // Along the turned baseline one number per step is enough; an upright run sends pairs of
        // dx and dy. The stretched frame multiplies x by h, so steps are divided by it first: 120
        // pixels at h = 1.5 are sent as 80. There is one step fewer than there are glyphs.
        double along = g.c * dx + g.s * dy;
        if (g.scaled) along /= h;
        advances.push_back(static_cast<int>(std::lround(along)));
      } else {
        advances.push_back(static_cast<int>(g.scaled ? std::lround(dx / h) : std::lround(dx)));
        advances.push_back(static_cast<int>(std::lround(dy)));
      }
    }
    PsShowWithAdvances(pdev, advances, g.driverRotated, column);
  } else {
    // The replacing device font has widths of its own, so the run is fitted to the width the
    // engine laid out. Other fonts, and bold downloads, are shown with the advances they have.
    const bool replaced = g.deviceRun && (font->flFontType & FO_TYPE_TRUETYPE) != 0;
    if (replaced && (column == PsBold::None || column == PsBold::Device)) {
      const int width = static_cast<int>(fitWidth(font, glyphs, count, g));
      PsShowFitted(pdev, width, g.scaled ? &h : nullptr, column == PsBold::Device);
    } else {
      PsShowRun(pdev, column);
    }
  }
  if (g.scaled) PsGrestore(pdev, PsPlace::Inline);
}

// The character code of each glyph in PCL XL text into `codes`: a glyph's first byte.
void xlCodes(const FontDesc& desc, const GLYPHPOS* glyphs, const char16_t* chars, ULONG count,
             const TextRun& run, bool eastAsian, std::vector<BYTE>& codes) {
  codes.resize(count);
  if (eastAsian) {
    const std::vector<std::string> bytes = glyphBytes(desc, glyphs, chars, count, run, true);
    for (ULONG i = 0; i < count; ++i)
      codes[i] = bytes[i].empty() ? 0 : static_cast<BYTE>(bytes[i][0]);
    return;
  }
  // A device font's run already holds its converted bytes: those are the codes.
  ULONG from = 0;
  if (desc.part == nullptr && desc.download == nullptr && run.bytes != nullptr) {
    // Copies no more than there are glyphs or converted bytes, and nothing for a negative count.
    // With 5 glyphs and 3 bytes, the last 2 glyphs get their codes from GlyphToCharCode below.
    from = std::min<ULONG>(count, static_cast<ULONG>(std::max(run.byteCount, 0)));
    std::memcpy(codes.data(), run.bytes, from);
  }
  for (ULONG i = from; i < count; ++i)
    codes[i] = GlyphToCharCode(glyphs[i].hg, chars != nullptr ? chars[i] : 0, desc, i, run);
}

void pclXl(PDEV* pdev, const GLYPHPOS* glyphs, ULONG count, const TextRun& run,
           const RunGeometry& g, const BYTE* chars) {
  if (g.driverRotated) {
    const FLOATL angle = AngleFromCosSin(g.s, g.c);
    XlSetCharAngle(pdev, angle);
    pdev->xl.charAngle = angle;
  } else if (pdev->xl.charAngle != 0) {
    XlSetCharAngle(pdev, 0);
  }
  if (g.scaled) XlSetCharScale(pdev, g.h, 1);
  const PointF start = moved(g, glyphs[0].ptl);
  XlSetCursor(pdev, static_cast<SHORT>(std::lround(start.x)),
              static_cast<SHORT>(std::lround(start.y)));
  // Each glyph's step to the next; the last one's is 0. Nothing below calls back into the text
  // code, so the context's buffers are free.
  TextScratch& scratch = pdev->textScratch;
  scratch.xs.resize(count);
  scratch.ys.resize(count);
  SHORT* xs = scratch.xs.data();
  SHORT* ys = scratch.ys.data();
  // Collects the bits of all vertical steps, so it stays 0 only when every step is 0; the y array
  // is then left out of the text command.
  SHORT anyY = 0;
  for (ULONG i = 0; i + 1 < count; ++i) {
    xs[i] = static_cast<SHORT>(glyphs[i + 1].ptl.x - glyphs[i].ptl.x);
    ys[i] = static_cast<SHORT>(glyphs[i + 1].ptl.y - glyphs[i].ptl.y);
    anyY |= ys[i];
  }
  // A fixed advance overrides the measured steps. EmitText guarantees at least one glyph, so count
  // - 1 cannot wrap, and a single glyph fills nothing.
  if (run.charInc != 0) std::fill(xs, xs + count - 1, static_cast<SHORT>(run.charInc));
  // The scratch buffers keep values from earlier runs and the loop stops one short, so the last
  // entries have to be cleared explicitly.
  xs[count - 1] = 0;
  ys[count - 1] = 0;
  XlText(pdev, chars, xs, anyY != 0 ? ys : nullptr, static_cast<int>(count));
  if (g.scaled) XlSetCharScale(pdev, 1, 1);
  if (g.driverRotated) XlSetCharAngle(pdev, 0);
}

}  // namespace

// The clip and the label mode are settled before the font is selected, because the selection
// depends on whether HP-GL/2 labels will be used. Colour, clip and glyphs follow, and whatever was
// pushed is undone last. Missing arguments, an empty run or an unusable transform return 0 before
// anything is sent.
int EmitText(PDEV* pdev, FONTOBJ* font, DownloadFont* download, DownloadFontPart* part,
             const GLYPHPOS* glyphs, const char16_t* chars, ULONG count, CLIPOBJ* clip,
             BRUSHOBJ* opaque, BRUSHOBJ* fore, TextRun* run) {
  (void)opaque;
  if (pdev == nullptr || font == nullptr || glyphs == nullptr || count == 0 || run == nullptr)
    return 0;
  const IFIMETRICS* ifi = FONTOBJ_pifi(font);
  if (ifi == nullptr) return 0;
  // The transform is fetched once and kept in the run, so later pieces of the same text call find
  // it filled in.
  if (run->xformObject == nullptr) {
    run->xformObject = FONTOBJ_pxoGetXform(font);
    if (run->xformObject == nullptr) return 0;
    run->complexity = XFORMOBJ_iGetXform(run->xformObject, &run->xform);
    if (run->complexity == kXformError) return 0;
  }
  const Lang lang = JobLanguage(pdev);
  RunGeometry g;
  g.device = download == nullptr ? RunDeviceFont(pdev, *run) : nullptr;
  g.deviceRun = run->deviceFlag != 0 && g.device != nullptr;
  g.eastAsian = g.deviceRun && IsEastAsianCharSet(g.device->metrics->jWinCharSet);
  const bool scalableGlyphs = run->scalable != 0 || (download != nullptr && run->outline != 0);
  g.driverRotated = run->rotated != 0 && scalableGlyphs;
  const FLOATL emF = FontEmHeightF(&run->xform, ifi);
  if (emF <= 0) return 0;
  // Scales the matrix entries to a unit vector. An em of 2048 units at 100 pixels makes k 20.48,
  // and an eM22 of 100/2048 then gives a cosine of 1. The test above keeps the divisor positive.
  const FLOATL k = ifi->fwdUnitsPerEm / emF;
  g.c = run->xform.eM22 * k;
  g.s = -run->xform.eM21 * k;
  const POINTL up = mapNotional(run->xform, 0, ifi->fwdWinAscender);
  g.scaled = run->stretched != 0 && scalableGlyphs;
  g.h = g.scaled ? horizontalScale(run->xform, run->rotation) : 1;
  // A zero ratio would flatten the text, and the PostScript path divides by it.
  if (g.scaled && (g.h == 0 || !std::isfinite(g.h))) g.scaled = false;
  const LONG emPixels = std::max<LONG>(FontEmHeight(&run->xform, ifi), 1);

  if (lang == Lang::PclXl) draw::XlSelectRop(pdev, kRopText);

  // The clip: left out when the first glyph of an upright run lies well inside it.
  RECTL bounds{0, 0, 0, 0};
  // Only a rectangular clip is handled here, and none is pushed while a clip path is under way.
  bool mustClip = clip != nullptr && clip->iDComplexity == DC_RECT && pdev->clipPathDepth == 0;
  if (mustClip) {
    bounds = clip->rclBounds;
    if (!g.driverRotated) {
      const POINTL p = glyphs[0].ptl;
      const POINTL top{p.x + up.x - 1, p.y + up.y - 1};
      if (inside(bounds, p.x, p.y) && inside(bounds, top.x, top.y)) mustClip = false;
    }
  }
  if (g.eastAsian) mustClip = false;
  // Plain PCL output has no clip, stretch or free rotation and cannot place its cursor left of the
  // page, so such runs go as HP-GL/2 labels. East Asian device text stays in plain PCL regardless.
  const bool labels = lang == Lang::Pcl5 && !g.eastAsian &&
                      (g.driverRotated || mustClip || glyphs[0].ptl.x < 0 ||
                       pdev->pageMark54 != 0 || run->stretched != 0);

  const FontDesc desc{font, download, part};
  if (EmitFontSelect(pdev, desc, glyphs, count, *run, labels ? 1 : 0) == 0) return 0;
  switch (lang) {
    case Lang::PostScript:
      EmitBrushPattern(pdev, fore, 1, kModePostScript, 0);
      break;
    case Lang::PclXl:
      EmitBrushPattern(pdev, fore, 1, kModePclXl, 0);
      break;
    case Lang::Pcl5:
      if (labels) {
        EmitBrushPattern(pdev, fore, 1, kModeHpgl2, 0);
        Pcl5UseHpgl2AtCursor(pdev, pdev->pcl5);
      } else {
        Pcl5UsePcl(pdev, pdev->pcl5);
        // A record of 0 goes with transparency switched on, so the command is sent only when the
        // record says otherwise.
        if (pdev->pcl5.drawn.sourceTransparency != 0) {
          Pcl5SourceTransparency(pdev, true);
          pdev->pcl5.drawn.sourceTransparency = 0;
        }
        EmitBrushPattern(pdev, fore, 1, pdev->settings.priv.PdlWord, 0);
      }
      break;
  }

  // Set when there is a state to undo after the glyphs: a pushed clip in any language, or the
  // PostScript rotation, which postScript() reports through its reference parameter.
  bool saveLevel = false;
  if (mustClip && (pdev->pageFlags & kPageBannerSheet) == 0) {
    EmitClipPush(pdev, bounds);
    saveLevel = true;
  }

  switch (lang) {
    case Lang::Pcl5: {
      const auto bytes = glyphBytes(desc, glyphs, chars, count, *run, g.eastAsian);
      if (labels)
        hpglLabels(pdev, font, glyphs, count, *run, g, bytes);
      else
        pclPlain(pdev, glyphs, count, *run, g, bytes, emPixels);
      break;
    }
    case Lang::PostScript: {
      const auto bytes = glyphBytes(desc, glyphs, chars, count, *run, g.eastAsian);
      postScript(pdev, font, desc, glyphs, count, *run, g, bytes, saveLevel);
      break;
    }
    case Lang::PclXl: {
      std::vector<BYTE>& codes = pdev->textScratch.codes;
      xlCodes(desc, glyphs, chars, count, *run, g.eastAsian, codes);
      pclXl(pdev, glyphs, count, *run, g, codes.data());
      break;
    }
  }

  if (saveLevel) {
    switch (lang) {
      case Lang::PostScript:
        PsGrestore(pdev, PsPlace::OwnLine);
        break;
      case Lang::PclXl:
        XlPopGs(pdev);
        break;
      case Lang::Pcl5:
        HpglInputWindowReset(pdev);
        HpglEnd(pdev);
        break;
    }
    // The restore brings back the colours in force before the push, so the recorded ones no longer
    // match the printer. Forgetting them makes the next drawing send its colour again, and the
    // raster operation is marked for resending as well.
    DrawnState& drawn = pdev->Drawn();
    drawn.clipPushed = 0;
    drawn.ForgetColors();
    pdev->xl.ropResend = 1;
  } else if (lang == Lang::PostScript) {
    PsEndLine(pdev);
  }
  // The label size outlives the run, so it returns to the default here, whether or not a clip was
  // pushed; otherwise later labels would print stretched.
  if (lang == Lang::Pcl5 && labels && run->stretched != 0) {
    HpglCharacterSizeDefault(pdev);
    HpglEnd(pdev);
  }
  return 1;
}

}  // namespace pallux::render
