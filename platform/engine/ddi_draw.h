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

struct RECTFX {
  FIX xLeft;
  FIX yTop;
  FIX xRight;
  FIX yBottom;
};

// ---- Paths ----

// PATHOBJ.fl
constexpr FLONG PO_BEZIERS = 0x00000001;
constexpr FLONG PO_ELLIPSE = 0x00000002;
constexpr FLONG PO_ALL_INTEGERS = 0x00000004;

struct PATHOBJ {
  FLONG fl;
  ULONG cCurves;  // lines and Bezier curves in the path
};

// PATHDATA.flags
constexpr FLONG PD_BEGINSUBPATH = 0x00000001;
constexpr FLONG PD_ENDSUBPATH = 0x00000002;
constexpr FLONG PD_RESETSTYLE = 0x00000004;
constexpr FLONG PD_CLOSEFIGURE = 0x00000008;
constexpr FLONG PD_BEZIERS = 0x00000010;
constexpr FLONG PD_ALL = 0x0000001F;

// One run of points handed out by PATHOBJ_bEnum. A record that begins a sub-path starts with
// the sub-path's first point; any other record continues from the last point of the one
// before. With PD_BEZIERS the points after the start are Bezier control points in threes.
struct PATHDATA {
  FLONG flags;
  ULONG count;
  POINTFIX* pptfx;
};

// The most points one PATHDATA record holds.
constexpr ULONG kPathEnumChunk = 64;

PALLUX_EXPORT void WINAPI PATHOBJ_vEnumStart(PATHOBJ* path);
// The next record; TRUE while more records follow it.
PALLUX_EXPORT BOOL WINAPI PATHOBJ_bEnum(PATHOBJ* path, PATHDATA* data);
// The bounds of the path's points (control points included), in 28.4.
PALLUX_EXPORT void WINAPI PATHOBJ_vGetBounds(PATHOBJ* path, RECTFX* bounds);
// An empty path; points are added with the engine's path builder (engine_objects.h).
PALLUX_EXPORT PATHOBJ* WINAPI EngCreatePath();
PALLUX_EXPORT void WINAPI EngDeletePath(PATHOBJ* path);

// ---- Clipping ----

// CLIPOBJ.iDComplexity
constexpr BYTE DC_TRIVIAL = 0;  // nothing is clipped (within the surface)
constexpr BYTE DC_RECT = 1;     // one rectangle, rclBounds
constexpr BYTE DC_COMPLEX = 3;  // enumerate the rectangles
// CLIPOBJ.iFComplexity
constexpr BYTE FC_RECT = 1;
constexpr BYTE FC_RECT4 = 2;
constexpr BYTE FC_COMPLEX = 3;
// CLIPOBJ.iMode
constexpr BYTE TC_RECTANGLES = 0;
constexpr BYTE TC_PATHOBJ = 2;

struct CLIPOBJ {
  ULONG iUniq;
  RECTL rclBounds;
  BYTE iDComplexity;
  BYTE iFComplexity;
  BYTE iMode;
  BYTE fjOptions;
};

// CLIPOBJ_cEnumStart type and directions.
constexpr ULONG CT_RECTANGLES = 0;
constexpr ULONG CD_RIGHTDOWN = 0;
constexpr ULONG CD_LEFTDOWN = 1;
constexpr ULONG CD_RIGHTUP = 2;
constexpr ULONG CD_LEFTUP = 3;
constexpr ULONG CD_ANY = 4;
// cEnumStart's answer when there are more rectangles than the caller's limit.
constexpr ULONG kClipManyRects = 0xFFFFFFFF;

struct ENUMRECTS {
  ULONG c;
  RECTL arcl[1];
};

// Starts enumerating the clip's rectangles in a direction; the number of rectangles, or
// kClipManyRects when there are more than cLimit (0: no limit).
PALLUX_EXPORT ULONG WINAPI CLIPOBJ_cEnumStart(CLIPOBJ* clip, BOOL all, ULONG type, ULONG direction,
                                              ULONG limit);
// Fills the ENUMRECTS of cj bytes with the next rectangles; TRUE while more follow.
PALLUX_EXPORT BOOL WINAPI CLIPOBJ_bEnum(CLIPOBJ* clip, ULONG cj, ULONG* buffer);
// The clip's outline as closed figures (freed by EngDeletePath).
PALLUX_EXPORT PATHOBJ* WINAPI CLIPOBJ_ppoGetPath(CLIPOBJ* clip);

