// The drawing records the engine hands to a driver's path and brush entry points: line
// attributes, brushes and fixed-point points. Only the fields drivers read are kept; the
// layouts are this engine's own.
#pragma once

#include "platform/engine/winddi.h"

using FLOATL = float;

// A value that is an integer for cosmetic pens and a float for geometric pens.
union FLOAT_LONG {
  FLOATL e;
  LONG l;
};
static_assert(sizeof(FLOAT_LONG) == 4);

// LINEATTRS.fl
constexpr FLONG LA_GEOMETRIC = 0x00000001;
constexpr FLONG LA_ALTERNATE = 0x00000002;
constexpr FLONG LA_STARTGAP = 0x00000004;
constexpr FLONG LA_STYLED = 0x00000008;

// LINEATTRS.iJoin
constexpr ULONG JOIN_ROUND = 0;
constexpr ULONG JOIN_BEVEL = 1;
constexpr ULONG JOIN_MITER = 2;

// LINEATTRS.iEndCap
constexpr ULONG ENDCAP_ROUND = 0;
constexpr ULONG ENDCAP_SQUARE = 1;
constexpr ULONG ENDCAP_BUTT = 2;

struct LINEATTRS {
  FLONG fl;
  ULONG iJoin;
  ULONG iEndCap;
  FLOAT_LONG elWidth;
  FLOATL eMiterLimit;
  ULONG cstyle;
  FLOAT_LONG* pstyle;
  FLOAT_LONG elStyleState;
};

// BRUSHOBJ.iSolidColor of a brush that is not a solid colour (look at its realized brush).
constexpr ULONG kBrushNotSolid = 0xFFFFFFFF;

struct BRUSHOBJ {
  ULONG iSolidColor;
  PVOID pvRbrush;  // the driver's realized brush, null until realized
  FLONG flColorType;
};

// A point in 28.4 fixed point (device dots x 16).
struct POINTFIX {
  FIX x;
  FIX y;
};
static_assert(sizeof(POINTFIX) == 8);
