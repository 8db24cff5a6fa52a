// One chunk of a path: lines and Bezier curves, stroked, filled or both, in the job's language.
// Chunks arrive in order; the first one opens the path (pen, brush, clip), the last one paints
// it. Points are streamed as they are written.
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <vector>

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
constexpr BYTE kXlPointSint16 = 3;

// A point in dots.
using Dot = POINTL;

// The shift drops the four fraction bits and rounds down, also below zero: 40 (2.5 dots) gives 2,
// -8 (-0.5) gives -1.
Dot dotOf(const POINTFIX& p) {
  return {p.x >> 4, p.y >> 4};
}

bool hasStyle(const LINEATTRS* line) {
  return line != nullptr && line->cstyle > 0 && line->pstyle != nullptr;
}

// A styled pen in a colour: HP-GL/2 anchors its dashes at the sub-path's start.
bool anchored(const LINEATTRS* line, const BRUSHOBJ* brush, DWORD color) {
  // Only the three colour bytes count, so a set top byte cannot hide a match with black or white.
  color &= 0xFFFFFF;
  return hasStyle(line) && color != kBlack && color != kWhite && brush == nullptr;
}

// ---- Lines, each point relative to the one before.

void linesXl(PDEV* pdev, std::span<const Dot> dots) {
  // The first dot is already the current position, so n dots give n - 1 offsets. The size must be
  // at least 1 or the subtraction wraps; EmitPath lets through no fewer than 2 points.
  const auto count = static_cast<WORD>(dots.size() - 1);
  // The operator announces the count, so exactly that many offsets must follow it.
  XlLineRelPath(pdev, count, kXlPointSint16);
  XlRelPoints data(pdev);
  for (std::size_t i = 1; i <= count; ++i)
    data.Put(dots[i].x - dots[i - 1].x, dots[i].y - dots[i - 1].y);
}

// ---- Beziers: groups of three points, each relative to the curve's start. A leftover pair
// becomes a curve whose two control points are the pair's first point; a leftover single
// point a line.

struct Curve {
  Dot c1, c2, end;  // relative to the start
};

// The language-neutral form of a Bezier chunk, worked out once by planBeziers and then written by
// one of the three emitters below.
struct BezierPlan {
  std::vector<Curve> curves;
  bool single = false;
  Dot line{};  // the leftover single point, relative to the last curve's end
};

// Six dots show the grouping: dots 1 to 3 make a curve from dot 0, the start moves to dot 3, and
// the leftover dots 4 and 5 become the curve (4, 4, 5). With five dots, dot 4 is left alone and
// becomes a line. The span must not be empty.
BezierPlan planBeziers(std::span<const Dot> dots) {
  BezierPlan plan;
  std::size_t i = 1;
  Dot start = dots[0];
  auto rel = [&start](const Dot& d) { return Dot{d.x - start.x, d.y - start.y}; };
  plan.curves.reserve(dots.size() / 3 + 1);
  for (; i + 2 < dots.size(); i += 3) {
    plan.curves.push_back({rel(dots[i]), rel(dots[i + 1]), rel(dots[i + 2])});
    // Later offsets, those of the leftovers included, are measured from this curve's end; rel sees
    // the change because it holds start by reference.
    start = dots[i + 2];
  }
  const std::size_t left = dots.size() - i;
  if (left == 2) {
    plan.curves.push_back({rel(dots[i]), rel(dots[i]), rel(dots[i + 1])});
  } else if (left == 1) {
    plan.single = true;
    plan.line = rel(dots[i]);
  }
  return plan;
}

void beziersPs(PDEV* pdev, const BezierPlan& plan) {
  for (const Curve& c : plan.curves)
    PsCurveRel(pdev, c.c1.x, c.c1.y, c.c2.x, c.c2.y, c.end.x, c.end.y);
  if (plan.single) PsLineRel(pdev, plan.line.x, plan.line.y);
}

