// The text entry point: the opaque rectangle of a text call, then the string cut into runs,
// each printed with a device font or handed to the download road. Glyphs the download road
// declines are drawn as filled outlines, so no text is lost.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "graphics/core/entry_points.h"
#include "graphics/core/job_output.h"
#include "graphics/core/pdev.h"
#include "graphics/draw/draw.h"
#include "graphics/draw/path_entry.h"
#include "graphics/font/font_geometry.h"
#include "graphics/font/font_metrics.h"
#include "graphics/text/download.h"
#include "graphics/text/text.h"
#include "graphics/text/text_clip.h"
#include "platform/base/codepage.h"

namespace pallux::render {
namespace {

constexpr DWORD kRopPatCopy = 0xF00021;
constexpr DWORD kRop4Nop = 0xAAAA;
constexpr WORD kOpaqueChunk = kChunkFirst | kChunkLast | kChunkWhole | kChunkClosed;  // 0x702

bool privateUse(char16_t c) {
  return c >= 0xE000 && c <= 0xF8FF;
}

// The characters as bytes into *bytes when all of them are ASCII; false (and *bytes of no use)
// otherwise.
bool narrowAscii(const char16_t* chars, ULONG count, std::string* bytes) {
  bytes->resize(count);
  char* out = bytes->data();
  std::uint64_t any = 0;
  ULONG i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Four characters at a time: their bits gathered, their low bytes packed into four.
    for (; i + 4 <= count; i += 4) {
      std::uint64_t four;
      std::memcpy(&four, chars + i, sizeof four);
      any |= four;
      std::uint64_t low = four & 0x00FF00FF00FF00FFu;
      low = (low | (low >> 8)) & 0x0000FFFF0000FFFFu;
      const auto packed = static_cast<std::uint32_t>(low | (low >> 16));
      std::memcpy(out + i, &packed, sizeof packed);
    }
  }
  for (; i < count; ++i) {
    any |= chars[i];
    out[i] = static_cast<char>(chars[i]);
  }
  return (any & 0xFF80FF80FF80FF80u) == 0;
}

// Code pages converted without the no-best-fit flag: the symbol page and the code pages above
// 50219 outside 50930 to 52935.
bool plainConversion(UINT cp) {
  return cp == CP_SYMBOL || (cp > 50219 && !(cp >= 50930 && cp <= 52935));
}

// A device font's code page follows its character set.
UINT deviceCodePage(const DeviceFont& font) {
  switch (font.metrics->jWinCharSet) {
    case ANSI_CHARSET:
      return 1252;
    case SYMBOL_CHARSET:
      return CP_SYMBOL;
    case SHIFTJIS_CHARSET:
    case GB2312_CHARSET:
      return GetACP();
    default:
      return 0;
  }
}

// Past `count` characters of converted text from `at`, never past `end`, stepping as CharNextExA
// does (it stays on a zero byte).
const char* skipCharacters(UINT codePage, const char* at, const char* end, ULONG count) {
  const auto cp = static_cast<WORD>(codePage);
  if (!base::hasLeadBytes(cp)) {
    if (at >= end) return at;
    const char* stop = static_cast<std::size_t>(end - at) > count ? at + count : end;
    const void* zero = std::memchr(at, 0, static_cast<std::size_t>(stop - at));
    return zero != nullptr ? static_cast<const char*>(zero) : stop;
  }
  for (ULONG i = 0; i < count && at < end; ++i) at = CharNextExA(cp, at, 0);
  return at;
}

// The glyphs of a run drawn as filled outlines in the foreground colour.
int drawOutlines(PDEV* pdev, FONTOBJ* font, const GLYPHPOS* glyphs, ULONG count, CLIPOBJ* clip,
                 BRUSHOBJ* fore) {
  RECTL bounds;
  ClipGetBounds(clip, &bounds);
  const RECTL* clipOut =
      bounds.right > bounds.left && bounds.bottom > bounds.top ? &bounds : nullptr;
  const DWORD color = BrushGetColor(fore, nullptr);
  for (ULONG i = 0; i < count; ++i) {
    HGLYPH hg = glyphs[i].hg;
    GLYPHDATA* data = nullptr;
    if (FONTOBJ_cGetGlyphs(font, FO_PATHOBJ, 1, &hg, reinterpret_cast<PVOID*>(&data)) != 1 ||
        data == nullptr || data->gdf.ppo == nullptr)
      continue;
    PATHOBJ* path = data->gdf.ppo;
    const LONG ox = glyphs[i].ptl.x * 16, oy = glyphs[i].ptl.y * 16;
    // The figures of the glyph, each closed, as one filled path. A figure whose records mix
    // lines and Béziers is all Béziers: a line p -> q becomes the curve p, q, q, which is the
    // same straight line.
    struct Segment {
      bool bezier;
      POINTFIX point;
    };
    std::vector<std::vector<Segment>> segments;
    PATHOBJ_vEnumStart(path);
    PATHDATA pd{};
    BOOL more;
    do {
      more = PATHOBJ_bEnum(path, &pd);
      if (pd.count == 0) continue;
      ULONG first = 0;
      if ((pd.flags & PD_BEGINSUBPATH) != 0 || segments.empty()) {
        segments.emplace_back();
        segments.back().push_back({false, POINTFIX{pd.pptfx[0].x + ox, pd.pptfx[0].y + oy}});
        first = 1;
      }
      for (ULONG p = first; p < pd.count; ++p)
        segments.back().push_back(
            {(pd.flags & PD_BEZIERS) != 0, POINTFIX{pd.pptfx[p].x + ox, pd.pptfx[p].y + oy}});
    } while (more);
    std::vector<std::vector<POINTFIX>> figures;
    std::vector<WORD> kinds;
    for (const auto& figure : segments) {
      const bool curves =
          std::any_of(figure.begin() + 1, figure.end(), [](const Segment& s) { return s.bezier; });
      figures.emplace_back();
      kinds.push_back(curves ? kPointsBeziers : kPointsLines);
      std::vector<POINTFIX>& points = figures.back();
      for (std::size_t k = 0; k < figure.size(); ++k) {
        if (curves && k > 0 && !figure[k].bezier) {
          points.push_back(points.back());
          points.push_back(figure[k].point);
        }
        points.push_back(figure[k].point);
      }
    }
    for (std::size_t f = 0; f < figures.size(); ++f) {
      if (figures[f].size() < 2) continue;
      WORD flags = kChunkWhole | kChunkClosed;
      if (f == 0) flags |= kChunkFirst;
      if (f + 1 == figures.size()) flags |= kChunkLast;
      pdev->pointType = kinds[f];
      EmitPath(pdev, static_cast<int>(figures[f].size()), figures[f].data(), nullptr, fore, clipOut,
               kFillWinding, flags, color, kRopPatCopy);
    }
    pdev->pointType = kPointsLines;
  }
  return 1;
}

// A piece of the run: its settings without a copy of the batch's conversion buffers, which the
// run keeps (and the piece's bytes point into).
TextRun pieceOf(TextRun& run) {
  std::string converted = std::move(run.converted);
  std::u16string back = std::move(run.back);
  TextRun piece = run;
  // Moved back into the same objects: their data stays where it was.
  run.converted = std::move(converted);
  run.back = std::move(back);
  return piece;
}

// Hands one run to the download road until it is used up; what it declines is drawn as
// outlines.
void drawRun(PDEV* pdev, FONTOBJ* font, CLIPOBJ* clip, const char16_t* chars,
             const GLYPHPOS* glyphs, ULONG count, BRUSHOBJ* opaque, BRUSHOBJ* fore, TextRun* run) {
  ULONG done = 0;
  while (done < count) {
    const ULONG used =
        TextDownloadGlyphs(pdev, font, clip, chars != nullptr ? chars + done : nullptr,
                           glyphs + done, count - done, opaque, fore, run);
    if (used == 0) break;
    done += std::min(used, count - done);
    if (run->bytes != nullptr) {
      // The converted bytes of the glyphs consumed.
      const char* at =
          skipCharacters(run->codePage, run->bytes, run->bytes + run->byteCount, used);
      run->byteCount -= static_cast<int>(at - run->bytes);
      run->bytes = at;
    }
  }
  if (done < count && (font->flFontType & FO_TYPE_DEVICE) == 0)
    drawOutlines(pdev, font, glyphs + done, count - done, clip, fore);
}

}  // namespace

