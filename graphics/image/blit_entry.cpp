// The blit entry points: call by call, a source bitmap is either halftoned by the engine with
// the printer's gamma, contrast and brightness (the engine then hands the result back through
// DrvCopyBits) or sent by the driver itself through EmitBitmap. Pattern fills that come as blits
// become rectangle or path fills; a bitmap under a complex clip goes as an exclusive-or pair
// around a black fill of the clip's path.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/core/cfgstore_api.h"
#include "graphics/core/entry_points.h"
#include "graphics/core/job_output.h"
#include "graphics/core/model_desc.h"
#include "graphics/core/pdev.h"
#include "graphics/draw/draw.h"
#include "graphics/draw/path_entry.h"
#include "graphics/gray/gray.h"
#include "graphics/image/image.h"
#include "graphics/postscript/ps_writer.h"
#include "platform/base/bytes.h"
#include "platform/base/muldiv.h"
#include "platform/engine/color_adjust.h"
#include "platform/engine/ddi_blit.h"
#include "platform/engine/halftone_rows.h"

namespace pallux::render {

namespace {

constexpr DWORD kRopPatCopy = 0xF00021;
constexpr DWORD kRopPatInvert = 0x5A0049;
constexpr DWORD kRopWhiteness = 0xFF0062;
constexpr DWORD kRopBlackness = 0x000042;
constexpr DWORD kRopSrcInvert = 0x660046;
constexpr DWORD kRopPsdPxax = 0xB8B800;
constexpr ROP4 kRop4Nop = 0xAAAA;
constexpr ROP4 kRop4PatternAnd = 0xA0A0;
constexpr MIX kMixCopyPen = 0x0D0D;
constexpr WORD kModePcl5Fill = 8;
constexpr WORD kImageModeDirect = 20;

enum class Road { Engine, Direct, Halftone };

bool grayPriority(const PDEV* pdev) {
  return pdev->model && (pdev->model->graphicsPrefs & kPrefGrayScaleImage) != 0;
}

bool isBitmap(const SURFOBJ* so) {
  return so != nullptr && so->iType == STYPE_BITMAP;
}

bool oneBit(const SURFOBJ* so) {
  return so != nullptr && so->iBitmapFormat == BMF_1BPP;
}

// The source palette of a translation: its entries, or none when it has no table.
ULONG sourcePalette(XLATEOBJ* xlate, ULONG palette[2]) {
  if (xlate == nullptr) return 0;
  return XLATEOBJ_cGetPalette(xlate, XO_SRCPALETTE, 2, palette);
}

// Entries 0 and 1 of the translation are black and white, in either order.
bool blackWhite(XLATEOBJ* xlate) {
  ULONG p[2] = {};
  if (sourcePalette(xlate, p) < 2) return false;
  const ULONG a = p[0] & 0xFFFFFF;
  const ULONG b = p[1] & 0xFFFFFF;
  return (a == 0 && b == 0xFFFFFF) || (a == 0xFFFFFF && b == 0);
}

const char* languageKey(WORD pdl) {
  if ((pdl & kPdlWordPs) != 0) return "Postscript";
  if ((pdl & kPdlWordPclXl) != 0) return "PCL XL";
  return "PCL";
}

// The adjustment of a halftoning call: the printer data's gamma, contrast and brightness for the
// job's language (8800, 0 and 0 when missing), held to the engine's ranges; with `plain`, no
// change at all (the second pass of an already adjusted picture).
COLORADJUSTMENT halftoneAdjustment(const PDEV* pdev, bool plain) {
  DWORD gamma = 10000;
  SHORT contrast = 0;
  SHORT brightness = 0;
  if (!plain) {
    gamma = 8800;
    const CfgStoreApi* db = CfgStore();
    const char* key = languageKey(pdev->settings.priv.PdlWord);
    if (db != nullptr) {
      DWORD value = 0;
      DWORD size = sizeof value;
      if (db->GetData(pdev->printer, DB_STORE_PRINTER, "GammaCorrectionFactor", key, &value,
                      &size) == 0 &&
          size == sizeof value)
        gamma = value;
      // The editor writes both as 32-bit values; their low 16 bits are the signed factor.
      auto factor = [&](const char* stem, SHORT& out) {
        BYTE bytes[4] = {};
        DWORD n = sizeof bytes;
        if (db->GetData(pdev->printer, DB_STORE_PRINTER, stem, key, bytes, &n) == 0 && n >= 2)
          out = static_cast<SHORT>(base::loadLe16(bytes));
      };
      factor("ContrastFactor", contrast);
      factor("BrightnessFactor", brightness);
    }
  }
  COLORADJUSTMENT ca{};
  ca.caSize = sizeof(COLORADJUSTMENT);
  const WORD g = static_cast<WORD>(std::min<DWORD>(gamma, 0xFFFF));
  ca.caRedGamma = ca.caGreenGamma = ca.caBlueGamma = g;
  ca.caReferenceBlack = 0;
  ca.caReferenceWhite = 10000;
  ca.caContrast = contrast;
  ca.caBrightness = brightness;
  return engine::clampColorAdjustment(ca);
}

// The engine halftones the source with the printer's adjustment and calls DrvCopyBits back.
BOOL halftoneCall(PDEV* pdev, SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip,
                  XLATEOBJ* xlate, RECTL* dstRect, RECTL* srcRect, POINTL* maskPoint, ULONG mode) {
  const bool second = pdev->blitState == 3;
  COLORADJUSTMENT ca = halftoneAdjustment(pdev, second);
  if (!second) pdev->blitState = 2;
  POINTL origin{0, 0};
  return EngStretchBlt(dst, src, mask, clip, xlate, &ca, &origin, dstRect, srcRect, maskPoint,
                       mode);
}

// The brush's colour before a fill or a bitmap: PCL5 and PCL XL select it, PostScript sets it
// with the fill itself.
void selectBrush(PDEV* pdev, BRUSHOBJ* brush) {
  if (brush == nullptr) return;
  switch (JobLanguage(pdev)) {
    case Lang::Pcl5:
      EmitBrushPattern(pdev, brush, 1, kModePcl5Fill, 0);
      break;
    case Lang::PclXl:
      EmitBrushPattern(pdev, brush, 0, kModePclXl, 0);
      break;
    case Lang::PostScript:
      break;
  }
}

// A rectangular clip object holding a rectangle, made with the engine.
struct RectClip {
  CLIPOBJ* clip = EngCreateClip();
  explicit RectClip(const RECTL& r) {
    if (clip == nullptr) return;
    clip->iDComplexity = DC_RECT;
    clip->iFComplexity = FC_RECT;
    clip->rclBounds = r;
  }
  ~RectClip() { EngDeleteClip(clip); }
  RectClip(const RectClip&) = delete;
  RectClip& operator=(const RectClip&) = delete;
};

// The clip's bounds when it is one rectangle, else none.
const RECTL* rectClipBounds(CLIPOBJ* clip, RECTL& bounds) {
  ClipGetBounds(clip, &bounds);
  return clip != nullptr && clip->iDComplexity == DC_RECT ? &bounds : nullptr;
}

// The first pixel from `from` (1 or more) on, below `width`, whose colour is not its left
// neighbour's, in a row of blue, green, red bytes; `width` when there is none.
LONG colourChange(const BYTE* row, LONG from, LONG width) {
  LONG x = from;
#if defined(__SSE2__)
  // Five pixels and a byte at a time, each byte against the byte of the pixel before.
  for (; 3 * x + 16 <= 3 * width; x += 5) {
    const BYTE* here = row + 3 * static_cast<std::ptrdiff_t>(x);
    const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(here));
    const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(here - 3));
    const unsigned differ =
        ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(now, left))) & 0xFFFF;
    if (differ != 0) return x + std::countr_zero(differ) / 3;
  }
