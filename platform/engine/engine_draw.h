// What a device context hands the engine to draw: a path, clip, pen and brush already in
// device space. The engine turns a call into the driver objects (PATHOBJ, CLIPOBJ, BRUSHOBJ,
// XFORMOBJ, LINEATTRS) and calls the driver's entry point when its surface hooks the call,
// else its own renderer; while the surface is banded it records the page's calls and replays
// them for every band. Screen and memory device contexts hand the same records to their own
// back end.
#pragma once

#include <QRegion>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/engine/ddi_draw.h"
#include "platform/engine/font_objects.h"
#include "platform/engine/winddi.h"

namespace pallux::engine {

// Point types of a device path (the values GetPath reports).
constexpr BYTE kPtCloseFigure = 0x01;
constexpr BYTE kPtLineTo = 0x02;
constexpr BYTE kPtBezierTo = 0x04;
constexpr BYTE kPtMoveTo = 0x06;

// A path in device space: 28.4 fixed-point points, one type per point. Every figure starts with
// kPtMoveTo; Bézier points come in threes; kPtCloseFigure is or-ed into a figure's last point.
struct DevicePath {
  std::vector<POINTFIX> points;
  std::vector<BYTE> types;
};

// A pen in device units.
struct DevicePen {
  bool null = false;       // PS_NULL: nothing is stroked
  bool geometric = false;  // cosmetic pens are one pixel wide
  float width = 1.0f;      // device pixels (geometric pens)
  ULONG join = JOIN_ROUND;
  ULONG endCap = ENDCAP_ROUND;
  float miterLimit = 10.0f;
  // Dash and gap lengths, in device pixels for geometric pens and in style units for cosmetic
  // ones; empty for a solid line.
  std::vector<float> style;
  bool alternate = false;  // PS_ALTERNATE: every other pixel
  COLORREF color = 0;
};

// A brush: solid, one of the six hatches, or a pattern bitmap.
struct DeviceBrush {
  enum class Kind { Null, Solid, Hatch, Pattern };
  Kind kind = Kind::Solid;
  COLORREF color = 0;  // solid colour, hatch lines, or a 1-bit pattern's 0 bits' text colour
  ULONG hatch = 0;     // 0..5 (HS_HORIZONTAL ... HS_DIAGCROSS)
  // Pattern: top-down rows of `bitsPerPixel` (1, 4, 8, 16, 24 or 32), each row padded to 32
  // bits; palette entries (0x00BBGGRR) for 1, 4 and 8 bits. A 1-bit pattern without a palette
  // takes the text colour for 0 and the background colour for 1, as GDI draws them.
  LONG width = 0;
  LONG height = 0;
  ULONG bitsPerPixel = 1;
  std::vector<BYTE> bits;
  std::vector<COLORREF> palette;
  // Background for hatches and 1-bit patterns; `opaque` is the background mode (OPAQUE).
  COLORREF background = 0xFFFFFF;
  bool opaque = true;
};

enum class DrawOp { Stroke, Fill, StrokeAndFill };

// One drawing call. `clip` is the device-space clip region; nullopt means the whole surface.
// `mix` is a binary raster operation R2_BLACK (1) .. R2_WHITE (16), applied to foreground and
// background alike. `xform` is the world-to-device matrix (M11, M12, M21, M22) the pen width
// was scaled by, handed to the driver as its XFORMOBJ.
struct DrawCall {
  DrawOp op = DrawOp::Stroke;
  DevicePath path;
  std::optional<QRegion> clip;
  DevicePen pen;
  DeviceBrush brush;
  POINTL brushOrigin{0, 0};
  ULONG mix = 13;        // R2_COPYPEN
  bool winding = false;  // fill rule: alternate (false) or winding (true)
  float xform[4] = {1.0f, 0.0f, 0.0f, 1.0f};
};

// The bits a blit reads (its source or mask), in device-independent form: rows padded to 32
// bits, top row first when topDown. `format` is a BMF_ value; up to 8 bits a pixel `palette`
// holds the colours (0x00BBGGRR), 24 and 32 bits are blue, green, red bytes. `bits` may belong to
// the caller for the length of one call; a recorded call keeps a copy in `owned`.
struct BlitBits {
  LONG width = 0;
  LONG height = 0;
  ULONG format = 0;
  bool topDown = true;
  const BYTE* bits = nullptr;
  std::shared_ptr<const std::vector<BYTE>> owned;
  std::vector<ULONG> palette;

