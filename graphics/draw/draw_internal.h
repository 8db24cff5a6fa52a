// Shared by the vector emitters: the job's language, typed writes through the output writer and
// the marks of the drawing-state cache.
#pragma once

#include <cstddef>

#include "graphics/core/job_output.h"
#include "graphics/core/pdev.h"
#include "graphics/draw/draw.h"
#include "platform/base/wintypes.h"

namespace pallux::render::draw {

constexpr DWORD kWhite = 0xFFFFFF;
constexpr DWORD kBlack = 0x000000;

using render::JobLanguage;
using render::Lang;

// PCL5 language-word bits.
constexpr WORD kPdlBitPcl5e = 0x0008;  // PCL5E and PCL5SI: 12-byte pattern headers, PCL fills
constexpr WORD kPdlBitPcl5si = 0x0080;

WORD PdlWord(const PDEV* pdev);
bool IsPcl5si(const PDEV* pdev);
int PrintQuality(const PDEV* pdev);


}  // namespace pallux::render::draw

namespace pallux::render::draw {

// PCL XL: the ROP3's operation byte when it differs from the last one sent; the pen and the
// brush, a missing one as the null pen or brush.
void XlSelectRop(PDEV* pdev, DWORD rop3);
void XlSelectPenAndBrush(PDEV* pdev, const LINEATTRS* line, BRUSHOBJ* brush, DWORD color);

}  // namespace pallux::render::draw
