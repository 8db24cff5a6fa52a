// Figures as Bézier paths, flattening, and the regions of paths.
#include "platform/gdi/figures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pallux::gdi {

namespace {

constexpr double kPi = std::numbers::pi;

// Angle 0 is the right end of the box and pi / 2 its bottom, because y grows downwards. A rising
// angle therefore runs clockwise on such a page.
QPointF onEllipse(const QRectF& box, double t) {
  const QPointF c = box.center();
  return QPointF(c.x() + box.width() / 2 * std::cos(t), c.y() + box.height() / 2 * std::sin(t));
}

// Appends the Béziers of the arc from parametric angle `from` sweeping `sweep` radians, in
// pieces of at most a quarter turn.
void appendArc(Path& path, const QRectF& box, double from, double sweep) {
  // The small subtraction keeps rounding noise from adding a piece: a full turn that comes out
  // slightly above 4 quarters still gives 4. A sweep near zero gives one piece.
  const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9)));
  const double step = sweep / pieces;
  // The usual handle length for a circular arc, about 0.5523 of the radius for a quarter turn. It
  // takes the sign of the step, so the same formulas below serve both directions.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  const double rx = box.width() / 2;
  const double ry = box.height() / 2;
  for (int i = 0; i < pieces; ++i) {
    const double a = from + step * i;
    const double b = a + step;
    const QPointF p0 = onEllipse(box, a);
    const QPointF p3 = onEllipse(box, b);
    const QPointF c1(p0.x() - k * rx * std::sin(a), p0.y() + k * ry * std::cos(a));
    const QPointF c2(p3.x() + k * rx * std::sin(b), p3.y() - k * ry * std::cos(b));
    // Adds just the curve, so the caller must already have brought the path to the arc's first
    // point.
    path.bezierTo(c1, c2, p3);
  }
}

// The parametric angle of the radial through `p`.
double radialAngle(const QRectF& box, QPointF p) {
  const QPointF c = box.center();
  const double rx = box.width() / 2;
  const double ry = box.height() / 2;
  if (rx == 0 || ry == 0) return 0;
  // Dividing by the radii turns the box into a unit circle first. In a box of 20 by 10, a point 10
  // right of and 5 below the centre gives 45 degrees, although its true angle is about 27. A box
  // without width or height has returned 0 above, which avoids the division by zero.
  return std::atan2((p.y() - c.y()) / ry, (p.x() - c.x()) / rx);
}

void flattenBezier(std::vector<QPointF>& out, QPointF p0, QPointF p1, QPointF p2, QPointF p3,
                   double tolerance) {
  // Enough segments that the curve strays no further than the tolerance from its chords.
  const double dd =
      std::max(std::hypot(p0.x() - 2 * p1.x() + p2.x(), p0.y() - 2 * p1.y() + p2.y()),
               std::hypot(p1.x() - 2 * p2.x() + p3.x(), p1.y() - 2 * p2.y() + p3.y()));
  // The error shrinks with the square of the segment count, hence the root: a bend of 12 and a
  // tolerance of 0.25 give sqrt(36) = 6 segments. A straight curve gives one, and the upper bound
  // limits the work for huge figures.
  const int n = std::clamp(static_cast<int>(std::ceil(std::sqrt(0.75 * dd / tolerance))), 1, 1000);
  // Starts at 1 because the caller already has p0 in its output; the last step has t = 1 and lands
  // on p3.
  for (int i = 1; i <= n; ++i) {
    const double t = static_cast<double>(i) / n;
    const double u = 1 - t;
    out.push_back(p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) +
                  p3 * (t * t * t));
  }
}

}  // namespace

void addEllipse(Path& path, const QRectF& box, bool increasing) {
  path.reserve(path.points.size() + 13);  // a move and four curves
  path.moveTo(onEllipse(box, 0));
  appendArc(path, box, 0, increasing ? 2 * kPi : -2 * kPi);
  path.closeFigure();
}

