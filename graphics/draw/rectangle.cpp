// Filled and/or outlined rectangles: PostScript rectangle or path operators, PCL rectangle
// fills, HP-GL/2 rectangles, PCL XL Rectangle.
#include <cctype>
#include <cstring>

#include "graphics/draw/draw.h"
#include "graphics/draw/draw_internal.h"
#include "graphics/pcl5/hpgl2.h"
#include "graphics/pcl5/pcl5.h"
#include "graphics/pclxl/pclxl.h"
#include "graphics/postscript/ps_writer.h"

namespace pallux::render {
namespace {

using draw::Lang;

using draw::kBlack;
using draw::kWhite;
// Both PCL5 branches end by sending this ROP, so the rectangle's own ROP does not stay in force
// for whatever is drawn next.
constexpr int kRopDefault = 252;

// What the brush paints, looked at through its realized brush when it has no solid colour.
struct BrushLook {
  bool present = false;
  bool pattern = false;  // a hatch or pattern
  bool solid = false;    // a solid colour, which is `color`
  DWORD color = 0;
  // Filled only for a hatch or pattern. For other brushes both stay 0, which reads as black, so
  // `pattern` has to be tested first.
  DWORD firstColor = 0;
  DWORD secondColor = 0;
};

// A solid colour in the BRUSHOBJ wins, and the brush is realized only without one. A brush that
// cannot be realized, or is of another kind, comes back with neither `solid` nor `pattern` set.
BrushLook lookAt(const BRUSHOBJ* brush) {
  BrushLook look;
  if (brush == nullptr) return look;
  look.present = true;
  if (brush->iSolidColor != kBrushNotSolid) {
    look.solid = true;
    look.color = brush->iSolidColor & 0xFFFFFF;
    return look;
  }
  const auto* realized =
      static_cast<const RealizedBrush*>(BRUSHOBJ_pvGetRbrush(const_cast<BRUSHOBJ*>(brush)));
  if (realized == nullptr) return look;
  if (realized->kind == kBrushSolid) {
    look.solid = true;
    look.color = realized->firstColor & 0xFFFFFF;
  } else if (realized->kind == kBrushHatch || realized->kind == kBrushPattern) {
    look.pattern = true;
    look.firstColor = realized->firstColor & 0xFFFFFF;
    look.secondColor = realized->secondColor & 0xFFFFFF;
  }
  return look;
}

bool rectEmpty(const RECTL& r) {
  return r.right <= r.left || r.bottom <= r.top;
}

// The application is the word processor whose white fills would cover the overlay.
bool appIsWordpad(const PDEV* pdev) {
  const char* path = pdev->settings.priv.AppPath;
  // The length is bounded by the array, so a path that fills it without a terminator is still read
  // within its limits.
  const std::size_t length = strnlen(path, sizeof pdev->settings.priv.AppPath);
  std::size_t start = 0;
  for (std::size_t i = 0; i < length; ++i)
    if (path[i] == '\\' || path[i] == '/' || path[i] == ':') start = i + 1;
  std::size_t end = length;
  // Searches backwards for the last dot of the file name and stops at `start`, so a dot in a
  // directory name is not taken. For C:\Apps\WordPad.exe, start is 8 and end is 15, which leaves
  // the seven letters compared below. Without a dot the whole name counts.
  for (std::size_t i = length; i > start; --i)
    if (path[i - 1] == '.') {
      end = i - 1;
      break;
    }
  static constexpr char kName[] = "wordpad";
  if (end - start != sizeof kName - 1) return false;
  for (std::size_t i = 0; i < sizeof kName - 1; ++i)
    if (std::tolower(static_cast<unsigned char>(path[start + i])) != kName[i]) return false;
  return true;
}

// Sends the ROP only when it differs from the one last sent or when ropResend asks for it again,
// then records it as the printer's current one.
void xlSetRop(PDEV* pdev, int rop) {
  if (pdev->xl.rop == static_cast<DWORD>(rop) && pdev->xl.ropResend == 0) return;
  XlSetRop(pdev, static_cast<BYTE>(rop));
  pdev->xl.rop = static_cast<DWORD>(rop);
  pdev->xl.ropResend = 0;
}

}  // namespace

// Shared with the path emitter: the PCL XL ROP and the pen and brush selection.
namespace draw {

// The ROP code is the third byte of the ROP3: 0xCC0020 gives 0xCC and 0xF00021 gives 0xF0.
void XlSelectRop(PDEV* pdev, DWORD rop3) {
  xlSetRop(pdev, static_cast<int>((rop3 >> 16) & 0xFF));
}

// PCL XL paints a shape with both the current pen and the current brush, so the one not given must
// be set to null. Otherwise a pen left from an earlier shape would outline a plain fill.
void XlSelectPenAndBrush(PDEV* pdev, const LINEATTRS* line, BRUSHOBJ* brush, DWORD color) {
  if (line != nullptr && brush != nullptr) {
    EmitPen(pdev, line, 1, color);
    EmitBrushPattern(pdev, brush, 1, kModePclXl, 0);
  } else if (brush != nullptr) {
    EmitBrushPattern(pdev, brush, 1, kModePclXl, 0);
    EmitPen(pdev, nullptr, 1, color);
  } else {
    EmitPen(pdev, line, 1, color);
    EmitBrushPattern(pdev, nullptr, 1, kModePclXl, 0);
  }
}

}  // namespace draw

// The rectangle is in 28.4 fixed point, while the clip is passed on unshifted. Returns 0 when
// nothing is sent: no context, an empty rectangle, or a white fill held back for the overlay.
int EmitRectangle(PDEV* pdev, const RECTL& rect, const LINEATTRS* line, BRUSHOBJ* brush,
                  DWORD color, DWORD rop3, const RECTL* clip) {
  if (pdev == nullptr || rectEmpty(rect)) return 0;
  const BrushLook look = lookAt(brush);
  // An empty clip counts as no clip, and the clip is also ignored while a clip path is being
  // recorded.
  const bool clipped = clip != nullptr && !rectEmpty(*clip) && pdev->clipPathDepth == 0;
  color &= 0xFFFFFF;

  if (line == nullptr && look.solid && look.color == kWhite && pdev->settings.priv.OverlayOn != 0 &&
      appIsWordpad(pdev))
    return 0;

  // The edges are shifted first and the size is taken from the results, so rectangles that share
  // an edge still meet on the same pixel. Edges 24 and 56 (1.5 and 3.5) become 1 and 3, a width of
  // 2.
  const LONG x = rect.left >> 4;
  const LONG y = rect.top >> 4;
  const LONG x2 = rect.right >> 4;
  const LONG y2 = rect.bottom >> 4;
  const LONG w = x2 - x;
  const LONG h = y2 - y;
  const int rop = static_cast<int>((rop3 >> 16) & 0xFF);
  const WORD pdl = draw::PdlWord(pdev);
  const bool si = draw::IsPcl5si(pdev);
  // Judged by the `color` argument, not by the brush's own colour.
  const bool grayFill = !look.pattern && color != kBlack && color != kWhite;

  const Lang lang = draw::JobLanguage(pdev);
  bool hpgl = false;
  if (lang == Lang::Pcl5) {
    // An outline or a clip needs the HP-GL/2 edge and window commands. Otherwise a plain black or
    // white fill stays in PCL, and a gray or pattern does so only with the PCL5e bit and when the
    // pattern is not white on white.
    if (line != nullptr || clipped) {
      hpgl = true;
    } else if (look.pattern || grayFill) {
      const bool allWhite = look.pattern && look.firstColor == kWhite && look.secondColor == kWhite;
      hpgl = (pdl & draw::kPdlBitPcl5e) == 0 || allWhite;
    }
  }

  switch (lang) {
    case Lang::PclXl:
      draw::XlSelectRop(pdev, rop3);
      draw::XlSelectPenAndBrush(pdev, line, brush, color);
      // Only the clip belongs inside the push. ROP, pen and brush were set before it, so they
      // survive the pop and pdev->xl.rop still matches the printer.
      XlPushGs(pdev);
      if (clipped)
        XlSetClipRectangle(pdev, static_cast<SHORT>(clip->left), static_cast<SHORT>(clip->top),
                           static_cast<SHORT>(clip->right), static_cast<SHORT>(clip->bottom));
      XlRectangle(pdev, static_cast<SHORT>(x), static_cast<SHORT>(y), static_cast<SHORT>(x2),
                  static_cast<SHORT>(y2));
      XlPopGs(pdev);
      break;

    case Lang::Pcl5:
      if (!hpgl) {
        // The rectangle fill is a PCL command.
        Pcl5UsePcl(pdev, pdev->pcl5);
        Pcl5Rop(pdev, rop);
        if (si && pdev->pcl5.pixelPlacement != 0) {
          Pcl5PixelPlacementGrid(pdev);
          pdev->pcl5.pixelPlacement = 0;
        }
        Pcl5Cursor(pdev, x, y);
        // PCL fill types: 0 is black, 1 is white, and 5 is the current pattern, which has to be
        // selected before the fill.
        int fillType = color == kWhite ? 1 : 0;
        if (look.pattern || grayFill) {
          EmitBrushPattern(pdev, brush, 1, pdl, 0);
          fillType = 5;
        }
        if (si) Pcl5Rop(pdev, rop);
        Pcl5RectangleFill(pdev, w, h, fillType);
        Pcl5Rop(pdev, kRopDefault);
      } else {
        Pcl5UseHpgl2(pdev, pdev->pcl5);
        // The window takes its lower left corner first and then its upper right, hence bottom
        // before top.
        if (clipped) HpglInputWindow(pdev, clip->left, clip->bottom, clip->right, clip->top);
        HpglMergeControl(pdev, rop);
        HpglEnd(pdev);
        if (si && pdev->pcl5.pixelPlacement != 0) {
          HpglPixelPlacement(pdev, 0);
          pdev->pcl5.pixelPlacement = 0;
        }
        HpglMoveTo(pdev, x, y);
        if (brush != nullptr) {
          EmitBrushPattern(pdev, brush, 1, kModeHpgl2, 0);
          if (si) HpglMergeControl(pdev, rop);
          HpglFillRectangle(pdev, w, h);
        }
        if (line != nullptr) {
          EmitPen(pdev, line, 1, color);
          // After a fill the rectangle is still in the polygon buffer and only needs its edge
          // drawn. Without a fill its size has to be given again.
          if (brush != nullptr)
            HpglEdgePolygon(pdev);
          else
            HpglEdgeRectangle(pdev, w, h);
        }
        if (clipped) HpglInputWindowReset(pdev);
        HpglEnd(pdev);
        HpglMergeControl(pdev, kRopDefault);
        HpglEnd(pdev);
      }
      break;

    case Lang::PostScript: {
      // A rectangle that joins a clip path must be a path. `clipped` is false in that case, so no
      // clip is pushed while one is being recorded.
      const bool pathForm =
          (line != nullptr && pdev->ps.ignoreUsed != 0) || pdev->clipPathDepth != 0;
      if (clipped) PsClipRectPush(pdev, *clip, pathForm);
      PsRectOperands(pdev, x, y, w, h, pathForm);
      if (pdev->clipPathDepth != 0) {
        // The rectangle joins the clip path being recorded.
        PsRectAddToPath(pdev);
      } else {
        // The fill comes first so that the outline lies on top of it.
        if (brush != nullptr) {
          EmitBrushPattern(pdev, brush, 1, kModePostScript, 0);
          PsRectFill(pdev, pathForm, line != nullptr);
        }
        if (line != nullptr) {
          EmitPen(pdev, line, 1, color);
          PsRectStroke(pdev, pathForm);
        }
      }
      PsRectEnd(pdev, clipped);
      break;
    }
  }
  // Colours remembered above hold only within this rectangle: the next shape sends its own again.
  pdev->Drawn().ForgetColors();
  return 1;
}

}  // namespace pallux::render