void beziersXl(PDEV* pdev, const BezierPlan& plan) {
  // A chunk of two dots plans no curve, only the single line, and then no Bezier operator may be
  // sent.
  if (!plan.curves.empty()) {
    // The operator counts points, not curves: two curves announce 6.
    XlBezierRelPath(pdev, static_cast<WORD>(plan.curves.size() * 3), kXlPointSint16);
    XlRelPoints data(pdev);
    for (const Curve& c : plan.curves) {
      data.Put(c.c1.x, c.c1.y);
      data.Put(c.c2.x, c.c2.y);
      data.Put(c.end.x, c.end.y);
    }
  }
  if (plan.single)
    XlLineRelTo(pdev, static_cast<SHORT>(plan.line.x), static_cast<SHORT>(plan.line.y));
}

// All offsets go out in one list of control, control, end. A leftover single point makes its
// length one more than a multiple of three.
void beziersHpgl(PDEV* pdev, const BezierPlan& plan) {
  std::vector<Dot> offsets;
  offsets.reserve(plan.curves.size() * 3 + 1);
  for (const Curve& c : plan.curves) offsets.insert(offsets.end(), {c.c1, c.c2, c.end});
  if (plan.single) offsets.push_back(plan.line);
  HpglBeziersRelative(pdev, offsets);
}

}  // namespace