void addRoundRect(Path& path, const QRectF& box, QSizeF corner, bool increasing) {
  // A corner no larger than the box keeps opposite corners from crossing. At the full width and
  // height the four arcs meet and form an ellipse.
  const double w = std::min(std::fabs(corner.width()), box.width());
  const double h = std::min(std::fabs(corner.height()), box.height());
  path.reserve(path.points.size() + 16);  // a move, four curves and three lines at most
  if (w <= 0 || h <= 0) {
    const QPointF corners[4] = {box.topRight(), box.topLeft(), box.bottomLeft(), box.bottomRight()};
    path.moveTo(corners[0]);
    // Both directions start at the top right. Rising visits corners 3, 2, 1 (bottom right, bottom
    // left, top left), the others 1, 2, 3.
    for (int i = 1; i < 4; ++i) path.lineTo(corners[increasing ? 4 - i : i]);
    path.closeFigure();
    return;
  }
  // Corner ellipses in the order the figure passes them (decreasing: top right, top left,
  // bottom left, bottom right), each a quarter turn.
  const double l = box.left(), t = box.top(), r = box.right(), b = box.bottom();
  const QRectF tr(r - w, t, w, h), tl(l, t, w, h), bl(l, b - h, w, h), br(r - w, b - h, w, h);
  struct Corner {
    QRectF box;
    double from;
  };
  // Each angle is where the figure enters that corner. Falling from 0 to -pi / 2, the top right
  // corner runs from the right side up to the top; the rising table enters the bottom right at 0
  // instead.
  const Corner decreasing[4] = {{tr, 0}, {tl, -kPi / 2}, {bl, -kPi}, {br, kPi / 2}};
  const Corner rising[4] = {{br, 0}, {bl, kPi / 2}, {tl, kPi}, {tr, -kPi / 2}};
  const Corner* order = increasing ? rising : decreasing;
  const double sweep = increasing ? kPi / 2 : -kPi / 2;
  path.moveTo(onEllipse(order[0].box, order[0].from));
  for (int i = 0; i < 4; ++i) {
    // The straight side from the end of the previous corner to the start of this one. The fourth
    // side comes from closing the figure.
    if (i > 0) path.lineTo(onEllipse(order[i].box, order[i].from));
    appendArc(path, order[i].box, order[i].from, sweep);
  }
  path.closeFigure();
}

void addArc(Path& path, const QRectF& box, QPointF start, QPointF end, bool increasing,
            ArcKind kind) {
  path.reserve(path.points.size() + 14);  // a move or line, four curves and a line at most
  const double a = radialAngle(box, start);
  const double b = radialAngle(box, end);
  // The loops below bring the sweep into one turn in the wanted direction. From 0 to -pi / 2 with
  // a rising angle, -pi / 2 becomes 3 pi / 2. Equal radials give 0, which becomes a full turn, so
  // they draw the whole ellipse.
  double sweep = increasing ? b - a : a - b;
  while (sweep <= 1e-9) sweep += 2 * kPi;
  while (sweep > 2 * kPi + 1e-9) sweep -= 2 * kPi;
  const QPointF first = onEllipse(box, a);
  // ArcTo joins on to the path's current point with a line; the other kinds open a figure at the
  // arc's start.
  if (kind == ArcKind::ArcTo)
    path.lineTo(first);
  else
    path.moveTo(first);
  appendArc(path, box, a, increasing ? sweep : -sweep);
  // Closing the figure then supplies the second radius, from the centre back to the arc's start.
  if (kind == ArcKind::Pie) path.lineTo(box.center());
  if (kind == ArcKind::Pie || kind == ArcKind::Chord) path.closeFigure();
}

Path flatten(const Path& path, double tolerance) {
  Path out;
  std::vector<QPointF> points;
  for (std::size_t i = 0; i < path.points.size(); ++i) {
    const BYTE type = path.types[i] & ~PT_CLOSEFIGURE;
    // A curve needs the point before it and two more after it. A Bézier point without them is kept
    // as the end of a line, which keeps the reads below within the path.
    if (type != PT_BEZIERTO || i == 0 || i + 2 >= path.points.size()) {
      out.add(path.points[i], type == PT_BEZIERTO ? PT_LINETO : type);
      if (path.types[i] & PT_CLOSEFIGURE) out.closeFigure();
      continue;
    }
    points.clear();
    flattenBezier(points, path.points[i - 1], path.points[i], path.points[i + 1],
                  path.points[i + 2], tolerance);
    for (QPointF p : points) out.lineTo(p);
    // The close flag sits on the curve's third point, so it is carried over to the last point of
    // the flattened run.
    if (path.types[i + 2] & PT_CLOSEFIGURE) out.closeFigure();
    i += 2;
  }
  return out;
}

