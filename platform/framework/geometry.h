// The framework's point, size and rectangle: the window layer's structures with the usual
// arithmetic. They convert to and from POINT, SIZE and RECT, so every call that takes one takes
// them.
#pragma once

#include <algorithm>

#include "platform/ui/core/winuser.h"

// Adds constructors, operators and rectangle arithmetic to SIZE, POINT and RECT by inheritance,
// without new data members or virtual functions, so the objects keep the layout of the plain
// structures. A point plus or minus a size is a point, and the difference of two points is a size.
// Rectangles treat right and bottom as exclusive, and edges are stored as given, even inverted,
// until NormalizeRect swaps them.
class CSize : public SIZE {
 public:
  CSize() : SIZE{0, 0} {}
  CSize(int x, int y) : SIZE{x, y} {}
  CSize(const SIZE& s) : SIZE(s) {}  // NOLINT
  bool operator==(const CSize& o) const { return cx == o.cx && cy == o.cy; }
};

class CPoint : public POINT {
 public:
  CPoint() : POINT{0, 0} {}
  CPoint(int x0, int y0) : POINT{x0, y0} {}
  CPoint(const POINT& p) : POINT(p) {}  // NOLINT
  // The point of a mouse message's lParam (signed coordinates).
  explicit CPoint(LPARAM lParam) : POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)} {}
  void Offset(int dx, int dy) {
    x += dx;
    y += dy;
  }
  operator LPPOINT() { return this; }  // NOLINT
  bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
  CPoint operator+(const CSize& s) const { return {x + s.cx, y + s.cy}; }
  CPoint operator-(const CSize& s) const { return {x - s.cx, y - s.cy}; }
  CSize operator-(const POINT& p) const { return {x - p.x, y - p.y}; }
};

class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  CRect(const RECT& r) : RECT(r) {}  // NOLINT
  CRect(const POINT& topLeft, const SIZE& size)
      : RECT{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy} {}

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return {Width(), Height()}; }
  CPoint TopLeft() const { return {left, top}; }
  CPoint BottomRight() const { return {right, bottom}; }
  // Integer division rounds toward zero: edges 0 and 5 give 2, edges -5 and 0 give -2.
  CPoint CenterPoint() const { return {(left + right) / 2, (top + bottom) / 2}; }
  // Inverted rectangles count as empty too. {5, 5, 5, 5} is empty but not null, since IsRectNull
  // wants four zeros.
  BOOL IsRectEmpty() const { return right <= left || bottom <= top; }
  BOOL IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  BOOL PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  void SetRect(int l, int t, int r, int b) { *this = CRect(l, t, r, b); }
  void SetRectEmpty() { SetRect(0, 0, 0, 0); }
  void OffsetRect(int dx, int dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
  }
  void OffsetRect(POINT p) { OffsetRect(p.x, p.y); }
  // Moves each edge, so the width grows by twice dx. Negative values shrink and can invert: edges
  // 0 and 10 with dx -6 become 6 and 4.
  void InflateRect(int dx, int dy) {
    left -= dx;
    right += dx;
    top -= dy;
    bottom += dy;
  }
  void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
  void NormalizeRect() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
  }
  // The overlap of two rectangles; FALSE (and an empty rectangle) when they do not overlap.
  BOOL IntersectRect(const RECT& a, const RECT& b) {
    *this = CRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                  std::min(a.bottom, b.bottom));
    // Rectangles that merely touch end up here: right edge 10 against left edge 10 leaves no
    // width. Zeroing the result keeps inverted edges from reaching the caller.
    if (IsRectEmpty()) {
      SetRectEmpty();
      return FALSE;
    }
    return TRUE;
  }
  // Gives the bounding box, gaps included: {0, 0, 2, 2} and {8, 8, 10, 10} make {0, 0, 10, 10}.
  BOOL UnionRect(const RECT& a, const RECT& b) {
    *this = CRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                  std::max(a.bottom, b.bottom));
    return !IsRectEmpty();
  }
  BOOL EqualRect(const RECT& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool operator==(const RECT& o) const { return EqualRect(o) != 0; }
  operator LPRECT() { return this; }         // NOLINT
  operator LPCRECT() const { return this; }  // NOLINT
};