#endif
  for (; x < width; ++x) {
    const BYTE* here = row + 3 * static_cast<std::ptrdiff_t>(x);
    if (std::memcmp(here, here - 3, 3) != 0) return x;
  }
  return width;
}

// A bitmap sent by the driver. A bitmap the writer of the language cannot take (PCL XL writes one
// bit per pixel only) is halftoned by the engine instead, unless it is already the engine's
// result; anything else that was not written is reported.
// The engine's halftoned result in the device's halftone format (24 bits a pixel outside raster
// mode), brought to one bit per pixel for the PCL writers: its gray as ink levels through the
// driver's ordered dither, 1 bits white as a palette-less bitmap reads them. The source rectangle
// of the result is the whole new bitmap.
BOOL emitDithered(PDEV* pdev, SURFOBJ* src, const RECTL* srcRect, RECTL* dstRect,
                  const RECTL* clipRect, DWORD rop3, int mode) {
  RECTL s = srcRect != nullptr ? *srcRect : RECTL{0, 0, src->sizlBitmap.cx, src->sizlBitmap.cy};
  s.left = std::max<LONG>(s.left, 0);
  s.top = std::max<LONG>(s.top, 0);
  s.right = std::min<LONG>(s.right, src->sizlBitmap.cx);
  s.bottom = std::min<LONG>(s.bottom, src->sizlBitmap.cy);
  const LONG w = s.right - s.left;
  const LONG h = s.bottom - s.top;
  if (w <= 0 || h <= 0) return TRUE;
  // One row of ink, staged for the dither; the dithered rows make a bitmap of one bit a pixel,
  // whose bytes after each row's pixels are 0.
  const LONG monoRow = (w + 7) / 8;
  const LONG monoStride = (monoRow + 3) / 4 * 4;
  std::vector<BYTE> levels(StagedInkBytes(w), 0);
  std::vector<BYTE> ink(StagedInkBytes(w));
  std::unique_ptr<BYTE[]> monoBits(
      new BYTE[static_cast<std::size_t>(monoStride) * static_cast<std::size_t>(h)]);
  // The colours as blue, green, red bytes: an engine bitmap of 24 bits a pixel holds them as
  // they are (the engine's halftoned pictures); any other source is first copied into one.
  HBITMAP rgb = nullptr;
  SURFOBJ* copy = nullptr;
  const SURFOBJ* colours = nullptr;
  POINTL from{s.left, s.top};
  RECTL all{0, 0, w, h};
  if (src->iBitmapFormat == BMF_24BPP && src->hdev == nullptr) {
    colours = src;
  } else {
    rgb = EngCreateBitmap(SIZEL{w, h}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
    copy = rgb != nullptr ? EngLockSurface(reinterpret_cast<HSURF>(rgb)) : nullptr;
    if (copy != nullptr && EngCopyBits(copy, src, nullptr, nullptr, &all, &from)) colours = copy;
    from = POINTL{0, 0};
  }
  BOOL ok = FALSE;
  if (colours != nullptr) {
    // The dither of the whole block starts its threshold rows afresh at 16 rows or more; row by
    // row, the phase then moves on one row at a time.
    if (h >= 16) pdev->ditherPhase = 0;
    // The engine says which rows of its halftoned pictures repeat the row above, and which runs
    // of pixels their left neighbour: those are not read again.
    const engine::HalftoneRepeats repeats =
        colours == src ? engine::halftoneRepeats(src, from.x, w) : engine::HalftoneRepeats();
    const std::vector<char>& likeAbove = repeats.rowsLikeAbove;
    const std::vector<LONG>& runs = repeats.runs;
    const auto level = [](const BYTE* p) {
      return static_cast<BYTE>(255 - (30 * p[2] + 59 * p[1] + 11 * p[0]) / 100);
    };
    const BYTE* previous = nullptr;
    // The row from which the staged ink is as it is now: a row 16 or more rows below it has the
    // ink and the dither phase of the row 16 above, and so its dots.
    LONG staged = 0;
    for (LONG y = 0; y < h; ++y) {
      // Blue, green, red, already adjusted by the engine. An enlarged picture repeats its rows,
      // whose ink is then the row before's.
      const BYTE* in = static_cast<const BYTE*>(colours->pvScan0) +
                       static_cast<std::ptrdiff_t>(y + from.y) * colours->lDelta + 3 * from.x;
      const bool same =
          previous != nullptr &&
          (!likeAbove.empty() ? likeAbove[static_cast<std::size_t>(y + from.y)] != 0
                              : std::memcmp(in, previous, static_cast<std::size_t>(w) * 3) == 0);
      if (!same) {
        // The picture was enlarged across too: runs of pixels share their colour.
        if (!runs.empty()) {
          for (std::size_t k = 0; k + 1 < runs.size(); ++k)
            std::fill(levels.begin() + runs[k], levels.begin() + runs[k + 1],
                      level(in + 3 * runs[k]));
        } else {
          for (LONG x = 0; x < w;) {
            const LONG end = colourChange(in, x + 1, w);
            std::fill(levels.begin() + x, levels.begin() + end, level(in + 3 * x));
            x = end;
          }
        }
        StageInkRow(levels.data(), w, ink.data());
        staged = y;
      }
      previous = in;
      // 1 bits are black dots, and a bitmap without a palette reads 1 as white.
      BYTE* out = monoBits.get() + static_cast<std::ptrdiff_t>(y) * monoStride;
      if (y - 16 >= staged) {
        std::memcpy(out, out - 16 * static_cast<std::ptrdiff_t>(monoStride),
                    static_cast<std::size_t>(monoStride));
      } else {
        DitherStagedRow(ink.data(), w, pdev->ditherPhase, out);
        std::fill(out + monoRow, out + monoStride, BYTE{0});
      }
      pdev->ditherPhase = static_cast<WORD>((pdev->ditherPhase + 1) % 16);
    }
    HBITMAP mono = EngCreateBitmap(SIZEL{w, h}, monoStride, BMF_1BPP, BMF_TOPDOWN, monoBits.get());
    SURFOBJ* monoSo = mono != nullptr ? EngLockSurface(reinterpret_cast<HSURF>(mono)) : nullptr;
    if (monoSo != nullptr)
      ok = EmitBitmap(pdev, monoSo, &all, dstRect, clipRect, rop3, nullptr, mode) != 0;
    if (monoSo != nullptr) EngUnlockSurface(monoSo);
    if (mono != nullptr) EngDeleteSurface(reinterpret_cast<HSURF>(mono));
  }
  if (copy != nullptr) EngUnlockSurface(copy);
  if (rgb != nullptr) EngDeleteSurface(reinterpret_cast<HSURF>(rgb));
  return ok;
}

BOOL send(PDEV* pdev, SURFOBJ* dst, SURFOBJ* src, RECTL* srcRect, RECTL* dstRect,
          const RECTL* clipRect, DWORD rop3, XLATEOBJ* xlate, int mode, CLIPOBJ* clip) {
  if (EmitBitmap(pdev, src, srcRect, dstRect, clipRect, rop3, xlate, mode) != 0) return TRUE;
  if (!oneBit(src) && pdev->blitState < 2)
    return halftoneCall(pdev, dst, src, nullptr, clip, xlate, dstRect, srcRect, nullptr, HALFTONE);
  if (!oneBit(src) && JobLanguage(pdev) != Lang::PostScript &&
      emitDithered(pdev, src, srcRect, dstRect, clipRect, rop3, mode))
    return TRUE;
  EngSetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

// A negative destination left or top raised to 0, the source cut in proportion from the far edge.
void clampDestination(RECTL& d, RECTL& s) {
  if (d.left < 0 && d.right > d.left) {
    s.left = s.right - MulDiv(d.right, s.right - s.left, d.right - d.left);
    d.left = 0;
  }
  if (d.top < 0 && d.bottom > d.top) {
    s.top = s.bottom - MulDiv(d.bottom, s.bottom - s.top, d.bottom - d.top);
    d.top = 0;
  }
}

// The exclusive-or pair of a bitmap under a complex clip: PostScript clips to the path with
// eoclip; PCL and PCL XL send the bitmap with S xor D, fill the clip's path with black inside the
// destination rectangle and send the bitmap again, so that it remains only inside the region.
BOOL clipByExclusiveOr(PDEV* pdev, SURFOBJ* dst, SURFOBJ* src, RECTL* srcRect, RECTL* dstRect,
                       CLIPOBJ* clip, CLIPOBJ* fillClip, XLATEOBJ* xlate, int mode,
                       FLONG fillOptions) {
  PATHOBJ* path = CLIPOBJ_ppoGetPath(clip);
  BOOL ok = TRUE;
  if (JobLanguage(pdev) == Lang::PostScript) {
    if (path != nullptr) {
      PsGsave(pdev, PsPlace::LineStart);
      DrvFillPath(dst, path, nullptr, nullptr, nullptr, kMixCopyPen, FP_ALTERNATEMODE);
      PsEoClipNewPath(pdev);
      ok = send(pdev, dst, src, srcRect, dstRect, nullptr, kRopSrcInvert, xlate, mode, clip);
      PsGrestore(pdev, PsPlace::LineStart);
    }
  } else {
    ok = send(pdev, dst, src, srcRect, dstRect, nullptr, kRopSrcInvert, xlate, mode, clip);
    if (ok && path != nullptr) {
      BRUSHOBJ black{0, nullptr, 0};
      DrvFillPath(dst, path, fillClip, &black, nullptr, kMixCopyPen, fillOptions);
      ok = send(pdev, dst, src, srcRect, dstRect, nullptr, kRopSrcInvert, xlate, mode, clip);
    }
  }
  if (path != nullptr) EngDeletePath(path);
  return ok;
}

// Pending ROP and blit state are left clean whatever road a call took.
struct BlitScope {
  PDEV* pdev;
  ~BlitScope() {
    pdev->pendingRop = 0;
    pdev->blitState = 0;
  }
};

// The common start of DrvBitBlt and DrvStretchBlt: nullopt to go on, else the result.
std::optional<BOOL> commonStart(PDEV* pdev) {
  if (!PdevIsValid(pdev)) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  pdev->pendingRop = 0;
  if ((pdev->pageFlags & kPageBannerSheet) != 0 || pdev->psIgnore != 0) return TRUE;
  return std::nullopt;
}

bool banding(const PDEV* pdev) {
  return pdev->settings.priv.RasterMode == 1;
}

// A pattern fill that came as a blit: the clip's path filled inside the destination, or the
// destination rectangle filled.
BOOL patternFill(PDEV* pdev, SURFOBJ* target, CLIPOBJ* clip, RECTL* dstRect, BRUSHOBJ* brush,
                 POINTL* brushOrigin, DWORD rop3, const RECTL& bounds) {
  selectBrush(pdev, brush);
  if (clip != nullptr && clip->iDComplexity == DC_COMPLEX) {
    RectClip within(*dstRect);
    if (clip->iMode == 0) clip->iMode = TC_PATHOBJ;
    PATHOBJ* path = CLIPOBJ_ppoGetPath(clip);
    if (path == nullptr || within.clip == nullptr) {
      if (path != nullptr) EngDeletePath(path);
      return FALSE;
    }
    const BOOL ok =
        DrvFillPath(target, path, within.clip, brush, brushOrigin, kMixCopyPen, FP_ALTERNATEMODE);
    EngDeletePath(path);
    return ok;
  }
  const RECTL fixed{std::max<LONG>(dstRect->left, 0) * 16, std::max<LONG>(dstRect->top, 0) * 16,
                    dstRect->right * 16, dstRect->bottom * 16};
  const RECTL* clipOut = clip != nullptr && clip->iDComplexity == DC_RECT ? &bounds : nullptr;
  EmitRectangle(pdev, fixed, nullptr, brush, BrushGetColor(brush, nullptr), rop3, clipOut);
  return TRUE;
}

}  // namespace

BOOL DrvBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
               RECTL* dstRect, POINTL* srcPoint, POINTL* maskPoint, BRUSHOBJ* brush,
               POINTL* brushOrigin, ROP4 rop4) {
  PDEV* pdev = PdevOfSurface(target);
  if (auto done = commonStart(pdev)) return *done;
  if (banding(pdev)) {
    if (pdev->bandState != kBandGraphics) return TRUE;
    return EngBitBlt(target, source, mask, clip, xlate, dstRect, srcPoint, maskPoint, brush,
                     brushOrigin, rop4);
  }
  if (rop4 == kRop4Nop) return TRUE;
  if (dstRect == nullptr) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  BlitScope scope{pdev};
  RECTL bounds;
  const RECTL* clipRect = rectClipBounds(clip, bounds);
  const WORD pdl = pdev->settings.priv.PdlWord;
  const DWORD rop3 = RopToGdiRop(rop4, pdl & kModePostScript, kRopSrcCopy);
  if (rop3 == kRopPatCopy || rop3 == kRopPatInvert || rop4 == kRop4PatternAnd)
    return patternFill(pdev, target, clip, dstRect, brush, brushOrigin, rop3, bounds);
  const auto engine = [&] {
    return EngBitBlt(target, source, mask, clip, xlate, dstRect, srcPoint, maskPoint, brush,
                     brushOrigin, rop4);
  };
  if (rop3 == kRopWhiteness || rop3 == kRopBlackness) return engine();

  const DevmodePrivate& priv = pdev->settings.priv;
  const Lang lang = JobLanguage(pdev);
  Road road = Road::Direct;
  if (source == nullptr || srcPoint == nullptr) {
    road = Road::Engine;
  } else if (priv.GammaFromPrinterData != 0) {
    if (priv.ImageMode == kImageModeDirect) {
      const bool plainCopy = rop3 == kRopSrcCopy || rop3 == kRopNotSrcCopy || rop3 == kRopPsdPxax;
      road = lang == Lang::PostScript || plainCopy ? Road::Direct : Road::Engine;
    } else {
      road = oneBit(source) && blackWhite(xlate) ? Road::Direct : Road::Halftone;
    }
  }
  if (road == Road::Engine) return engine();
  selectBrush(pdev, brush);
  RECTL srcRect{srcPoint->x, srcPoint->y, srcPoint->x + (dstRect->right - dstRect->left),
                srcPoint->y + (dstRect->bottom - dstRect->top)};
  if (road == Road::Halftone) {
    pdev->pendingRop = rop3;
    return halftoneCall(pdev, target, source, nullptr, clip, xlate, dstRect, &srcRect, nullptr,
                        HALFTONE);
  }
  if (lang == Lang::PostScript) PsBlitRopNote(pdev, rop4);
  return send(pdev, target, source, &srcRect, dstRect, clipRect, rop3, xlate,
              mask != nullptr ? kBitmapOther : kBitmapNoMask, clip);
}

