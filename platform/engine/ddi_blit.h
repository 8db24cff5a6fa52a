// Blits: bitmaps copied, combined and stretched onto surfaces by the engine (EngBitBlt,
// EngCopyBits, EngStretchBlt), the clip objects a driver makes for them (EngCreateClip), and the
// colour adjustment applied when the engine halftones.
#pragma once

#include "platform/engine/ddi_draw.h"
#include "platform/engine/ddi_image.h"
#include "platform/engine/winddi.h"

// How a source is fitted to a destination of another size (the stretch modes).
constexpr ULONG BLACKONWHITE = 1;  // shrinking keeps black: the pixels dropped are and-ed in
constexpr ULONG WHITEONBLACK = 2;  // shrinking keeps white: the pixels dropped are or-ed in
constexpr ULONG COLORONCOLOR = 3;  // the pixels dropped are left out
constexpr ULONG HALFTONE = 4;      // averaged, adjusted and halftoned to the device's format

// Colour adjustment for halftoning. Gammas are in ten-thousandths (10000 = 1.0), reference black
// and white in ten-thousandths of full scale; the others from -100 to 100.
struct COLORADJUSTMENT {
  WORD caSize;
  WORD caFlags;
  WORD caIlluminantIndex;
  WORD caRedGamma;
  WORD caGreenGamma;
  WORD caBlueGamma;
  WORD caReferenceBlack;
  WORD caReferenceWhite;
  SHORT caContrast;
  SHORT caBrightness;
  SHORT caColorfulness;
  SHORT caRedGreenTint;
};
static_assert(sizeof(COLORADJUSTMENT) == 24);

// COLORADJUSTMENT.caFlags.
constexpr WORD CA_NEGATIVE = 0x0001;    // the picture is a negative: levels are inverted
constexpr WORD CA_LOG_FILTER = 0x0002;  // a logarithmic curve lightens the dark levels

// COLORADJUSTMENT.caIlluminantIndex: the light the picture is to be seen under.
constexpr WORD ILLUMINANT_DEVICE_DEFAULT = 0;
constexpr WORD ILLUMINANT_A = 1;    // tungsten lamp
constexpr WORD ILLUMINANT_B = 2;    // noon sunlight
constexpr WORD ILLUMINANT_C = 3;    // average daylight
constexpr WORD ILLUMINANT_D50 = 4;  // 5000 K
constexpr WORD ILLUMINANT_D55 = 5;
constexpr WORD ILLUMINANT_D65 = 6;  // standard daylight, the device default
constexpr WORD ILLUMINANT_D75 = 7;
constexpr WORD ILLUMINANT_F2 = 8;  // cool white fluorescent
constexpr WORD ILLUMINANT_MAX_INDEX = ILLUMINANT_F2;

// The ranges the engine accepts.
constexpr WORD RGB_GAMMA_MIN = 2500;
constexpr WORD RGB_GAMMA_MAX = 65000;
constexpr WORD REFERENCE_BLACK_MIN = 0;
constexpr WORD REFERENCE_BLACK_MAX = 4000;
constexpr WORD REFERENCE_WHITE_MIN = 6000;
constexpr WORD REFERENCE_WHITE_MAX = 10000;
constexpr SHORT COLOR_ADJ_MIN = -100;
constexpr SHORT COLOR_ADJ_MAX = 100;

// Clip objects for a driver's own use: an empty clip (DC_TRIVIAL) whose bounds and complexity the
// driver sets (a DC_RECT clip is its rclBounds), freed with EngDeleteClip.
PALLUX_EXPORT CLIPOBJ* WINAPI EngCreateClip();
PALLUX_EXPORT void WINAPI EngDeleteClip(CLIPOBJ* clip);

// Combines source, pattern (the brush) and destination into the target rectangle through a ROP4:
// its low byte is the ROP3 where the mask has a 1 bit, its second byte the ROP3 where it has a
// 0 (without a mask the low byte applies everywhere). Source pixels go through the translation
// (none: from the source surface's colours to the target's); the clip and the target's edges
// limit what changes. A device surface without bits is drawn by handing the result to the
// driver's DrvCopyBits. FALSE with ERROR_INVALID_PARAMETER on a missing surface, rectangle or
// source point the ROP needs.
PALLUX_EXPORT BOOL WINAPI EngBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                                    XLATEOBJ* xlate, RECTL* targetRect, POINTL* sourcePoint,
                                    POINTL* maskPoint, BRUSHOBJ* brush, POINTL* brushOrigin,
                                    ROP4 rop4);
// EngBitBlt with SRCCOPY and no mask or brush.
PALLUX_EXPORT BOOL WINAPI EngCopyBits(SURFOBJ* destination, SURFOBJ* source, CLIPOBJ* clip,
                                      XLATEOBJ* xlate, RECTL* destinationRect, POINTL* sourcePoint);
// Fits the source rectangle to the destination rectangle in a stretch mode; a destination whose
// edges are given in reverse order mirrors the picture on that axis. HALFTONE averages the
// source pixels each destination pixel covers, applies the colour adjustment (none: the
// defaults) and halftones to the device's halftone format (DEVINFO.iDitherFormat) with the
// halftone origin; a device surface then receives the result through its DrvCopyBits.
PALLUX_EXPORT BOOL WINAPI EngStretchBlt(SURFOBJ* destination, SURFOBJ* source, SURFOBJ* mask,
                                        CLIPOBJ* clip, XLATEOBJ* xlate, COLORADJUSTMENT* adjustment,
                                        POINTL* halftoneOrigin, RECTL* destinationRect,
                                        RECTL* sourceRect, POINTL* maskPoint, ULONG mode);

// The blit entry points of a driver's table.
using PFN_DrvCopyBits = BOOL (*)(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*);
using PFN_DrvStretchBlt = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*,
                                   COLORADJUSTMENT*, POINTL*, RECTL*, RECTL*, POINTL*, ULONG);