int TextSplitRuns(PDEV* pdev, const char16_t* chars, ULONG count, TextRun* run, int* split) {
  (void)pdev;
  if (split != nullptr) *split = 0;
  if (run == nullptr || chars == nullptr || count == 0) return 0;
  const UINT cp = run->codePage;
  const int n = static_cast<int>(count);
  int marked = 0;
  try {
    if (plainConversion(cp)) {
      const int size = WideCharToMultiByte(cp, 0, chars, n, nullptr, 0, nullptr, nullptr);
      if (size <= 0) return 0;
      run->converted.assign(static_cast<std::size_t>(size), '\0');
      WideCharToMultiByte(cp, 0, chars, n, run->converted.data(), size, nullptr, nullptr);
      const int back = MultiByteToWideChar(cp, 0, run->converted.data(), size, nullptr, 0);
      if (back != n) return 0;
      run->back.assign(static_cast<std::size_t>(back), u'\0');
      MultiByteToWideChar(cp, 0, run->converted.data(), size, run->back.data(), back);
      for (ULONG i = 0; i < count; ++i) {
        if (run->dbcs && privateUse(chars[i])) {
          run->back[i] = u'?';
          marked = 1;
        } else if (run->back[i] != chars[i]) {
          marked = 1;
        }
      }
    } else if (cp == 1252 && narrowAscii(chars, count, &run->converted)) {
      // The Western page keeps ASCII as it is: every character survives, byte for byte.
      run->back.assign(chars, count);
    } else {
      BOOL usedDefault = FALSE;
      // One conversion into room for two bytes a character (what these code pages take at most);
      // the length asked first should that not do.
      run->converted.resize(2 * static_cast<std::size_t>(count));
      int size = WideCharToMultiByte(cp, WC_NO_BEST_FIT_CHARS, chars, n, run->converted.data(),
                                     static_cast<int>(run->converted.size()), nullptr,
                                     &usedDefault);
      if (size <= 0) {
        size =
            WideCharToMultiByte(cp, WC_NO_BEST_FIT_CHARS, chars, n, nullptr, 0, nullptr, nullptr);
        if (size <= 0) return 0;
        run->converted.assign(static_cast<std::size_t>(size), '\0');
        WideCharToMultiByte(cp, WC_NO_BEST_FIT_CHARS, chars, n, run->converted.data(), size,
                            nullptr, &usedDefault);
      }
      run->converted.resize(static_cast<std::size_t>(size));
      if (usedDefault) {
        marked = 1;
        const int back =
            MultiByteToWideChar(cp, MB_PRECOMPOSED, run->converted.data(), size, nullptr, 0);
        if (back != n) return 0;
        run->back.assign(static_cast<std::size_t>(back), u'\0');
        MultiByteToWideChar(cp, MB_PRECOMPOSED, run->converted.data(), size, run->back.data(),
                            back);
        // A character the code page lacks came back as the default character: it differs.
        for (ULONG i = 0; i < count; ++i)
          if (run->dbcs && privateUse(chars[i])) run->back[i] = u'?';
      } else {
        run->back.assign(chars, count);
        for (ULONG i = 0; i < count; ++i)
          if (run->dbcs && privateUse(chars[i])) {
            run->back[i] = u'?';
            marked = 1;
          }
      }
    }
  } catch (const std::bad_alloc&) {
    TextRunFree(run);
    return -1;
  }
  if (split != nullptr) *split = marked;
  return static_cast<int>(run->converted.size());
}