BOOL DrvStretchBlt(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                   COLORADJUSTMENT* adjust, POINTL* halftoneOrigin, RECTL* dstRect, RECTL* srcRect,
                   POINTL* maskPoint, ULONG mode) {
  PDEV* pdev = PdevOfSurface(dst);
  if (auto done = commonStart(pdev)) return *done;
  if (banding(pdev)) {
    if (pdev->bandState != kBandGraphics) return TRUE;
    return EngStretchBlt(dst, src, mask, clip, xlate, adjust, halftoneOrigin, dstRect, srcRect,
                         maskPoint, HALFTONE);
  }
  if (src == nullptr || dstRect == nullptr || srcRect == nullptr) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  BlitScope scope{pdev};
  const ULONG normal = mode >= BLACKONWHITE && mode <= COLORONCOLOR ? mode : HALFTONE;
  if (adjust != nullptr) {
    // The caller's own adjustment: the engine stretches with it.
    pdev->blitState = 1;
    if (EngStretchBlt(dst, src, mask, clip, xlate, adjust, halftoneOrigin, dstRect, srcRect,
                      maskPoint, normal))
      return TRUE;
    return EngStretchBlt(dst, src, mask, clip, xlate, adjust, halftoneOrigin, dstRect, srcRect,
                         maskPoint, HALFTONE);
  }
  const DevmodePrivate& priv = pdev->settings.priv;
  const Lang lang = JobLanguage(pdev);
  bool direct;
  ULONG halftoneMode = HALFTONE;
  if (priv.GammaFromPrinterData != 0) {
    if (oneBit(src) && blackWhite(xlate)) {
      direct = lang != Lang::Pcl5;
      halftoneMode = normal;
    } else {
      direct = false;
    }
  } else {
    direct = priv.ImageMode != kImageModeDirect;
    halftoneMode = normal;
  }
  if (!direct) {
    if (halftoneCall(pdev, dst, src, mask, clip, xlate, dstRect, srcRect, maskPoint, halftoneMode))
      return TRUE;
    // The engine could not stretch in that mode: once more with halftoning.
    return halftoneCall(pdev, dst, src, mask, clip, xlate, dstRect, srcRect, maskPoint, HALFTONE);
  }

  RECTL d = *dstRect;
  RECTL s = *srcRect;
  SURFOBJ flipped;
  SURFOBJ* read = src;
  const bool upsideDown = d.top > d.bottom;
  if (upsideDown) {
    // The source is read bottom row first: a view of its rows in the other order.
    std::swap(d.top, d.bottom);
    flipped = *src;
    const LONG h = src->sizlBitmap.cy;
    flipped.pvScan0 =
        static_cast<BYTE*>(src->pvScan0) + static_cast<std::ptrdiff_t>(h - 1) * src->lDelta;
    flipped.lDelta = -src->lDelta;
    s = RECTL{s.left, h - s.bottom, s.right, h - s.top};
    read = &flipped;
  }
  if (lang == Lang::PostScript) PsNote(pdev, upsideDown ? "SB[t>b]" : "SB");
  const int bitmapMode = mask != nullptr ? kBitmapOther : kBitmapNoMask;
  if (clip != nullptr && clip->iDComplexity == DC_COMPLEX) {
    clampDestination(d, s);
    RectClip within(d);
    return clipByExclusiveOr(pdev, dst, read, &s, &d, clip, within.clip, xlate, bitmapMode,
                             FP_ALTERNATEMODE);
  }
  RECTL bounds;
  const RECTL* clipRect = rectClipBounds(clip, bounds);
  const bool atOnce =
      mask == nullptr && (lang == Lang::PostScript ||
                          (lang == Lang::Pcl5 && (priv.ImageMode == 19 || priv.ImageMode == 21)));
  if (!atOnce) clampDestination(d, s);
  return send(pdev, dst, read, &s, &d, clipRect, kRopSrcCopy, xlate, bitmapMode, clip);
}