// ---- Transforms ----

struct XFORMOBJ {
  ULONG ulReserved;
};

struct XFORML {
  FLOATL eM11;
  FLOATL eM12;
  FLOATL eM21;
  FLOATL eM22;
  FLOATL eDx;
  FLOATL eDy;
};

// XFORMOBJ_iGetXform results.
constexpr ULONG GX_IDENTITY = 0;
constexpr ULONG GX_OFFSET = 1;
constexpr ULONG GX_SCALE = 2;
constexpr ULONG GX_GENERAL = 3;
constexpr ULONG kXformError = 0xFFFFFFFF;

// The transform's kind; with out, its elements.
PALLUX_EXPORT ULONG WINAPI XFORMOBJ_iGetXform(XFORMOBJ* xform, XFORML* out);

// XFORMOBJ_bApplyXform modes: whole units to whole units, the inverse, whole units to 28.4, and
// 28.4 back through the inverse to whole units.
constexpr ULONG XF_LTOL = 0;
constexpr ULONG XF_INV_LTOL = 1;
constexpr ULONG XF_LTOFX = 2;
constexpr ULONG XF_INV_FXTOL = 3;

// Maps count POINTL (x' = eM11 x + eM21 y + eDx, y' = eM12 x + eM22 y + eDy), rounding to the
// nearest; FALSE for a bad mode or argument or a transform that cannot be inverted.
PALLUX_EXPORT BOOL WINAPI XFORMOBJ_bApplyXform(XFORMOBJ* xform, ULONG mode, ULONG count, PVOID in,
                                               PVOID out);

// ---- Brushes ----

// The driver's realized brush, realized through DrvRealizeBrush on first use; null when the
// driver could not realize it.
PALLUX_EXPORT PVOID WINAPI BRUSHOBJ_pvGetRbrush(BRUSHOBJ* brush);
// Room of cj bytes for the realized brush, from DrvRealizeBrush; kept with the brush.
PALLUX_EXPORT PVOID WINAPI BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* brush, ULONG cj);
// The brush's colour as 0x00BBGGRR (a pattern brush: its foreground), 0xFFFFFFFF when none.
PALLUX_EXPORT ULONG WINAPI BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* brush);

// ---- The engine's renderers (surfaces with bits) ----

// EngFillPath / EngStrokeAndFillPath options.
constexpr FLONG FP_ALTERNATEMODE = 0x00000001;
constexpr FLONG FP_WINDINGMODE = 0x00000002;

// A MIX: the foreground ROP2 (R2_BLACK 1 .. R2_WHITE 16) in the low byte, the background one
// (hatch gaps of an opaque brush) in the next.
PALLUX_EXPORT BOOL WINAPI EngStrokePath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip,
                                        XFORMOBJ* xform, BRUSHOBJ* brush, POINTL* brushOrigin,
                                        LINEATTRS* line, MIX mix);
PALLUX_EXPORT BOOL WINAPI EngFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip,
                                      BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix, FLONG options);
PALLUX_EXPORT BOOL WINAPI EngStrokeAndFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip,
                                               XFORMOBJ* xform, BRUSHOBJ* stroke, LINEATTRS* line,
                                               BRUSHOBJ* fill, POINTL* brushOrigin, MIX mix,
                                               FLONG options);
// Fills the clip's area with the brush.
PALLUX_EXPORT BOOL WINAPI EngPaint(SURFOBJ* surface, CLIPOBJ* clip, BRUSHOBJ* brush,
                                   POINTL* brushOrigin, MIX mix);

// The drawing entry points of a driver's table.
using PFN_DrvStrokePath = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*,
                                   LINEATTRS*, MIX);
using PFN_DrvFillPath = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG);
using PFN_DrvStrokeAndFillPath = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*,
                                          LINEATTRS*, BRUSHOBJ*, POINTL*, MIX, FLONG);
using PFN_DrvPaint = BOOL (*)(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX);
using PFN_DrvRealizeBrush = BOOL (*)(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG);
using PFN_DrvBitBlt = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*,
                               POINTL*, BRUSHOBJ*, POINTL*, ROP4);