std::vector<Figure> figures(const Path& path) {
  std::vector<Figure> out;
  const Path flat = flatten(path);
  for (std::size_t i = 0; i < flat.points.size(); ++i) {
    // Also opens a figure when the path does not begin with a move, so that back() below has one
    // to refer to.
    if (flat.types[i] == PT_MOVETO || out.empty()) out.push_back({});
    out.back().polygon << flat.points[i];
    if (flat.types[i] & PT_CLOSEFIGURE) out.back().closed = true;
  }
  return out;
}

QRegion polygonRegion(const std::vector<QPolygonF>& polygons, bool winding) {
  // One polygon through every figure, each reached from and left back to one common point: the
  // two passes of each connecting edge cancel under either fill rule.
  QPolygon joined;
  QPoint origin;
  for (const QPolygonF& polygon : polygons) {
    // Fewer than three points enclose no area. Skipping them here also means that the common point
    // comes from the first polygon that is used.
    if (polygon.size() < 3) continue;
    const QPolygon p = polygon.toPolygon();
    if (joined.isEmpty()) origin = p.first();
    // With a first polygon starting at O and a second at B, the points run O ... O, B ... B, O.
    // The edge from O to B is thus passed once each way.
    joined << p << p.first();
    if (p.first() != origin) joined << origin;
  }
  if (joined.size() < 3) return {};
  return QRegion(joined, winding ? Qt::WindingFill : Qt::OddEvenFill);
}

QRegion pathRegion(const Path& path, bool winding) {
  std::vector<QPolygonF> polygons;
  // Open figures are taken too, and the region treats them as closed. The polygons can be moved
  // out because the list of figures is temporary.
  for (Figure& f : figures(path)) polygons.push_back(std::move(f.polygon));
  return polygonRegion(polygons, winding);
}

QPainterPath toPainterPath(const Path& path, bool winding) {
  QPainterPath out;
  out.setFillRule(winding ? Qt::WindingFill : Qt::OddEvenFill);
  for (std::size_t i = 0; i < path.points.size(); ++i) {
    const BYTE type = path.types[i] & ~PT_CLOSEFIGURE;
    if (type == PT_MOVETO) {
      out.moveTo(path.points[i]);
    } else if (type == PT_BEZIERTO && i + 2 < path.points.size()) {
      out.cubicTo(path.points[i], path.points[i + 1], path.points[i + 2]);
      // Steps to the curve's last point, so that the check for the close flag below looks at the
      // point that carries it.
      i += 2;
    } else {
      out.lineTo(path.points[i]);
    }
    if (path.types[i] & PT_CLOSEFIGURE) out.closeSubpath();
  }
  return out;
}

Path fromPainterPath(const QPainterPath& path, bool closeAll) {
  Path out;
  QPointF figureStart;
  auto endFigure = [&] {
    if (closeAll) out.closeFigure();
  };
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    const QPointF p(e.x, e.y);
    switch (e.type) {
      case QPainterPath::MoveToElement:
        // A move ends the figure before it; the first one has nothing before it to end.
        if (i > 0) endFigure();
        out.moveTo(p);
        figureStart = p;
        break;
      case QPainterPath::LineToElement:
        // Qt closes a figure with a line back to its start where GDI marks the last point.
        if (closeAll && p == figureStart) break;
        out.lineTo(p);
        break;
      case QPainterPath::CurveToElement: {
        const QPainterPath::Element c2 = path.elementAt(i + 1);
        const QPainterPath::Element end = path.elementAt(i + 2);
        out.bezierTo(p, QPointF(c2.x, c2.y), QPointF(end.x, end.y));
        // Qt stores a curve as three elements, the first control point followed by two data
        // elements, so the two already read are passed over.
        i += 2;
        break;
      }
      default:
        break;
    }
  }
  // No move follows the last figure, so it is ended here, unless the path has no points to mark.
  if (!out.empty()) endFigure();
  return out;
}

}  // namespace pallux::gdi
