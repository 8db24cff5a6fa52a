// The driver's gray machinery, shared by the image writers and the vector emitters: the tone
// curve of the job (loaded at every start of document), the gray of a colour through it, the
// 16 x 16 ordered dither to one bit per pixel and the 8 x 8 gray pattern cell.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/wintypes.h"
#include "platform/engine/winddi.h"

namespace pallux::render {

struct PDEV;

// The built-in curves: entry i of the power curve is floor(255 x (i / 255)^0.8075 + 0.5).
const BYTE* GammaPowerCurve();
const BYTE* GammaIdentityCurve();

// Fills the context's gamma table for the job's language (PDL word): PostScript without the
// printer-data switch uses a built-in curve (identity when the model prefers gray-scale images);
// otherwise the printer data's "GammaCorrectionTable" for the language, else the power curve.
void GammaTableLoad(PDEV* pdev, WORD pdl);

// The gray level of a colour through the context's gamma table.
BYTE RgbToGray(const PDEV* pdev, BYTE red, BYTE green, BYTE blue);

// A block of pixels: 8-bit ink levels (255 full black) before the dither, one bit per pixel
// (1 a black dot, most significant bit first) after it; rows `stride` bytes apart.
struct GrayBlock {
  LONG width = 0;
  LONG height = 0;
  LONG stride = 0;
  BYTE* bits = nullptr;
  int bitsPerPixel = 8;
};

// Dithers the block in place with the 16 x 16 ordered matrix. The row phase carries over in the
// context, so that bands shorter than 16 rows continue the pattern; a block of 16 rows or more
// starts it afresh. TRUE; FALSE without a block (or a context).
BOOL DitherTo1bpp(PDEV* pdev, GrayBlock* block);

// A row of ink levels (0 white to 255 black) kept for dithering again and again, as an enlarged
// picture repeats its rows: StageInkRow stages `levels`, pixel x at levels[x] and 0 after the
// row's pixels, into `staged`; both are StagedInkBytes(width) long.
inline std::size_t StagedInkBytes(LONG width) {
  return static_cast<std::size_t>(width + 15) / 16 * 16;
}
void StageInkRow(const BYTE* levels, LONG width, BYTE* staged);
// One row of a staged ink row through row `phase` (taken modulo 16) of the 16 x 16 ordered
// matrix, as DitherTo1bpp dithers it, with 1 bits white as a palette-less bitmap reads them:
// (width + 7) / 8 bytes of `out`, the bits after the last pixel 1.
void DitherStagedRow(const BYTE* staged, LONG width, unsigned phase, BYTE* out);

// The 8 x 8 cell of a gray colour (0x00BBGGRR), 64 bytes row after row: byte 8 y + x is 1 where
// the pattern threshold reaches the colour's level. Size protocol: without a cell buffer or with
// *bufferSize below 64, *bufferSize becomes 64 and the result is 0; otherwise the cell is
// filled, *outSize set to 8 x 8 and the result is 1.
int MakeGrayPattern8x8(const PDEV* pdev, DWORD color, SIZEL* outSize, BYTE* cell,
                       DWORD* bufferSize);
constexpr DWORD kGrayPatternBytes = 64;

}  // namespace pallux::render
