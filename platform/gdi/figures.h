// Figures of the drawing calls as GDI paths: ellipses, arcs, pies, chords and rounded rectangles
// as Bézier curves (never flattened on the way to the device), and the operations on paths:
// flattening, widening with a pen, and the region a path encloses.
#pragma once

#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QRegion>

#include <vector>

#include "platform/gdi/dc.h"

namespace pallux::gdi {

// An ellipse inscribed in `box`, starting at its right-hand point; `increasing` runs the
// parametric angle upwards (clockwise on a y-down page).
void addEllipse(Path& path, const QRectF& box, bool increasing);

// A rectangle with corners rounded by ellipses of `corner` width and height, closed.
void addRoundRect(Path& path, const QRectF& box, QSizeF corner, bool increasing);

enum class ArcKind { Arc, ArcTo, Pie, Chord };
// The elliptical arc of `box` from the radial through `start` to the radial through `end`
// (a whole ellipse when they meet); ArcTo continues the current figure with a line to the arc's
// start, Pie adds the lines through the centre and Chord the closing line.
void addArc(Path& path, const QRectF& box, QPointF start, QPointF end, bool increasing,
            ArcKind kind);

// The path with every Bézier replaced by lines no further than `tolerance` from the curve.
Path flatten(const Path& path, double tolerance = 0.25);

// The figures of a flattened path as polygons, each with its closing flag.
struct Figure {
  QPolygonF polygon;
  bool closed = false;
};
std::vector<Figure> figures(const Path& path);

// The region a path encloses, with its figures closed and filled by the rule.
QRegion pathRegion(const Path& path, bool winding);
// The region of polygons (already in region units) filled by the rule.
QRegion polygonRegion(const std::vector<QPolygonF>& polygons, bool winding);

// Conversions between our paths and Qt's, keeping Béziers as cubics.
QPainterPath toPainterPath(const Path& path, bool winding);
// `closeAll` closes every figure (outlines such as a widened path).
Path fromPainterPath(const QPainterPath& path, bool closeAll);

}  // namespace pallux::gdi
