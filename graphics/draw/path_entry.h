// The path entry points' helpers: the chunk dispatch to the rectangle and path emitters, and
// what the entry points read of the clip, the brush, the mix and the surface.
#pragma once

#include "graphics/draw/draw.h"

namespace pallux::render {

// PathDispatch modes: stroke or winding fill, and even-odd fill.
constexpr int kPathModeWinding = 20;
constexpr int kPathModeEvenOdd = 22;

// One chunk of a path (28.4 points) to the rectangle emitter (PostScript, a whole path that is
// an axis rectangle, filled or closed) or the path emitter. The result of the emitter; 0 for a
// missing context or points or an unknown mode.
int PathDispatch(PDEV* pdev, int mode, int count, const POINTFIX* points, const LINEATTRS* line,
                 BRUSHOBJ* brush, const RECTL* clip, WORD flags, DWORD color, DWORD rop3);

// TRUE when four points, or five closing on the first, make an axis rectangle of non-zero size
// (either edge first); out gets (min x, min y, max x, max y), or all zero.
int PathIsAxisRect(const POINTFIX* points, int count, RECTL* out);

// The clip's bounds unless it is trivial (then all zero).
void ClipGetBounds(const CLIPOBJ* clip, RECTL* out);

// The line attributes of a fill-only call (geometric, styled, start gap, round caps) when a
// brush is given; out is left alone otherwise.
void PenInitDefaults(LINEATTRS* out, const BRUSHOBJ* brush);

// The brush's colour (24 bits): its solid colour, else the realized brush's foreground (black
// when it cannot be realized); white without a brush. Also stored in out when given.
DWORD BrushGetColor(BRUSHOBJ* brush, DWORD* out);

// The ROP4 of a mix: the ROP of the foreground mix (low byte) and of the background mix (next
// byte), each from the low four bits of its R2 code.
DWORD MixToRop4(MIX mix);

// The GDI ROP3 of a ROP4 for the job's language.
DWORD RopToGdiRop(DWORD rop4, int isPostScript, DWORD fallback);

// (0, 0, width, height) of the surface.
void SurfaceGetRect(const SURFOBJ* surface, RECTL* out);

}  // namespace pallux::render