void TextRunFree(TextRun* run) {
  if (run == nullptr) return;
  run->converted = std::string();
  run->back = std::u16string();
  run->bytes = nullptr;
  run->byteCount = 0;
}

namespace {

// A batch's conversion done with: emptied, its buffers kept for the next batch.
void batchDone(TextRun& run) {
  run.converted.clear();
  run.back.clear();
  run.bytes = nullptr;
  run.byteCount = 0;
}

// The conversion buffers of the context's last string, lent to the next string's run and taken
// back, emptied, when the run goes. Lent by moving them out: a string drawn while another one's
// run holds them would start from empty buffers, and the last to finish keeps its own.
class LentBuffers {
 public:
  LentBuffers(TextScratch& kept, TextRun& run) : kept_(kept), run_(run) {
    run.converted = std::move(kept.converted);
    run.back = std::move(kept.back);
  }
  ~LentBuffers() {
    batchDone(run_);
    kept_.converted = std::move(run_.converted);
    kept_.back = std::move(run_.back);
  }
  LentBuffers(const LentBuffers&) = delete;
  LentBuffers& operator=(const LentBuffers&) = delete;

 private:
  TextScratch& kept_;
  TextRun& run_;
};

}  // namespace

int TextOutRun(PDEV* pdev, STROBJ* str, CLIPOBJ* clip, FONTOBJ* font, BRUSHOBJ* opaque,
               BRUSHOBJ* fore) {
  if (pdev == nullptr || str == nullptr || font == nullptr) return 0;
  if (clip != nullptr && clip->iDComplexity == DC_COMPLEX) return 0;
  const IFIMETRICS* ifi = FONTOBJ_pifi(font);
  TextRun run;
  const LentBuffers lent(pdev->textScratch, run);
  STROBJ_vEnumStart(str);
  run.xformObject = FONTOBJ_pxoGetXform(font);
  if (run.xformObject == nullptr || ifi == nullptr) return 0;
  run.complexity = XFORMOBJ_iGetXform(run.xformObject, &run.xform);
  if (run.complexity == kXformError) return 0;
  run.codePage = STROBJ_dwGetCodePage(str);
  run.rotated = TextGetRotation(run.complexity, run.xform, &run.rotation);
  run.stretched = XformGetAngle(run.xform, run.rotation);
  run.outline = FontNeedsOutline(pdev, font);
  run.glyphIndex = (str->flAccel & SO_GLYPHINDEX_TEXTOUT) != 0 ? 1 : 0;
  run.individual = (str->flAccel & SO_FLAG_DEFAULT_PLACEMENT) == 0 ? 1 : 0;
  run.charInc = str->ulCharInc;
  run.dbcs = (font->flFontType & FO_DBCS_FONT) != 0 ? 1 : 0;

  // The road: a device font prints itself, a TrueType face may be replaced by one, anything else
  // is downloaded.
  const DeviceFontList* list = pdev->deviceFontList;
  enum class Road { Device, Replaced, Download } road = Road::Download;
  if ((font->flFontType & FO_TYPE_TRUETYPE) == 0) {
    if ((font->flFontType & FO_TYPE_DEVICE) != 0 && list != nullptr && font->iFace >= 1 &&
        font->iFace <= list->count) {
      road = Road::Device;
      run.deviceFont = static_cast<LONG>(font->iFace - 1);
      const DeviceFont& d = list->fonts[run.deviceFont];
      run.scalable = (IfiRecordFlags(d.metrics.get()) & kFontMetricScalable) != 0 ? 1 : 0;
      run.download = DownloadFontNeeded(pdev, font);
    }
  } else if (!run.glyphIndex) {
    run.deviceFont = FontMatchDevice(pdev, font, &run);
    if (run.deviceFont >= 0 && list != nullptr &&
        static_cast<DWORD>(run.deviceFont) < list->count) {
      road = Road::Replaced;
      run.scalable =
          (IfiRecordFlags(list->fonts[run.deviceFont].metrics.get()) & kFontMetricScalable) != 0
              ? 1
              : 0;
    } else {
      run.deviceFont = -1;
    }
  }
  if (road == Road::Download) {
    run.deviceFont = -1;
    run.scalable = run.outline;
  }
  const UINT ansi = GetACP();
  if (run.codePage == 0)
    run.codePage = road != Road::Download ? deviceCodePage(list->fonts[run.deviceFont]) : 0;
  if (run.codePage == 0) run.codePage = ansi;

  ULONG offset = 0;
  bool more = true;
  bool dropped = false;
  while (more) {
    ULONG count = 0;
    GLYPHPOS* glyphs = nullptr;
    more = STROBJ_bEnum(str, &count, &glyphs) != FALSE;
    if (count == 0 || glyphs == nullptr) continue;
    const char16_t* chars = str->pwszOrg != nullptr ? str->pwszOrg + offset : nullptr;
    offset += count;
    if (road == Road::Download || chars == nullptr) {
      TextRun piece = pieceOf(run);
      piece.deviceFlag = road == Road::Device ? 1 : 0;
      piece.download = road == Road::Device ? run.download : 1;
      if (road == Road::Replaced) {
        // Glyph indexes without their characters cannot go to the device font.
        piece.deviceFont = -1;
        piece.deviceFlag = 0;
        piece.scalable = run.outline;
      }
      drawRun(pdev, font, clip, chars, glyphs, count, opaque, fore, &piece);
      continue;
    }
    int split = 0;
    const int length = TextSplitRuns(pdev, chars, count, &run, &split);
    if (length < 0) {
      dropped = true;
      TextRunFree(&run);
      continue;
    }
    if (road == Road::Device) {
      TextRun piece = pieceOf(run);
      piece.deviceFlag = 1;
      piece.bytes = run.converted.data();
      piece.byteCount = length;
      drawRun(pdev, font, clip, chars, glyphs, count, opaque, fore, &piece);
      batchDone(run);
      continue;
    }
    // A replaced TrueType face: characters that survive the device font's code page print with
    // it, the others are downloaded.
    if (length < 1) {
      TextRun piece = pieceOf(run);
      piece.codePage = ansi;
      piece.deviceFont = -1;
      piece.deviceFlag = 0;
      piece.download = 1;
      piece.scalable = run.outline;
      drawRun(pdev, font, clip, chars, glyphs, count, opaque, fore, &piece);
      batchDone(run);
      continue;
    }
    const char* byteAt = run.converted.data();
    const char* byteEnd = byteAt + length;
    ULONG i = 0;
    while (i < count) {
      const bool survives = !split || (i < run.back.size() && run.back[i] == chars[i]);
      // Without a character that did not survive, the run is one piece.
      ULONG j = split ? i + 1 : count;
      while (j < count && (run.back.size() > j && run.back[j] == chars[j]) == survives) ++j;
      // The bytes of these characters in the converted string.
      const char* pieceStart = byteAt;
      byteAt = skipCharacters(run.codePage, byteAt, byteEnd, j - i);
      TextRun piece = pieceOf(run);
      if (survives) {
        piece.deviceFlag = 1;
        piece.bytes = pieceStart;
        piece.byteCount = static_cast<int>(byteAt - pieceStart);
      } else {
        piece.codePage = ansi;
        piece.deviceFont = -1;
        piece.deviceFlag = 0;
        piece.download = 1;
        piece.scalable = run.outline;
      }
      drawRun(pdev, font, clip, chars + i, glyphs + i, j - i, opaque, fore, &piece);
      i = j;
    }
    batchDone(run);
  }
  return dropped ? -1 : 1;
}

