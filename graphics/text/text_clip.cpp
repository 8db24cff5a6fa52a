// The clip of device-font text under a clip region of many rectangles: only the rectangles near
// the text are sent, so a curved clip costs the few scan lines the text crosses.
#include "graphics/text/text_clip.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "graphics/core/job_output.h"
#include "graphics/core/pdev.h"
#include "graphics/draw/draw_internal.h"
#include "graphics/pclxl/pclxl.h"
#include "graphics/postscript/ps_writer.h"
#include "graphics/text/text.h"
#include "platform/engine/ddi_blit.h"
#include "platform/engine/ddi_draw.h"

namespace pallux::render {
namespace {

constexpr LONG kMin = std::numeric_limits<LONG>::min();
constexpr LONG kMax = std::numeric_limits<LONG>::max();

std::int64_t area(const RECTL& r) {
  return std::int64_t{r.right - r.left} * std::int64_t{r.bottom - r.top};
}

// The box the string's glyphs may cover: their origins' box, widened each way by more than an
// em, which holds any glyph's ascent, descent and advance from its origin, however the font is
// turned. Empty for a string without glyphs.
RECTL textBox(PDEV* pdev, STROBJ* str, FONTOBJ* font) {
  const LONG em = std::clamp<LONG>(FontRealizedEmHeight(pdev, font), 1, kMax / 8);
  const LONG margin = em + em / 4 + 1;
  RECTL box{kMax, kMax, kMin, kMin};
  STROBJ_vEnumStart(str);
  BOOL more;
  do {
    ULONG count = 0;
    GLYPHPOS* glyphs = nullptr;
    more = STROBJ_bEnum(str, &count, &glyphs);
    for (ULONG i = 0; glyphs != nullptr && i < count; ++i) {
      const POINTL p = glyphs[i].ptl;
      box = {std::min(box.left, p.x), std::min(box.top, p.y), std::max(box.right, p.x),
             std::max(box.bottom, p.y)};
    }
  } while (more);
  STROBJ_vEnumStart(str);
  if (box.left > box.right) return RECTL{0, 0, 0, 0};
  auto widen = [](LONG v, LONG by) {
    return static_cast<LONG>(std::clamp<std::int64_t>(std::int64_t{v} + by, kMin, kMax));
  };
  return {widen(box.left, -margin), widen(box.top, -margin), widen(box.right, margin + 1),
          widen(box.bottom, margin + 1)};
}

// The clip's rectangles cut to the box, top band first; a rectangle that continues one of the
// band above with the same left and right edges is joined to it.
std::vector<RECTL> rectsWithin(CLIPOBJ* clip, const RECTL& box) {
  std::vector<RECTL> out;
  std::vector<std::size_t> above, band;  // the rectangles of the band above and of this one
  LONG bandTop = kMin;
  CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
  struct {
    ULONG c;
    RECTL arcl[32];
  } batch;
  BOOL more;
  do {
    more = CLIPOBJ_bEnum(clip, sizeof batch, reinterpret_cast<ULONG*>(&batch));
    for (ULONG i = 0; i < batch.c; ++i) {
      const RECTL& whole = batch.arcl[i];
      const RECTL r{std::max(whole.left, box.left), std::max(whole.top, box.top),
                    std::min(whole.right, box.right), std::min(whole.bottom, box.bottom)};
      if (r.left >= r.right || r.top >= r.bottom) continue;
      if (r.top != bandTop) {
        above = std::move(band);
        band.clear();
        bandTop = r.top;
      }
      const auto joined = std::find_if(above.begin(), above.end(), [&](std::size_t k) {
        return out[k].left == r.left && out[k].right == r.right && out[k].bottom == r.top;
      });
      if (joined != above.end()) {
        out[*joined].bottom = r.bottom;
        band.push_back(*joined);
      } else {
        band.push_back(out.size());
        out.push_back(r);
      }
    }
  } while (more);
  return out;
}

}  // namespace

TextRegionClip::TextRegionClip(PDEV* pdev, STROBJ* str, FONTOBJ* font, CLIPOBJ* clip)
    : pdev_(pdev) {
  if (pdev == nullptr || str == nullptr || font == nullptr || clip == nullptr ||
      pdev->clipPathDepth != 0 || (pdev->pageFlags & kPageBannerSheet) != 0)
    return;
  const RECTL box = textBox(pdev, str, font);
  const std::vector<RECTL> rects = rectsWithin(clip, box);
  if (rects.empty()) {
    hidden_ = true;
    return;
  }
  std::int64_t covered = 0;
  RECTL bounds = rects.front();
  for (const RECTL& r : rects) {
    covered += area(r);
    bounds = {std::min(bounds.left, r.left), std::min(bounds.top, r.top),
              std::max(bounds.right, r.right), std::max(bounds.bottom, r.bottom)};
  }
  if (covered == area(box)) return;
  switch (JobLanguage(pdev)) {
    case Lang::PostScript: {
      PsRegionClipPush(pdev, rects);
      pushed_ = true;
      break;
    }
    case Lang::PclXl:
      XlPushGs(pdev);
      XlNewPath(pdev);
      for (const RECTL& r : rects) {
        const auto w = static_cast<SHORT>(r.right - r.left);
        const auto h = static_cast<SHORT>(r.bottom - r.top);
        XlMoveTo(pdev, static_cast<SHORT>(r.left), static_cast<SHORT>(r.top));
        XlLineRelTo(pdev, w, 0);
        XlLineRelTo(pdev, 0, h);
        XlLineRelTo(pdev, static_cast<SHORT>(-w), 0);
        XlCloseSubPath(pdev);
      }
      XlSetClipMode(pdev, 1);  // even-odd
      XlSetClipIntersect(pdev, 0);
      XlNewPath(pdev);
      pushed_ = true;
      break;
    case Lang::Pcl5:
      rect_ = EngCreateClip();
      if (rect_ != nullptr) {
        rect_->iDComplexity = DC_RECT;
        rect_->iFComplexity = FC_RECT;
        rect_->rclBounds = bounds;
      }
      break;
  }
}

TextRegionClip::~TextRegionClip() {
  if (rect_ != nullptr) EngDeleteClip(rect_);
  if (!pushed_) return;
  if (JobLanguage(pdev_) == Lang::PostScript)
    PsGrestore(pdev_, PsPlace::LineStart);
  else
    XlPopGs(pdev_);
  pdev_->Drawn().ForgetColors();
  FontCacheClear(pdev_);
  pdev_->xl.ropResend = 1;
}

}  // namespace pallux::render
