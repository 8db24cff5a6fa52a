// Blits: bitmaps copied, combined and stretched onto surfaces by the engine (EngBitBlt,
// EngCopyBits, EngStretchBlt), the clip objects a driver makes for them (EngCreateClip), and the
// colour adjustment applied when the engine halftones.
#pragma once

#include "platform/engine/ddi_draw.h"
#include "platform/engine/ddi_image.h"
#include "platform/engine/winddi.h"

// The stretch modes and COLORADJUSTMENT are shared with GDI (platform/base/gdidef.h).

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