BOOL DrvTextOut(SURFOBJ* surface, STROBJ* str, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra,
                RECTL* opaque, BRUSHOBJ* fore, BRUSHOBJ* back, POINTL* origin, MIX mix) {
  (void)extra;
  (void)origin;
  PDEV* pdev = PdevOfSurface(surface);
  if (!PdevIsValid(pdev) || str == nullptr || font == nullptr) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (pdev->psIgnore != 0) return TRUE;
  const bool banding = pdev->settings.priv.RasterMode == 1;
  if (banding && pdev->bandState != kBandText) return TRUE;
  if ((font->flFontType & FO_TYPE_DEVICE) != 0 &&
      (font->iFace == 0 || font->iFace > pdev->fonts.deviceFontCount)) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const bool complexClip = clip != nullptr && clip->iDComplexity == DC_COMPLEX;
  // Text under a clip region the printer cannot take as one rectangle is the engine's to draw
  // as filled outlines, but for a device font, which has none: that is clipped here.
  if (complexClip && (font->flFontType & FO_TYPE_DEVICE) == 0) {
    EngSetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  const TextRegionClip region(complexClip ? pdev : nullptr, str, font, clip);
  if (region.hidden()) return TRUE;
  CLIPOBJ* const runClip = complexClip ? region.runClip() : clip;
  const RECTL* opaqueClip = complexClip && runClip != nullptr ? &runClip->rclBounds : nullptr;
  if (opaque != nullptr && !banding) {
    const DWORD rop4 = MixToRop4(mix);
    if (!(rop4 == kRop4Nop && pdev->clipPathDepth == 0)) {
      const bool ps = JobLanguage(pdev) == Lang::PostScript;
      const DWORD rop3 = RopToGdiRop(rop4, ps ? 1 : 0, kRopPatCopy);
      const DWORD color = BrushGetColor(back, nullptr);
      const RECTL r{opaque->left * 16, opaque->top * 16, opaque->right * 16, opaque->bottom * 16};
      const POINTFIX corners[4] = {
          {r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
      pdev->pointType = kPointsLines;
      if (ps && r.right > r.left && r.bottom > r.top)
        EmitRectangle(pdev, r, nullptr, back, color, rop3, opaqueClip);
      else
        EmitPath(pdev, 4, corners, nullptr, back, opaqueClip, kFillEvenOdd, kOpaqueChunk, color,
                 rop3);
    }
  }
  return TextOutRun(pdev, str, runClip, font, back, fore) < 0 ? FALSE : TRUE;
}

}  // namespace pallux::render
