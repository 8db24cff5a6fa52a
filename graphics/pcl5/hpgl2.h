// The HP-GL/2 writers of a PCL5 job: one instruction (or a fixed pair) each, built by the
// encoder (pcl5_encoder.h), without the terminating ";" unless the name says so: HpglEnd writes
// it where the stream has one. Coordinates in plotter units as the page's scaling makes them
// (dots). Same contract as the PCL5 writers (pcl5.h): the writer's result, no cache, no checks;
// the callers enter HP-GL/2 first.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "graphics/output/output_state.h"
#include "platform/base/windef.h"

namespace pallux::render {

// The terminator ";".
int HpglEnd(OutputDevice* dev);

// Input window: the rectangle (corners as given), or none ("IW").
int HpglInputWindow(OutputDevice* dev, int x1, int y1, int x2, int y2);
int HpglInputWindowReset(OutputDevice* dev);
// Merge control: the ROP3 for pen 1 ("MC1,rop"), or off ("MC0").
int HpglMergeControl(OutputDevice* dev, int rop3);
int HpglMergeControlOff(OutputDevice* dev);
// Pixel placement: 0 grid intersection, 1 grid centred.
int HpglPixelPlacement(OutputDevice* dev, int placement);

// Pen moves: pen up to an absolute point ("PAPU"), and absolute plotting ("PA"), in whole or
// fractional units; the anchor corner at a point and its reset.
int HpglMoveTo(OutputDevice* dev, int x, int y);
int HpglMoveTo(OutputDevice* dev, float x, float y);
int HpglPlotAbsolute(OutputDevice* dev, int x, int y);
int HpglPlotAbsolute(OutputDevice* dev, float x, float y);
int HpglPenUp(OutputDevice* dev);
int HpglAnchorCorner(OutputDevice* dev, int x, int y);
int HpglAnchorCornerReset(OutputDevice* dev);

// Rectangles at the pen of w by h: filled ("RR"), edged ("ER").
int HpglFillRectangle(OutputDevice* dev, int width, int height);
int HpglEdgeRectangle(OutputDevice* dev, int width, int height);

// Polygon mode: start ("PM"), close the subpolygon and go on (1) or end the polygon (2); the
// polygon edged ("EP") and filled (even-odd, or non-zero winding "FP1").
int HpglPolygonStart(OutputDevice* dev);
int HpglPolygonClose(OutputDevice* dev, bool last);
int HpglEdgePolygon(OutputDevice* dev);
int HpglFillPolygon(OutputDevice* dev, bool evenOdd);

// Lines through the points, each relative to the one before, in the base-64 encoded form, with
// its ";". Nothing but "PE;" for fewer than two points.
int HpglEncodedPolyline(OutputDevice* dev, std::span<const POINTL> points);
// Pen down, then relative Bezier curves: the offsets of the points as one comma list (three per
// curve; a pair or a single point at the end as the stream gives them).
int HpglBeziersRelative(OutputDevice* dev, std::span<const POINTL> offsets);

// Pens: the width in thousandths of a millimetre (written with three decimals), line cap and
// join ("LA1,capLA2,join" and ";"), solid lines ("LT"), and the user line type 8 of the shares
// given in thousandths of a percent, repeated every `lengthThousandths` of a millimetre.
int HpglPenWidth(OutputDevice* dev, std::int64_t thousandths);
int HpglLineAttributes(OutputDevice* dev, int cap, int join);
int HpglSolidLine(OutputDevice* dev);
int HpglDashedLine(OutputDevice* dev, std::span<const std::int64_t> shares,
                   std::int64_t lengthThousandths);

// Colours of the pen ("SV") and of fills ("FT"), each with its ";": white, solid black, and the
// raster fill `index`; the raster fill's definition: width by height cells, one byte per cell
// (non-zero is black), row after row, with its ";".
int HpglPenWhite(OutputDevice* dev);
int HpglFillWhite(OutputDevice* dev);
int HpglPenSolid(OutputDevice* dev);
int HpglFillSolid(OutputDevice* dev);
int HpglPenRasterFill(OutputDevice* dev, int index);
int HpglFillRasterFill(OutputDevice* dev, int index);
int HpglRasterFillDefinition(OutputDevice* dev, int index, int width, int height,
                             const BYTE* cells);

// Labels: character fill mode (1 filled, 2 edged) with the label origin 21, both with ";"; the
// absolute direction (default, or run and rise), the character size in centimetres (or the
// default); a label of the pieces' bytes (control bytes left out) ended by ETX.
int HpglLabelSetup(OutputDevice* dev, int fillMode);
int HpglDirectionDefault(OutputDevice* dev);
int HpglDirection(OutputDevice* dev, float run, float rise);
int HpglCharacterSize(OutputDevice* dev, float width, float height);
int HpglCharacterSizeDefault(OutputDevice* dev);
int HpglLabel(OutputDevice* dev, std::span<const std::string> pieces);

// Fonts: a soft or disk font by id as the standard font ("FI id SS"); a printer font by its
// characteristics as the standard font (symbol set, fixed with its pitch or proportional with
// its height in points, style, stroke weight, typeface), with ";SB0SS;".
int HpglSelectFontById(OutputDevice* dev, int id);
int HpglSelectFixedFont(OutputDevice* dev, int symbolSet, float pitch, int style, int strokeWeight,
                        std::string_view typeface);
int HpglSelectProportionalFont(OutputDevice* dev, int symbolSet, int height, int style,
                               int strokeWeight, std::string_view typeface);

}  // namespace pallux::render