BOOL DrvCopyBits(SURFOBJ* dst, SURFOBJ* src, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* dstRect,
                 POINTL* srcPoint) {
  if (src != nullptr && !isBitmap(src)) return EngEraseSurface(dst, dstRect, 0xFFFFFFFF);
  PDEV* pdev = PdevOfSurface(dst);
  if (dst == nullptr || dst->iType != STYPE_DEVICE || !PdevIsValid(pdev) || src == nullptr ||
      dstRect == nullptr || srcPoint == nullptr) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (pdev->psIgnore != 0) return TRUE;
  RECTL srcRect{srcPoint->x, srcPoint->y, srcPoint->x + (dstRect->right - dstRect->left),
                srcPoint->y + (dstRect->bottom - dstRect->top)};
  const DevmodePrivate& priv = pdev->settings.priv;
  const Lang lang = JobLanguage(pdev);
  bool direct = true;
  switch (pdev->blitState) {
    case 0:
    case 1: {
      ULONG palette[2];
      if (priv.GammaFromPrinterData == 0)
        direct = true;
      else if (!oneBit(src) || sourcePalette(xlate, palette) == 0)
        direct = false;
      else
        direct = priv.ImageMode == kImageModeDirect || blackWhite(xlate);
      if (!direct) {
        // The outermost call: the engine calls back, and the state is clean afterwards.
        BlitScope scope{pdev};
        return halftoneCall(pdev, dst, src, nullptr, clip, xlate, dstRect, &srcRect, nullptr,
                            HALFTONE);
      }
      break;
    }
    case 2:
      if (lang != Lang::PostScript && !oneBit(src)) {
        pdev->blitState = 3;
        return halftoneCall(pdev, dst, src, nullptr, clip, xlate, dstRect, &srcRect, nullptr,
                            HALFTONE);
      }
      break;
    default:
      break;
  }

  BOOL ok;
  if (clip != nullptr && clip->iDComplexity == DC_COMPLEX) {
    RECTL d = *dstRect;
    RectClip within(d);
    int mode = kBitmapOther;
    if (grayPriority(pdev) || priv.ImageMode == kImageModeDirect) {
      if (d.left >= 2) d.left -= 2;
      if (d.top >= 2) d.top -= 2;
      d.right += 2;
      d.bottom += 2;
      mode = kBitmapClipPair;
    } else if (within.clip != nullptr) {
      within.clip->rclBounds.top += 1;
    }
    ok = clipByExclusiveOr(pdev, dst, src, &srcRect, &d, clip, within.clip, xlate, mode, 0);
  } else {
    DWORD rop = pdev->pendingRop != 0 ? pdev->pendingRop : kRopSrcCopy;
    if (lang == Lang::PostScript) {
      PsNote(pdev, "CB");
      if (priv.ImageMode == kImageModeDirect) rop = kRopSrcCopy;
    }
    RECTL bounds;
    const RECTL* clipRect = rectClipBounds(clip, bounds);
    ok = send(pdev, dst, src, &srcRect, dstRect, clipRect, rop, xlate, kBitmapNoMask, clip);
  }
  pdev->pendingRop = 0;
  pdev->blitState = 0;
  return ok;
}

}  // namespace pallux::render