  LONG stride() const {
    return static_cast<LONG>((width * BitsPerPixelOfFormat(format) + 31) / 32 * 4);
  }
};

// One blit in device space. The destination's edges may be given in reverse order to mirror the
// picture; a source rectangle of another size than the destination stretches it in
// `stretchMode`. `rop4`: the ROP3 where the mask has a 1 bit in its low byte, the ROP3 where it
// has a 0 in the next (the same without a mask). `adjustment` goes to a halftoning stretch.
struct BlitCall {
  RECTL destination{};
  std::optional<BlitBits> source;
  RECTL sourceRect{};
  std::optional<BlitBits> mask;
  POINTL maskPoint{0, 0};
  std::optional<QRegion> clip;
  std::optional<DeviceBrush> brush;  // for ROPs that read the pattern
  POINTL brushOrigin{0, 0};
  ULONG rop4 = 0xCCCC;
  ULONG stretchMode = 1;
  std::optional<COLORADJUSTMENT> adjustment;
  POINTL halftoneOrigin{0, 0};
};

// A blit on a device's surface: the driver's DrvBitBlt, DrvStretchBlt or DrvCopyBits when the
// surface hooks it and it succeeds, else EngBitBlt or EngStretchBlt (which, on a surface without
// bits, hand the result to DrvCopyBits). Recorded and replayed band by band like the drawing
// calls. FALSE with the last error on failure.
PALLUX_API BOOL blitOnSurface(SURFOBJ* surface, const BlitCall& call);

// Draws on a surface of a device (the printer device context's surface): the driver's entry
// point when the surface hooks the call and it succeeds, otherwise the engine's renderer on the
// surface's bits (a device surface without bits draws nothing). While the surface is banded the
// call is recorded for the page and replayed band by band. FALSE with the last error on failure.
PALLUX_API BOOL drawOnSurface(SURFOBJ* surface, const DrawCall& call);

// A rectangle filled with a brush and a pattern ROP3 (PatBlt), by EngPaint or the driver.
PALLUX_API BOOL paintOnSurface(SURFOBJ* surface, const RECTL& rect,
                               const std::optional<QRegion>& clip, const DeviceBrush& brush,
                               POINTL brushOrigin, ULONG rop3);

// One text call in device space: the font realized for the device, the text (or glyph indexes)
// laid out from the origin of its first glyph on the baseline, by the font's own advances or by
// `dx` (device pixels along the baseline, one value per UTF-16 unit or glyph). `opaque` is filled
// with the background colour first; `extra` (underline and strike-out bars) with the text colour.
// Both are clipped like the glyphs.
// A font of the driver's own (a device font) realized for text: its face index in the
// driver's list (from 1), the notional-to-device transform (eM11, eM12, eM21, eM22; y
// downwards) and the simulations.
struct DeviceTextFont {
  ULONG face = 0;
  FLOATL matrix[4] = {1, 0, 0, 1};
  bool simulateBold = false;
  bool simulateItalic = false;
  LONG resolution = 0;
};

struct TextCall {
  FontRealization font;
  // A device font in place of `font`: the text's glyph handles in its glyph set (one per UTF-16
  // unit) are `deviceGlyphs`, their positions always come in `dx`, and `fontAdvances` says the
  // positions are the font's own advances (default placement).
  std::optional<DeviceTextFont> device;
  std::vector<HGLYPH> deviceGlyphs;
  bool fontAdvances = false;
  std::u16string text;
  // The text's glyphs in `font` (one per character) when the caller laid it out; may be empty.
  std::vector<HGLYPH> textGlyphs;
  std::vector<HGLYPH> glyphs;  // glyph-index text (ETO_GLYPH_INDEX) when not empty
  POINTL origin{0, 0};
  std::vector<LONG> dx;  // empty: the font's advances
  std::optional<QRegion> clip;
  std::optional<RECTL> opaque;
  std::vector<RECTL> extra;
  COLORREF foreground = 0;
  COLORREF background = 0xFFFFFF;
  ULONG mix = 13;  // R2_COPYPEN
};

// Draws text on a surface: the driver's DrvTextOut when the surface hooks text and it succeeds,
// otherwise EngTextOut on the surface's bits, or, on a surface without bits, the glyphs' outlines
// filled through the path calls. Recorded and replayed like the other calls while banding.
PALLUX_API BOOL textOnSurface(SURFOBJ* surface, const TextCall& call);

// A device's own fonts as the engine asks its driver about them: the metrics of a face
// (DrvQueryFont; the driver's record, valid while the device is), its glyph set as (character,
// glyph handle) pairs (DrvQueryFontTree), and the advance widths of glyphs at a transform in
// 28.4 device pixels (DrvQueryAdvanceWidths with QAW_GETWIDTHS). Null or false with the last
// error when the driver has none.
PALLUX_API const IFIMETRICS* deviceFontMetrics(HDEV device, ULONG face);
PALLUX_API bool deviceFontGlyphSet(HDEV device, ULONG face,
                                   std::vector<std::pair<WCHAR, HGLYPH>>& glyphs);
PALLUX_API bool deviceFontWidths(HDEV device, const DeviceTextFont& font,
                                 const std::vector<HGLYPH>& glyphs, std::vector<LONG>& widths);

}  // namespace pallux::engine