// Works in a fixed order: select tools, push the clip, move to the start, add points, end the
// sub-path, paint, pop the clip. Nothing about the path is kept here between chunks, so the caller
// must pass the same pen, brush, clip, colour and mix with each chunk.
int EmitPath(PDEV* pdev, int count, const POINTFIX* points, const LINEATTRS* line, BRUSHOBJ* brush,
             const RECTL* clip, int fillKind, WORD flags, DWORD color, DWORD rop3) {
  if (pdev == nullptr || points == nullptr || count < 2) return 0;
  // The low byte is a number, not a set of bits (begin is 0), so it is compared as a whole.
  const WORD part = flags & 0xFF;
  const bool startsSub = part == kChunkBegin || part == kChunkWhole;
  const bool endsSub = part == kChunkEnd || part == kChunkWhole;
  const bool startsPath = (flags & kChunkFirst) != 0 && startsSub;
  const bool endsPath = (flags & kChunkLast) != 0 && endsSub;
  const bool closed = (flags & kChunkClosed) != 0;
  const bool evenOdd = fillKind == kFillEvenOdd;
  // While a clip path is being recorded the outline is written as usual, but no clip is pushed and
  // nothing is painted.
  const bool recording = pdev->clipPathDepth != 0;
  const Lang lang = draw::JobLanguage(pdev);
  const bool si = draw::IsPcl5si(pdev);
  const int rop = static_cast<int>((rop3 >> 16) & 0xFF);

  if (lang == Lang::Pcl5) {
    Pcl5UseHpgl2(pdev, pdev->pcl5);
    // The placement is remembered in the device, so it is sent only when it is not yet in force.
    if (si && pdev->pcl5.pixelPlacement == 0) {
      HpglPixelPlacement(pdev, 1);
      pdev->pcl5.pixelPlacement = 1;
    }
  }

  if (startsPath) {
    if (lang == Lang::PclXl) {
      draw::XlSelectRop(pdev, rop3);
      draw::XlSelectPenAndBrush(pdev, line, brush, color);
    } else if (line != nullptr) {
      // With both a pen and a brush only the pen is selected now; the brush follows just before
      // the fill, where the language needs it.
      EmitPen(pdev, line, 1, color);
    } else if (brush != nullptr) {
      EmitBrushPattern(pdev, brush, 1, lang == Lang::PostScript ? kModePostScript : kModeHpgl2, 0);
      if (si) HpglMergeControl(pdev, rop);
    }
    if (clip != nullptr && clip->right > clip->left && clip->bottom > clip->top && !recording)
      EmitClipPush(pdev, *clip);
  }

  // The points in dots: on the stack for a record of the engine's size.
  Dot local[128];
  std::vector<Dot> heap;
  const auto n = static_cast<std::size_t>(count);
  // Up to 128 points stay on the stack. The vector gets its full size before the span takes its
  // address, since a later resize could move the data.
  if (n > std::size(local)) heap.resize(n);
  const std::span<Dot> dots(n > std::size(local) ? heap.data() : local, n);
  for (std::size_t i = 0; i < n; ++i) dots[i] = dotOf(points[i]);
  const Dot& first = dots[0];

  if (startsSub) {
    switch (lang) {
      case Lang::PostScript:
        PsMoveTo(pdev, first.x, first.y);
        PsEndLine(pdev);
        break;
      case Lang::PclXl:
        // Only the path's first sub-path opens a new path; later ones just move, so that all of
        // them are painted together and holes come out.
        if (startsPath) XlNewPath(pdev);
        XlMoveTo(pdev, static_cast<SHORT>(first.x), static_cast<SHORT>(first.y));
        break;
      case Lang::Pcl5:
        // Dashes are anchored only when the sub-path comes in one chunk, because only then are its
        // start and all its points sent together.
        if (part == kChunkWhole && anchored(line, brush, color))
          HpglAnchorCorner(pdev, first.x, first.y);
        HpglMoveTo(pdev, first.x, first.y);
        // Polygon mode is entered once for the path; the later HpglPolygonClose is told by
        // endsPath whether to leave it or go on to another sub-path.
        if (startsPath) HpglPolygonStart(pdev);
        break;
    }
  }

  if (pdev->pointType == kPointsBeziers) {
    const BezierPlan plan = planBeziers(dots);
    switch (lang) {
      case Lang::PostScript:
        beziersPs(pdev, plan);
        break;
      case Lang::PclXl:
        beziersXl(pdev, plan);
        break;
      case Lang::Pcl5:
        beziersHpgl(pdev, plan);
        break;
    }
  } else {
    switch (lang) {
      case Lang::PostScript:
        PsPolylineRel(pdev, dots);
        break;
      case Lang::PclXl:
        linesXl(pdev, dots);
        break;
      case Lang::Pcl5:
        HpglEncodedPolyline(pdev, dots);
        break;
    }
  }

  if (endsSub) {
    switch (lang) {
      case Lang::PostScript:
        if (closed) PsClosePath(pdev);
        break;
      case Lang::PclXl:
        if (closed) XlCloseSubPath(pdev);
        break;
      case Lang::Pcl5:
        // HP-GL/2 closes each polygon by itself. With the pen up that closing edge still bounds
        // the fill but is not drawn as an outline.
        if (!closed) HpglPenUp(pdev);
        HpglPolygonClose(pdev, endsPath);
        break;
    }
  }

  if (endsPath && !recording) {
    switch (lang) {
      case Lang::Pcl5:
        if (brush != nullptr) {
          // At the path's start the pen took the brush's place, so the brush is selected here;
          // without a pen it is already in force.
          if (line != nullptr) EmitBrushPattern(pdev, brush, 1, kModeHpgl2, 0);
          HpglFillPolygon(pdev, evenOdd);
          if (si) HpglMergeControlOff(pdev);
        }
        // The outline comes after the fill so that it lies on top.
        if (line != nullptr) HpglEdgePolygon(pdev);
        break;
      case Lang::PclXl:
        XlSetFillMode(pdev, evenOdd ? 1 : 0);
        XlPaintPath(pdev);
        break;
      case Lang::PostScript:
        if (line != nullptr && brush != nullptr) {
          PsFillStrokeBegin(pdev);
          // Sent between the begin and end of the combined operation with remember 0, so the cache
          // does not record it; the mark set afterwards declares the cached brush out of date.
          EmitBrushPattern(pdev, brush, 0, kModePostScript, 0);
          PsFillStrokeEnd(pdev, evenOdd);
          pdev->ps.drawn.brushInvalid = 1;
        } else if (line != nullptr) {
          PsStroke(pdev);
        } else if (brush != nullptr) {
          PsFill(pdev, evenOdd);
        }
        break;
    }
  }

  // The clip pushed for this path holds until the path is painted.
  const bool popClip = pdev->Drawn().clipPushed != 0 && endsPath;
  switch (lang) {
    case Lang::Pcl5:
      // The window reset is itself HP-GL/2, so it has to go out before HpglEnd.
      if (popClip) EmitClipPop(pdev);
      HpglEnd(pdev);
      if (endsSub && anchored(line, brush, color)) {
        HpglAnchorCornerReset(pdev);
        HpglEnd(pdev);
      }
      break;
    case Lang::PostScript:
      if (popClip)
        EmitClipPop(pdev);
      else
        PsEndLine(pdev);
      break;
    case Lang::PclXl:
      if (popClip) EmitClipPop(pdev);
      break;
  }
  return 1;
}

}  // namespace pallux::render
